// Feeds arbitrary bytes to the schedule reader (and through it the markup reader and, for
// text that is not markup, the legacy importer). Whatever loads must leave a sound graph and
// must save and read back; whatever fails must leave the previous schedule, its settings,
// information and current file name untouched.
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string directory;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every voice has a point, every value is finite: what the rest of the program relies on.
int checkGraph() {
  int points = 0;
  for (SG_Voice *v = SG_FirstVoice; v != nullptr; v = v->NextVoice) {
    check(v->FirstDataPoint != nullptr);
    check(v->type >= 0 && v->type < BB_VOICETYPE_COUNT);
    for (SG_DataPoint *p = v->FirstDataPoint; p != nullptr; p = p->NextDataPoint) {
      check(std::isfinite(p->duration) && p->duration >= 0);
      check(std::isfinite(p->volume_left) && std::isfinite(p->volume_right));
      check(std::isfinite(p->beatfreq) && std::isfinite(p->basefreq));
      ++points;
    }
  }
  return points;
}

void writeBytes(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  check(f != nullptr);
  if (size > 0) check(fwrite(data, 1, size, f) == size);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/sonaxis_fuzz_schedule_XXXXXX";
  check(g_mkdtemp(tmpl) != nullptr);
  directory = tmpl;
  // The inputs are removed after each run; the directory goes when the fuzzer exits.
  atexit([] { g_rmdir(directory.c_str()); });
  main_ResetScheduleInfo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input = directory + "/input.sonaxis";
  const std::string saved = directory + "/saved.sonaxis";
  writeBytes(input, data, size);

  // A known schedule on screen before the read.
  SG_SetupDefaultDataPoints(1);
  const int before = checkGraph();
  const double beforeDuration = SG_FirstVoice->FirstDataPoint->duration;

  // Settings of its own, which a failed read must not touch.
  main_SetLoops(3);
  BB_VolumeOverall_left.store(0.25);
  BB_VolumeOverall_right.store(0.75);
  BB_StereoSwap.store(1);
  SG_StringAllocateAndCopy(&main_Info_Title, "before");
  main_sCurrentSonaxisFilenameAndPath = "before.sonaxis";

  const int merge = size > 0 && (data[0] & 1) != 0 ? 1 : 0;
  if (main_XMLReadFile(input.c_str(), nullptr, merge) == 0) {
    const int points = checkGraph();
    check(points > 0);
    main_XMLWriteFile(saved.c_str());
    SG_SetupDefaultDataPoints(0);
    check(main_XMLReadFile(saved.c_str(), nullptr, 0) == 0);
    check(checkGraph() == points);
    g_unlink(saved.c_str());
  } else {
    check(checkGraph() == before);
    check(SG_FirstVoice->FirstDataPoint->duration == beforeDuration);
    check(BB_Loops.load() == 3 && BB_StereoSwap.load() == 1);
    check(BB_VolumeOverall_left.load() == 0.25 && BB_VolumeOverall_right.load() == 0.75);
    check(strcmp(main_Info_Title, "before") == 0);
    check(main_sCurrentSonaxisFilenameAndPath == "before.sonaxis");
  }
  g_unlink(input.c_str());
  SG_SetupDefaultDataPoints(0);
  BB_CleanupVoices();
  return 0;
}
