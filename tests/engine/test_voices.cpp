// The engine's voices and entries: creation, calibration, duration fixing, rewinding, freeing.
#include "EngineFixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// A request for more memory than exists must come back as a failure, not abort the sanitizers.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
// The sanitizer runtimes look these hooks up by their plain names at start-up, hence the C
// linkage; each runtime reads its own, so both have to be defined.
extern "C" const char *__tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using VoicesTest = EngineTest;

TEST_F(VoicesTest, FreshVoicesHaveNoEntriesAndNoiseStatesOfOne) {
  ASSERT_EQ(BB_InitVoices(3), 1);
  ASSERT_NE(BB_Voice, nullptr);
  EXPECT_EQ(BB_VoiceCount, 3);
  EXPECT_EQ(BB_PauseFlag.load(), 1);
  for (int v = 0; v < 3; ++v) {
    const BB_VoiceRecord &voice = BB_Voice[v];
    EXPECT_EQ(voice.entry, nullptr);
    EXPECT_EQ(voice.entry_count, 0);
    EXPECT_EQ(voice.cur_entry, 0);
    EXPECT_EQ(voice.type, 0);
    EXPECT_EQ(voice.mute.load(), 0);
    EXPECT_EQ(voice.noise_left, 1);
    EXPECT_EQ(voice.noise_right, 1);
    EXPECT_EQ(voice.pcm_data, nullptr);
    EXPECT_EQ(voice.pcm_count, 0u);
    EXPECT_EQ(voice.phase_left, 0.0);
    EXPECT_EQ(voice.cur_volume_left, 0.0);
    EXPECT_EQ(voice.userfunc_counter, 0u);
  }
}

// Two voices are created first, so the zero request has something to take away; it counts as a
// success and ends with a null array, not an empty one.
TEST_F(VoicesTest, InitVoicesZeroLeavesNoVoices) {
  ASSERT_EQ(BB_InitVoices(2), 1);
  ASSERT_EQ(BB_InitVoices(0), 1);
  EXPECT_EQ(BB_Voice, nullptr);
  EXPECT_EQ(BB_VoiceCount, 0);
}

// Runs in a child process whose address space is capped a little above what it already uses:
// the large requests then fail whatever the machine has, without using its memory.
[[noreturn]] void requestMoreThanThereIs() {
  // Zero stands for "size unknown": it survives when /proc cannot be opened or parsed, and the
  // check before setrlimit then exits with 10 instead of setting a cap based on nothing.
  long pages = 0;
  if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit cap{};
  // The first number in statm is the total program size in pages, so pages times page size is the
  // address space in use now. Adding 256u << 20 leaves 256 MiB of headroom: enough for the small
  // requests below, too little for 20000000 records.
  cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256u << 20);
  if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(10);

  // Each step exits with its own code, so a failing run shows which step broke; the parent accepts
  // 0 alone.
  if (BB_InitVoices(2) != 1) std::_Exit(11);
  // Two voices exist when this request fails. They must be gone as well, with pointer and count
  // agreeing on "none", or later loops over BB_VoiceCount would run through a null array.
  if (BB_InitVoices(20000000) != 0 || BB_Voice || BB_VoiceCount != 0) std::_Exit(12);
  // Small requests must work again after the failure. The four entries made here give the next,
  // oversized request an earlier list to lose.
  if (BB_InitVoices(1) != 1 || BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 4) != 1) {
    std::_Exit(13);
  }
  if (BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 20000000) != 0) std::_Exit(14);
  if (BB_Voice[0].entry || BB_Voice[0].entry_count != 0) std::_Exit(15);
  std::_Exit(0);
}

TEST_F(VoicesTest, ExhaustedMemoryLeavesNoVoicesOrNoEntries) {
  // The pattern is anchored at both ends, so the child's stderr must hold exactly these two
  // messages, voices before entries.
  EXPECT_EXIT(requestMoreThanThereIs(), testing::ExitedWithCode(0),
              "^BinauralBeat\\.cpp [0-9]+: #Error# Out of memory for voices: 20000000\n"
              "BinauralBeat\\.cpp [0-9]+: #Error# Out of memory for entries: 20000000\n$");
}

TEST_F(VoicesTest, SetupVoiceGivesZeroedEntriesAndRejectsBadArguments) {
  ASSERT_EQ(BB_InitVoices(2), 1);
  ASSERT_EQ(BB_SetupVoice(1, BB_VOICETYPE_PINKNOISE, 1, 3), 1);
  const BB_VoiceRecord &voice = BB_Voice[1];
  EXPECT_EQ(voice.type, BB_VOICETYPE_PINKNOISE);
  EXPECT_EQ(voice.mute.load(), 1);
  EXPECT_EQ(voice.entry_count, 3);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(voice.entry[e].duration, 0.0);
    EXPECT_EQ(voice.entry[e].end_sample, 0u);
    EXPECT_EQ(voice.entry[e].basefreq, 0.0);
  }
  // With two voices the valid indexes are 0 and 1, so 2 tests the first one past the end.
  EXPECT_EQ(BB_SetupVoice(2, BB_VOICETYPE_BINAURALBEAT, 0, 1), 0);
  EXPECT_EQ(BB_SetupVoice(-1, BB_VOICETYPE_BINAURALBEAT, 0, 1), 0);
  EXPECT_EQ(BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, -1), 0);
  EXPECT_EQ(BB_Voice[0].entry_count, 0);
  EXPECT_EQ(BB_CalibrateVoice(5), 0);
}

