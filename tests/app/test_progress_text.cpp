// The progress and projected run-time texts, composed from the engine's counters.
#include <gtest/gtest.h>

#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"

namespace {

// One row of engine counters with the exact text they must compose to. The rows convert seconds to
// frames at 44100 a second.
struct ProgressCase {
  const char *name;
  double totalDuration;
  // Zero loops means forever, shown as "inf" with no remaining time. loopCount counts down as
  // passes finish, so the pass shown is loops - loopCount + 1: 2 - 1 + 1 = 2, and 0 - (-2) + 1 = 3
  // when looping forever.
  int loops, loopCount;
  // Frames of the running pass and of the completed passes; progress is taken from their sum.
  uint32_t current, looped;  // frames
  const char *text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const ProgressCase &c, std::ostream *os) { *os << c.name; }

class ProgressText : public testing::TestWithParam<ProgressCase> {};

}  // namespace

TEST_P(ProgressText, ComposedIntoSharedBuffer) {
  const ProgressCase &c = GetParam();
  // The counters are globals that keep their values between cases, so each one the row describes
  // is set before the text is composed.
  BB_TotalDuration = c.totalDuration;
  BB_Loops = c.loops;
  BB_LoopCount = c.loopCount;
  BB_CurrentSampleCount = c.current;
  BB_CurrentSampleCountLooped = c.looped;
  main_FormatProgressString();
  EXPECT_STREQ(main_sTmp, c.text);
}

// Remaining time is duration times loops less progress: 300 * 2 - 65 = 535 s, or 8min 55sec. In
// CounterSumWraps, 4294967196 + 200 wraps to 100 frames, under a second. Totals too large for int
// stop at 2147483647 s, which is 35791394min 7sec.
INSTANTIATE_TEST_SUITE_P(
    Engine, ProgressText,
    testing::Values(
        ProgressCase{"FirstOfTwoPasses", 300, 2, 2, 65 * 44100, 0,
                     "Progress: 1min 5sec  Remaining: 8min 55sec (Loop: 1/2)"},
        ProgressCase{"SecondPassCountsCompletedFrames", 300, 2, 1, 10 * 44100, 300 * 44100,
                     "Progress: 5min 10sec  Remaining: 4min 50sec (Loop: 2/2)"},
        ProgressCase{"WholeSecondsOnly", 300, 1, 1, 65 * 44100 + 44099, 0,
                     "Progress: 1min 5sec  Remaining: 3min 55sec (Loop: 1/1)"},
        ProgressCase{"ForeverThirdPass", 300, 0, -2, 65 * 44100, 0,
                     "Progress: 1min 5sec (Loop: 3/inf)"},
        // Signed arithmetic: past the end the remaining time turns negative.
        ProgressCase{"PastTheEnd", 60, 1, 1, 75 * 44100, 0,
                     "Progress: 1min 15sec  Remaining: 0min -15sec (Loop: 1/1)"},
        // The frame counters are 32-bit and so is their sum.
        ProgressCase{"CounterSumWraps", 300, 1, 1, 4294967295u - 99u, 200,
                     "Progress: 0min 0sec  Remaining: 5min 0sec (Loop: 1/1)"},
        ProgressCase{"AbsurdDurationDoesNotOverflow", 1e300, 1, 1, 0, 0,
                     "Progress: 0min 0sec  Remaining: 35791394min 7sec (Loop: 1/1)"},
        // Loop counts at the ends of int: the pass number lies outside int and is shown whole.
        ProgressCase{"LoopsAtIntMax", 300, 2147483647, 0, 0, 0,
                     "Progress: 0min 0sec  Remaining: 35791394min 7sec "
                     "(Loop: 2147483648/2147483647)"},
        ProgressCase{"LoopsAtIntMaxCountAtIntMin", 300, 2147483647, -2147483647 - 1, 0, 0,
                     "Progress: 0min 0sec  Remaining: 35791394min 7sec "
                     "(Loop: 4294967296/2147483647)"},
        ProgressCase{"LoopsAtIntMin", 300, -2147483647 - 1, 2147483647, 0, 0,
                     "Progress: 0min 0sec  Remaining: -35791394min -8sec "
                     "(Loop: -4294967294/-2147483648)"},
        ProgressCase{"ForeverCountAtIntMin", 300, 0, -2147483647 - 1, 0, 0,
                     "Progress: 0min 0sec (Loop: 2147483649/inf)"}),
    [](const testing::TestParamInfo<ProgressCase> &info) { return info.param.name; });

namespace {

struct RuntimeCase {
  const char *name;
  // Length of one pass in seconds; it may be fractional.
  double totalDuration;
  int loops;
  const char *text;
};

void PrintTo(const RuntimeCase &c, std::ostream *os) { *os << c.name; }

class ProjectedRuntime : public testing::TestWithParam<RuntimeCase> {};

}  // namespace

TEST_P(ProjectedRuntime, ComposedWithoutWindow) {
  const RuntimeCase &c = GetParam();
  // The text is read from main_sTmp with the GUI flag off, so the case needs no window.
  main_sonaxis_guiflag = 0;
  BB_TotalDuration = c.totalDuration;
  BB_Loops = c.loops;
  main_UpdateGUI_ProjectedRuntime();
  EXPECT_STREQ(main_sTmp, c.text);
}

// The total is multiplied before it is truncated: 90.9 * 3 = 272.7 gives 4min 32sec, while
// truncating the pass first would give 4min 30sec. A single pass has no bracketed part but keeps
// the trailing space.
INSTANTIATE_TEST_SUITE_P(
    Engine, ProjectedRuntime,
    testing::Values(RuntimeCase{"OnePass", 300, 1, "Projected Runtime: 5min 0sec "},
                    RuntimeCase{"TwoPasses", 300, 2,
                                "Projected Runtime: 10min 0sec (5min 0sec x 2)"},
                    RuntimeCase{"FractionalPassTruncated", 90.9, 3,
                                "Projected Runtime: 4min 32sec (1min 30sec x 3)"},
                    RuntimeCase{"Forever", 300, 0, "Projected Runtime: Forever (5min 0sec x inf)"}),
    [](const testing::TestParamInfo<RuntimeCase> &info) { return info.param.name; });
