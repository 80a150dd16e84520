// The loop count set by a schedule file (and later the window's entry): the pass being played
// keeps its number where it can.
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"

#include <gtest/gtest.h>

namespace {

struct LoopCase {
  const char *name;
  int loops, loopCount;  // before
  unsigned set;
  int expectLoops, expectLoopCount;
};

const LoopCase loopCases[] = {
    {"ZeroPlaysForever", 3, 2, 0, 0, 0},
    {"RaisingKeepsTheCurrentPassNumber", 3, 2, 5, 5, 4},
    {"LoweringToThePassesPlayedMakesThisTheLast", 3, 1, 2, 2, 1},
    {"LoweringBelowThePassesPlayedMakesThisTheLast", 5, 1, 2, 2, 1},
    {"FromForeverCountsThePassesPlayed", 0, -2, 4, 4, 2},
    {"FreshStart", 1, 1, 1, 1, 1},
    {"NegativeTextArrivesHugeAndIsStoredNegative", 1, 1, unsigned(-3), -3, -3},
};

class SetLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SetLoops, SetsPassesAndRemainingCount) {
  BB_Loops.store(GetParam().loops);
  BB_LoopCount.store(GetParam().loopCount);
  main_SetLoops(GetParam().set);
  EXPECT_EQ(BB_Loops.load(), GetParam().expectLoops);
  EXPECT_EQ(BB_LoopCount.load(), GetParam().expectLoopCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetLoops, ::testing::ValuesIn(loopCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
