// Feeds arbitrary bytes to the legacy importer, both as a file (the lexical rules, commands,
// comments) and as collected number text. An import either builds a sound two-voice graph or
// changes nothing.
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string directory;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkImported(int imported) {
  if (!imported) {
    // Nothing changed: the single default voice is still there.
    check(SG_FirstVoice != nullptr && SG_FirstVoice->NextVoice == nullptr);
    check(SG_FirstVoice->FirstDataPoint != nullptr);
    return;
  }
  SG_Voice *tone = SG_FirstVoice;
  check(tone != nullptr && tone->NextVoice != nullptr && tone->NextVoice->NextVoice == nullptr);
  for (SG_DataPoint *p = tone->FirstDataPoint; p != nullptr; p = p->NextDataPoint) {
    check(std::isfinite(p->duration) && p->duration >= 0);
    check(std::isfinite(p->beatfreq) && p->beatfreq >= 0);
    check(p->basefreq >= 40 && p->basefreq <= 1000);
    check(p->volume_left >= 0 && p->volume_left <= 1);
  }
  check(tone->FirstDataPoint != nullptr);
  SG_DataPoint *noise = tone->NextVoice->FirstDataPoint;
  check(noise != nullptr && noise->NextDataPoint == nullptr);
  check(std::isfinite(noise->duration) && noise->duration >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/sonaxis_fuzz_legacy_XXXXXX";
  check(g_mkdtemp(tmpl) != nullptr);
  directory = tmpl;
  // The inputs are removed after each run; the directory goes when the fuzzer exits.
  atexit([] { g_rmdir(directory.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = directory + "/input.txt";
  FILE *f = fopen(path.c_str(), "wb");
  check(f != nullptr);
  if (size > 0) check(fwrite(data, 1, size, f) == size);
  fclose(f);

  SG_SetupDefaultDataPoints(1);
  checkImported(main_SONAXIS1FILE_SchedFilenameToSchedule(path.c_str()));
  g_unlink(path.c_str());

  SG_SetupDefaultDataPoints(1);
  const std::string text(reinterpret_cast<const char *>(data), size);
  checkImported(main_SONAXIS1FILE_SchedBuffToSchedule(text.c_str()));
  SG_SetupDefaultDataPoints(0);
  return 0;
}
