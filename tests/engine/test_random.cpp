// The engine's random generator: its sequence, the signed variant and seeding.
#include "EngineFixture.h"

#include <string>

namespace {

using RandomTest = EngineTest;

TEST_F(RandomTest, FirstFourValuesFromTheStartState) {
  EXPECT_EQ(BB_Rand(), 266156294u);
  EXPECT_EQ(BB_Rand(), 560016230u);
  EXPECT_EQ(BB_Rand(), 2846358546u);
  EXPECT_EQ(BB_Rand(), 3498407138u);
}

TEST_F(RandomTest, SignedValuesLieBetweenMinusOneAndOne) {
  EXPECT_NEAR(BB_Rand_pm(), -0.1239387, 1e-7);
  // 560016230 and then two values above 2^31, which are negative as signed numbers.
  EXPECT_NEAR(BB_Rand_pm(), -560016230 / 2147483648.0, 1e-15);
  EXPECT_NEAR(BB_Rand_pm(), (4294967296.0 - 2846358546.0) / 2147483648.0, 1e-15);
  for (int i = 0; i < 100000; ++i) {
    const double r = BB_Rand_pm();
    ASSERT_GE(r, -1.0);
    ASSERT_LE(r, 1.0);
  }
}

TEST_F(RandomTest, SeedingKeepsTheLowBitSetAndTheShiftRegisterShort) {
  const struct {
    unsigned mcgnSeed, srgnSeed;
    uint32_t mcgn, srgn;
  } cases[] = {
      {3676, 2676862, 3677, 127},                  // start-up's seeds give the start state
      {0, 0, 0, 0},                                // zero stays zero
      {10, 0xFFFFFFFFu, 11, 11},                   // -1 takes the first seed plus one
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},  // ... which can wrap to zero
      {2, 0x7FF, 3, 0x7FF},
      {2, 0x800, 3, 1},
  };
  for (const auto &c : cases) {
    BB_SeedRand(c.mcgnSeed, c.srgnSeed);
    EXPECT_EQ(BB_mcgn.load(), c.mcgn) << c.mcgnSeed << " " << c.srgnSeed;
    EXPECT_EQ(BB_srgn.load(), c.srgn) << c.mcgnSeed << " " << c.srgnSeed;
  }
}

TEST_F(RandomTest, SeedingIsLoggedWithTheDebugFlag) {
  BB_DebugFlag = 1;
  testing::internal::CaptureStderr();
  BB_SeedRand(3676, 2676862);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      log, testing::internal::RE("^BinauralBeat\\.cpp [0-9]+: BB_mcgn: 3677\n"
                                 "BinauralBeat\\.cpp [0-9]+: BB_srgn: 127\n$")))
      << log;
  BB_DebugFlag = 0;
  testing::internal::CaptureStderr();
  BB_SeedRand(3676, 2676862);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