TEST_F(VoicesTest, OneEntryOfTenSecondsEndsAtFrame441000WithoutSpreads) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{10, 200, 10, 0.5, 0.7}}}});
  const BB_EntryRecord &e = BB_Voice[0].entry[0];
  EXPECT_EQ(e.start_sample, 0u);
  // 10 s at 44100 frames per second gives 441000, which is also where a following entry would
  // start.
  EXPECT_EQ(e.end_sample, 441000u);
  // A lone entry is its own successor, so it glides to its own values and each spread is zero.
  EXPECT_EQ(e.basefreq_end, 200.0);
  EXPECT_EQ(e.basefreq_spread, 0.0);
  EXPECT_EQ(e.beatfreq_half_spread, 0.0);
  EXPECT_EQ(e.volume_left_spread, 0.0);
  EXPECT_EQ(e.volume_right_spread, 0.0);
  EXPECT_EQ(BB_Voice[0].total_duration, 10.0);
  EXPECT_EQ(BB_TotalDuration.load(), 10.0);
}

TEST_F(VoicesTest, TwoEntriesGlideToEachOtherAndBack) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1.5, 100, 4, 0.2, 0.3}, {2.25, 250, 10, 0.8, 0.6}}}});
  const BB_EntryRecord &first = BB_Voice[0].entry[0];
  const BB_EntryRecord &second = BB_Voice[0].entry[1];
  // 1.5 s * 44100 = 66150. The second entry ends at the running total, (1.5 + 2.25) * 44100 =
  // 165375.
  EXPECT_EQ(first.end_sample, 66150u);
  EXPECT_EQ(second.start_sample, 66150u);
  EXPECT_EQ(second.end_sample, 165375u);

  EXPECT_EQ(first.basefreq_end, 250.0);
  EXPECT_EQ(first.basefreq_spread, 150.0);
  // Beat frequencies are kept halved: (10 - 4) / 2 = 3.
  EXPECT_EQ(first.beatfreq_half_spread, 3.0);
  EXPECT_DOUBLE_EQ(first.volume_left_spread, 0.6);
  EXPECT_DOUBLE_EQ(first.volume_right_spread, 0.3);

  // The last entry points back to the first.
  EXPECT_EQ(second.basefreq_end, 100.0);
  EXPECT_EQ(second.basefreq_spread, -150.0);
  EXPECT_EQ(second.beatfreq_half_end, 2.0);
  EXPECT_EQ(second.beatfreq_half_spread, -3.0);
  EXPECT_DOUBLE_EQ(second.volume_left_spread, -0.6);
  EXPECT_DOUBLE_EQ(second.volume_right_spread, -0.3);
  EXPECT_EQ(BB_Voice[0].total_duration, 3.75);
}

TEST_F(VoicesTest, ShorterVoicesAreLengthenedToEndTogether) {
  ASSERT_EQ(BB_InitVoices(2), 1);
  ASSERT_EQ(BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 2), 1);
  ASSERT_EQ(BB_SetupVoice(1, BB_VOICETYPE_PINKNOISE, 0, 1), 1);
  BB_Voice[0].entry[0].duration = 20;
  BB_Voice[0].entry[1].duration = 40;
  BB_Voice[1].entry[0].duration = 90;
  // The durations were written straight into the entries, so each voice has to be calibrated
  // before the fix can compare totals.
  BB_CalibrateVoice(0);
  BB_CalibrateVoice(1);
  EXPECT_EQ(BB_FixVoiceDurations(), 1);
  EXPECT_EQ(BB_Voice[0].entry[0].duration, 20.0);
  // Voice 0 lasts 20 + 40 = 60 s against 90 s. The missing 30 s all go to its last entry, 40 + 30
  // = 70, and its end moves to 90 * 44100 = 3969000.
  EXPECT_EQ(BB_Voice[0].entry[1].duration, 70.0);
  EXPECT_EQ(BB_Voice[0].entry[1].end_sample, 3969000u);
  EXPECT_EQ(BB_Voice[1].entry[0].end_sample, 3969000u);
  EXPECT_EQ(BB_TotalDuration.load(), 90.0);
  // The result tells whether anything was changed; with equal lengths a second run finds nothing
  // to do.
  EXPECT_EQ(BB_FixVoiceDurations(), 0);
}

