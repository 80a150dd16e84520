// Schedule files at scale: reading a 10,000-entry schedule file into the graph and the engine,
// and writing it back (goal: under 50 ms each); and the peak memory of importing a large
// legacy text schedule, as a multiple of the file's size (goal: a small multiple).
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kVoices = 4;
constexpr int kEntriesPerVoice = 2500;

// Four voices of 2,500 points each with values that need all six digits.
void buildLargeGraph() {
  SG_SetupDefaultDataPoints(0);
  for (int v = 0; v < kVoices; ++v) {
    SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, v == 3 ? BB_VOICETYPE_PINKNOISE : 0);
    if (SG_FirstVoice == nullptr) SG_FirstVoice = voice;
    SG_StringAllocateAndCopy(&voice->description, "A voice & its <description>");
    SG_DataPoint *last = nullptr;
    for (int i = 0; i < kEntriesPerVoice; ++i)
      last = SG_AddNewDataPointToEnd(last, voice, 1.234567 + i % 7, 4.56789 + i % 11, 0.123456,
                                     0.654321, 123.4567 + i % 101, i % 2);
  }
}

// A directory of this run's own, so that runs side by side do not share files; the benchmarks
// remove their files, the directory goes at exit.
struct RunDirectory {
  std::string path;
  RunDirectory() {
    gchar *made = g_dir_make_tmp("sonaxis_bench_XXXXXX", nullptr);
    path = made != nullptr ? made : g_get_tmp_dir();
    g_free(made);
  }
  ~RunDirectory() { g_rmdir(path.c_str()); }
};

std::string tempPath(const char *name) {
  static const RunDirectory directory;
  return directory.path + "/" + name + ".sonaxis";
}

void BM_ReadAndLoadEngine10000(benchmark::State &state) {
  main_ResetScheduleInfo();
  buildLargeGraph();
  const std::string path = tempPath("read");
  main_XMLWriteFile(path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(main_XMLReadFile(path.c_str(), nullptr, 0));
  }
  state.counters["entries"] = BB_Voice != nullptr ? BB_Voice[0].entry_count * BB_VoiceCount : 0;
  g_unlink(path.c_str());
  SG_SetupDefaultDataPoints(0);
  BB_CleanupVoices();
}
BENCHMARK(BM_ReadAndLoadEngine10000)->Unit(benchmark::kMillisecond);

void BM_Write10000(benchmark::State &state) {
  main_ResetScheduleInfo();
  buildLargeGraph();
  const std::string path = tempPath("write");
  for (auto _ : state) main_XMLWriteFile(path.c_str());
  g_unlink(path.c_str());
  SG_SetupDefaultDataPoints(0);
}
BENCHMARK(BM_Write10000)->Unit(benchmark::kMillisecond);

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 when there is none.
long statusKilobytes(const char *key) {
  FILE *status = fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const size_t length = strlen(key);
  while (fgets(line, sizeof line, status) != nullptr)
    if (strncmp(line, key, length) == 0 && line[length] == ':') value = atol(line + length + 1);
  fclose(status);
  return value;
}

// Resets the peak resident size to the current one (Linux's clear_refs, value 5).
bool resetPeak() {
  FILE *f = fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = fputs("5", f) >= 0;
  return (fclose(f) == 0) && ok;
}

// A legacy schedule of 2,000,000 steps read through the schedule reader as the console does:
// argument 0 with steps as old files wrote them (about 34 MB), 1 with the shortest steps there
// can be, three commas (6 MB). "peak_per_file_byte" is the peak growth of the resident size
// during the import per byte of the file; "kept_per_file_byte" what the loaded schedule (graph
// and engine, about 210 bytes a step) still holds afterwards. Their difference is what the
// import itself needs on top.
void BM_LegacyImportPeakMemory(benchmark::State &state) {
  constexpr long kSteps = 2000000;
  const bool shortest = state.range(0) == 1;
  const std::string path = tempPath("legacy");
  {
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr) {
      state.SkipWithError("cannot write the legacy file");
      return;
    }
    fputs("# generated\n[BASEFREQ 180][TONEVOL 60]\n", f);
    for (long i = 0; i < kSteps; ++i) {
      if (shortest)
        fputs(",,,", f);
      else
        fprintf(f, "%ld.5,%ld.25,%ld,\n", 100 + i % 50, 104 + i % 7, 5 + i % 60);
    }
    fclose(f);
  }
  struct stat info;
  const double bytes = g_stat(path.c_str(), &info) == 0 ? double(info.st_size) : 1.0;
  main_sonaxis_guiflag = 0;
  main_ResetScheduleInfo();
  double peak = 0, kept = 0;
  for (auto _ : state) {
    SG_SetupDefaultDataPoints(1);
    BB_CleanupVoices();
    // Memory freed by earlier benchmarks goes back to the system, so that reusing it does not
    // hide what this import takes.
    malloc_trim(0);
    if (!resetPeak()) {
      state.SkipWithError("no /proc/self/clear_refs");
      break;
    }
    const long before = statusKilobytes("VmRSS");
    benchmark::DoNotOptimize(main_XMLReadFile(path.c_str(), nullptr, 0));
    peak = double(statusKilobytes("VmHWM") - before) * 1024.0;
    kept = double(statusKilobytes("VmRSS") - before) * 1024.0;
  }
  state.SetLabel(shortest ? "shortest steps" : "usual steps");
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["peak_per_file_byte"] = peak / bytes;
  state.counters["kept_per_file_byte"] = kept / bytes;
  g_unlink(path.c_str());
  SG_SetupDefaultDataPoints(0);
  BB_CleanupVoices();
}
BENCHMARK(BM_LegacyImportPeakMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
