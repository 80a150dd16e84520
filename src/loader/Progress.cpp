// The progress and projected run-time texts, shared by the window's labels and the console's
// progress line.
#include "loader/SonaxisLoader.h"

#include "base/SonaxisBase.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/BinauralBeat.h"

namespace {

const char *const kMin = "min ";
const char *const kSec = "sec ";
const char *const kInf = "inf";

// Truncates toward zero like a C cast, but a value beyond int (a schedule of absurd length or
// a not-a-number duration) saturates instead of being undefined.
int truncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Whole seconds played, over all passes; the frame counters are 32-bit, so is their sum.
int elapsedSeconds() {
  uint32_t frames = BB_CurrentSampleCount.load() + BB_CurrentSampleCountLooped.load();
  return static_cast<int>(frames / 44100u);
}

}  // namespace

void main_FormatProgressString() {
  int elapsed = elapsedSeconds();
  int loops = BB_Loops.load();
  int loopCount = BB_LoopCount.load();
  // The pass number is worked out in 64 bits: with counts near the ends of int (a loop count
  // from a file, or one counted down past INT_MIN by an endless run) it lies outside int.
  if (loops != 0) {
    int remaining = truncToInt(BB_TotalDuration * loops - elapsed);
    const long long pass = static_cast<long long>(loops) + 1 - loopCount;
    std::snprintf(main_sTmp, sizeof main_sTmp, "%s%d%s%d%s Remaining: %d%s%d%s%s%lld/%d)",
                  "Progress: ", elapsed / 60, kMin, elapsed % 60, kSec, remaining / 60, kMin,
                  remaining % 60, kSec, "(Loop: ", pass, loops);
  } else {
    const long long pass = 1 - static_cast<long long>(loopCount);
    std::snprintf(main_sTmp, sizeof main_sTmp, "%s%d%s%d%s%s%lld/%s)", "Progress: ", elapsed / 60,
                  kMin, elapsed % 60, kSec, "(Loop: ", pass, kInf);
  }
}

void main_UpdateGUI_ProjectedRuntime() {
  const char *prefix = "Projected Runtime: ";
  int loops = BB_Loops.load();
  int one = truncToInt(BB_TotalDuration);
  if (loops == 1) {
    std::snprintf(main_sTmp, sizeof main_sTmp, "%s%d%s%d%s", prefix, one / 60, kMin, one % 60,
                  kSec);
  } else if (loops != 0) {
    int all = truncToInt(BB_TotalDuration * loops);
    std::snprintf(main_sTmp, sizeof main_sTmp, "%s%d%s%d%s(%d%s%d%sx %d)", prefix, all / 60, kMin,
                  all % 60, kSec, one / 60, kMin, one % 60, kSec, loops);
  } else {
    std::snprintf(main_sTmp, sizeof main_sTmp, "%sForever (%d%s%d%sx %s)", prefix, one / 60, kMin,
                  one % 60, kSec, kInf);
  }
  main_Window().ShowProjectedRuntime(main_sTmp);
}