TEST_F(VoicesTest, VoicesWithoutEntriesAreLeftAloneByTheDurationFix) {
  ASSERT_EQ(BB_InitVoices(2), 1);
  // Zero entries is a valid setup, unlike a negative count. Such a voice has no last entry to
  // stretch, so its 0 s against 5 s must not count as a difference to fix.
  ASSERT_EQ(BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 0), 1);
  ASSERT_EQ(BB_SetupVoice(1, BB_VOICETYPE_BINAURALBEAT, 0, 1), 1);
  BB_Voice[1].entry[0].duration = 5;
  EXPECT_EQ(BB_CalibrateVoice(0), 1);
  EXPECT_EQ(BB_CalibrateVoice(1), 1);
  EXPECT_EQ(BB_Voice[0].total_duration, 0.0);
  EXPECT_EQ(BB_FixVoiceDurations(), 0);
  EXPECT_EQ(BB_Voice[0].entry_count, 0);
}

TEST_F(VoicesTest, TotalDurationIsTheLongestVoiceInWholeSeconds) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{30.75, 100, 4, 1, 1}}},
              {BB_VOICETYPE_PINKNOISE, {{90.9, 0, 0, 1, 1}}}});
  // The return value is truncated, since rounding 90.9 would give 91, while BB_TotalDuration keeps
  // the fraction.
  EXPECT_EQ(BB_DetermineTotalDuration(), 90);
  EXPECT_EQ(BB_TotalDuration.load(), 90.9);
}

TEST_F(VoicesTest, OutOfRangeDurationsSaturateTheFramePositions) {
  // A negative duration would end before frame 0 and is held there. 200000 s would need about 8.8
  // billion frames, beyond the 32-bit limit of 4294967295, so the position stops at that limit
  // instead of wrapping round.
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{-3, 100, 4, 1, 1}, {200000, 100, 4, 1, 1}}}});
  EXPECT_EQ(BB_Voice[0].entry[0].end_sample, 0u);
  EXPECT_EQ(BB_Voice[0].entry[1].end_sample, UINT32_MAX);
}

TEST_F(VoicesTest, ResetRewindsButKeepsTheNewLoopAndNewEntryBits) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 200, 4, 1, 1}}}});
  BB_Voice[0].cur_entry = 1;
  BB_Loops = 3;
  BB_LoopCount = 1;
  BB_CurrentSampleCount = 5000;
  BB_CurrentSampleCountLooped = 70000;
  BB_InfoFlag = BB_COMPLETED | BB_NEWLOOP | BB_NEWENTRY;
  BB_Reset();
  EXPECT_EQ(BB_InfoFlag.load(), BB_NEWLOOP | BB_NEWENTRY);
  // The loop counter is reloaded from BB_Loops, here from 1 back to 3, not set to a fixed start
  // value.
  EXPECT_EQ(BB_LoopCount.load(), 3);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 0u);
  EXPECT_EQ(BB_Voice[0].cur_entry, 0);
}

TEST_F(VoicesTest, ResetAllVoicesOnlyMovesTheEntryCursors) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 200, 4, 1, 1}}},
              {BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 200, 4, 1, 1}}}});
  BB_Voice[0].cur_entry = 1;
  BB_Voice[1].cur_entry = 1;
  BB_CurrentSampleCount = 50000;
  BB_ResetAllVoices();
  EXPECT_EQ(BB_Voice[0].cur_entry, 0);
  EXPECT_EQ(BB_Voice[1].cur_entry, 0);
  // The playing position stays, which sets this call apart from BB_Reset.
  EXPECT_EQ(BB_CurrentSampleCount.load(), 50000u);
}

TEST_F(VoicesTest, NullAllPCMDataDetachesWithACountOfOne) {
  std::vector<int32_t> frames(10, 0x10002000);
  loadVoices({{BB_VOICETYPE_PCM, {{1, 0, 0, 1, 1}}}, {BB_VOICETYPE_PCM, {{1, 0, 0, 1, 1}}}});
  for (int v = 0; v < 2; ++v) {
    // The voice gets a bare pointer into the local vector, so it has to be detached before the
    // vector goes out of scope.
    BB_Voice[v].pcm_data = frames.data();
    BB_Voice[v].pcm_count = 10;
    BB_Voice[v].pcm_pos = 7;
  }
  {
    // The lock is held by the caller around the call, and its scope closes before the checks.
    std::lock_guard<std::mutex> lock(BB_VoiceMutex);
    BB_NullAllPCMData();
  }
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(BB_Voice[v].pcm_data, nullptr);
    // A detached voice reports one frame, whereas a fresh voice reports zero; a null pcm_data, not
    // the count, marks missing data.
    EXPECT_EQ(BB_Voice[v].pcm_count, 1u);
    EXPECT_EQ(BB_Voice[v].pcm_pos, 0u);
  }
}

TEST_F(VoicesTest, CleanupFreesEverything) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}}}});
  BB_CleanupVoices();
  EXPECT_EQ(BB_Voice, nullptr);
  EXPECT_EQ(BB_VoiceCount, 0);
  BB_CleanupVoices();  // twice is harmless
  // Rewinding must also cope with having no voices at all.
  BB_ResetAllVoices();
  EXPECT_EQ(BB_VoiceCount, 0);
}

}  // namespace
