// Schedule files at scale: reading a 10,000-entry schedule file into the graph and the engine,
// and writing it back. Goal: under 50 ms each.
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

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
      last = SG_AddNewDataPointToEnd(last, voice, 1.234567 + i % 7, 4.56789 + i % 11,
                                     0.123456, 0.654321, 123.4567 + i % 101, i % 2);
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

}  // namespace
