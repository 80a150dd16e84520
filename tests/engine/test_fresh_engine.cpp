// A freshly started program: the engine's defaults, and the stream of a one-entry schedule.
// Its own executable, because the generator's 16-frame rhythm never restarts in a process.
#include "EngineFixture.h"

namespace {

TEST(FreshEngine, DefaultsThenTheTenSecondStreamOf441009Frames) {
  EXPECT_EQ(BB_Voice, nullptr);
  EXPECT_EQ(BB_VoiceCount, 0);
  EXPECT_EQ(BB_TotalDuration.load(), 0.0);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 0u);
  EXPECT_EQ(BB_InfoFlag.load(), 0);
  EXPECT_EQ(BB_Loops.load(), 1);
  EXPECT_EQ(BB_LoopCount.load(), 1);
  EXPECT_EQ(BB_VolumeOverall_left.load(), 1.0);
  EXPECT_EQ(BB_VolumeOverall_right.load(), 1.0);
  EXPECT_EQ(BB_StereoSwap.load(), 0);
  EXPECT_EQ(BB_PauseFlag.load(), 1);
  EXPECT_EQ(BB_InCriticalLoopFlag.load(), 0);
  EXPECT_EQ(BB_ManualFreqOffsetControl.load(), 0);
  EXPECT_EQ(BB_WriteStopFlag.load(), 0);
  EXPECT_EQ(BB_FileByteCount.load(), 0u);
  EXPECT_EQ(BB_DebugFlag, 0);
  EXPECT_EQ(BB_UserSleep, nullptr);
  EXPECT_EQ(BB_UserFunc, nullptr);
  EXPECT_EQ(BB_mcgn.load(), 3677u);
  EXPECT_EQ(BB_srgn.load(), 127u);

  // Start-up's seeding keeps that state; then one schedule of one 10-second entry is streamed.
  BB_SeedRand(3676, 2676862);
  ASSERT_EQ(BB_InitVoices(1), 1);
  ASSERT_EQ(BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 1), 1);
  BB_EntryRecord &e = BB_Voice[0].entry[0];
  e.duration = 10;
  e.basefreq = 200;
  e.beatfreq_half = 5;
  e.volume_left = e.volume_right = 0.8;
  BB_CalibrateVoice(0);
  BB_FixVoiceDurations();
  BB_PauseFlag = 0;

  MemoryStream out;
  ASSERT_NE(out.file(), nullptr);
  EXPECT_EQ(BB_WriteWAVToStream(out.file()), 1);
  EXPECT_EQ(out.contents().size(), 44u + 4u * 441009);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 441008u);
  BB_CleanupVoices();
}

}  // namespace
