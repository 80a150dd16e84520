// The generator on its own thread while the main thread replaces the voices, detaches audio
// data, moves the position and changes the settings: nothing it renders may come from freed or
// half-built voices. Also run under ThreadSanitizer.
#include "EngineFixture.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

using ConcurrencyTest = EngineTest;

// Every schedule loaded here stays below this level; freed or half-built voices would not.
constexpr int kMaxLevel = 8000;

std::vector<VoiceSetup> scheduleNumber(int n) {
  const double level = 0.1 + 0.02 * (n % 5);
  return {
      {BB_VOICETYPE_BINAURALBEAT,
       {{0.2 + 0.01 * (n % 7), 100.0 + n, 4, level, level}, {0.3, 300, 8, level, 0.1}}},
      {BB_VOICETYPE_PINKNOISE, {{0.25, 0, 0, 0.05, 0.05}}},
      {BB_VOICETYPE_PCM, {{0.1, 0, 0, 0.5, 0.5}}},
  };
}

TEST_F(ConcurrencyTest, VoicesAreReplacedWhileTheGeneratorRuns) {
  BB_Loops = 0;
  BB_Reset();
  std::vector<int32_t> audio(4410, 0x03E8FC18);  // +1000 / -1000
  loadVoices(scheduleNumber(0));

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0}, loudest{0};
  std::thread generator([&] {
    std::vector<int16_t> out(2 * 512);
    while (!stop.load()) {
      BB_MainLoop(out.data(), 4 * 512);
      long peak = 0;
      for (int16_t s : out) peak = std::max<long>(peak, std::abs(static_cast<int>(s)));
      if (peak > loudest.load()) loudest.store(peak);
      blocks.fetch_add(1);
    }
  });

  const int kReplacements = 300;
  int loaded = 0;
  for (int n = 1; n <= kReplacements; ++n) {
    std::vector<VoiceSetup> schedule = scheduleNumber(n);
    // The loader's sequence, with the generator free to run between the steps.
    ASSERT_EQ(BB_InitVoices(static_cast<int>(schedule.size())), 1);
    BB_TotalDuration = 0.0;
    for (int v = 0; v < static_cast<int>(schedule.size()); ++v) {
      ASSERT_EQ(BB_SetupVoice(v, schedule[v].type, 0, static_cast<int>(schedule[v].entries.size())),
                1);
      for (size_t e = 0; e < schedule[v].entries.size(); ++e) {
        BB_EntryRecord &entry = BB_Voice[v].entry[e];
        entry.duration = schedule[v].entries[e].duration;
        entry.basefreq = schedule[v].entries[e].basefreq;
        entry.beatfreq_half = schedule[v].entries[e].beatfreq / 2;
        entry.volume_left = schedule[v].entries[e].volume_left;
        entry.volume_right = schedule[v].entries[e].volume_right;
      }
      BB_CalibrateVoice(v);
    }
    BB_Voice[2].pcm_data = audio.data();
    BB_Voice[2].pcm_count = static_cast<uint32_t>(audio.size());
    BB_FixVoiceDurations();
    BB_PauseFlag.store(0, std::memory_order_release);
    ++loaded;

    // What the window and the network thread do meanwhile.
    BB_Voice[1].mute.store(n % 2);
    BB_VolumeOverall_left = 0.5 + 0.1 * (n % 5);
    BB_StereoSwap = n % 3 == 0;
    BB_CurrentSampleCount = static_cast<uint32_t>(n * 97 % 20000);
    if (n % 4 == 0) BB_ResetAllVoices();
    if (n % 10 == 0) {
      std::lock_guard<std::mutex> lock(BB_VoiceMutex);  // the audio-file store's cleanup
      BB_NullAllPCMData();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const long before = blocks.load();
  while (blocks.load() < before + 20) std::this_thread::yield();
  stop = true;
  generator.join();

  EXPECT_EQ(loaded, kReplacements);
  EXPECT_GT(blocks.load(), 20);
  EXPECT_GT(loudest.load(), 0);
  EXPECT_LT(loudest.load(), kMaxLevel);
  BB_PauseFlag = 0;
  const std::vector<int16_t> out = render(4410);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; }));
}

TEST_F(ConcurrencyTest, ReplacementWaitsForTheBlockInProgressAndSaysSo) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}}}});
  BB_DebugFlag = 1;
  std::atomic<bool> held{false}, releasing{false};
  std::thread generatorSide([&] {
    // Stands for a generator inside its block: it holds the exclusion for a while.
    std::unique_lock<std::mutex> lock(BB_VoiceMutex);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    releasing = true;
  });
  while (!held.load()) std::this_thread::yield();
  testing::internal::CaptureStderr();
  EXPECT_EQ(BB_InitVoices(2), 1);
  EXPECT_TRUE(releasing.load());  // it returned only once the block was over
  const std::string log = testing::internal::GetCapturedStderr();
  generatorSide.join();
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      log, testing::internal::RE(
               "^BinauralBeat\\.cpp [0-9]+: Waiting to exit datalock until Cleanup: 1\n$")))
      << log;
  EXPECT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_PauseFlag.load(), 1);
}

TEST_F(ConcurrencyTest, GeneratorRendersSilenceWhileTheVoicesAreLocked) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}}}});
  std::vector<int16_t> out;
  {
    std::lock_guard<std::mutex> lock(BB_VoiceMutex);
    std::thread generator([&] { out = render(64); });
    generator.join();
  }
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(BB_CurrentSampleCount.load(), 64u);
  EXPECT_EQ(BB_Voice[0].phase_left, 0.0);
}

}  // namespace
