// Loading the schedule graph into the engine, and rendering a schedule built as a graph.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>

#include "../app/ConsoleProcess.h"
#include "../engine/EngineFixture.h"
#include "GraphFixture.h"
#include "app/SonaxisMain.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "net/RadozedOru.h"

using namespace graphtest;

namespace {

class EngineLoad : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    ResetEngine();
  }
  void TearDown() override {
    main_CleanupAudioFileData();
    ResetEngine();
    GraphTest::TearDown();
  }
  static void ResetEngine() {
    BB_CleanupVoices();
    BB_TotalDuration = 0;
    BB_CurrentSampleCount = 0;
    BB_CurrentSampleCountLooped = 0;
    BB_Loops = 1;
    BB_LoopCount = 1;
    BB_InfoFlag = 0;
    BB_PauseFlag = 1;
  }
};

// The frames of a whole pass written as a WAV stream, left and right interleaved. The stream
// runs a few frames past the pass: it ends with the frame in which the pass was seen to end.
std::vector<int16_t> Stream(uint32_t *dataBytes) {
  MemoryStream out;
  EXPECT_NE(out.file(), nullptr);
  if (!out.file()) return {};
  BB_Loops = 1;
  EXPECT_EQ(BB_WriteWAVToStream(out.file()), 1);
  const std::string bytes = out.contents();
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return {};
  EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(bytes.compare(36, 4, "data"), 0);
  std::memcpy(dataBytes, bytes.data() + 40, 4);  // little-endian host
  std::vector<int16_t> frames((bytes.size() - 44) / 2);
  std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 2);
  return frames;
}

// Upward zero crossings of one channel over a stretch of frames: its frequency in Hz when the
// stretch is one second long.
int UpwardCrossings(const std::vector<int16_t> &frames, int channel, size_t first, size_t count) {
  int crossings = 0;
  for (size_t i = first + 1; i < first + count; ++i) {
    if (frames[2 * (i - 1) + channel] < 0 && frames[2 * i + channel] >= 0) ++crossings;
  }
  return crossings;
}

int Peak(const std::vector<int16_t> &frames, int channel) {
  int peak = 0;
  for (size_t i = channel; i < frames.size(); i += 2) peak = std::max(peak, std::abs(frames[i]));
  return peak;
}

TEST_F(EngineLoad, PointsBecomeEntriesWithHalfTheBeat) {
  AddVoice({{3, 10, 0.2, 0.3, 200}, {5, 4, 0.6, 0.7, 250}});
  main_LoadBinauralBeatSoundEngine();
  ASSERT_EQ(BB_VoiceCount, 1);
  const BB_VoiceRecord &v = BB_Voice[0];
  ASSERT_EQ(v.entry_count, 2);
  EXPECT_EQ(v.type, 0);
  EXPECT_EQ(v.entry[0].duration, 3);
  EXPECT_EQ(v.entry[0].volume_left, 0.2);
  EXPECT_EQ(v.entry[0].volume_right, 0.3);
  EXPECT_EQ(v.entry[0].basefreq, 200);
  EXPECT_EQ(v.entry[0].beatfreq_half, 5);
  EXPECT_EQ(v.entry[1].beatfreq_half, 2);
  // Calibrated: the second entry glides back towards the first.
  EXPECT_EQ(v.entry[0].beatfreq_half_spread, -3);
  EXPECT_EQ(v.entry[1].beatfreq_half_spread, 3);
  EXPECT_EQ(v.entry[1].start_sample, 3u * 44100);
  EXPECT_EQ(v.entry[1].end_sample, 8u * 44100);
  EXPECT_EQ(BB_PauseFlag.load(), 0);
}

TEST_F(EngineLoad, ShorterVoicesAreStretchedInTheEngineOnly) {
  SG_Voice *shorter = AddVoice({{20}, {40}});
  AddVoice({{90}}, 1);
  main_LoadBinauralBeatSoundEngine();
  ASSERT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_TotalDuration, 90);
  EXPECT_EQ(BB_Voice[0].entry[1].duration, 70);
  EXPECT_EQ(BB_Voice[0].entry[1].end_sample, 90u * 44100);
  EXPECT_EQ(BB_Voice[1].type, 1);
  EXPECT_EQ(Durations(shorter), (std::vector<double>{20, 40}));
}

TEST_F(EngineLoad, MuteAndTypeAreCopied) {
  AddVoice({{10}});
  SG_Voice *muted = AddVoice({{10}}, 1);
  muted->mute = 1;
  main_LoadBinauralBeatSoundEngine();
  ASSERT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_Voice[0].mute.load(), 0);
  EXPECT_EQ(BB_Voice[1].mute.load(), 1);
  EXPECT_EQ(BB_Voice[1].type, 1);
}

TEST_F(EngineLoad, ReloadKeepsThePlaybackPosition) {
  AddVoice({{100}});
  main_LoadBinauralBeatSoundEngine();
  BB_CurrentSampleCount = 123456;
  BB_CurrentSampleCountLooped = 441000;
  BB_LoopCount = 3;
  SG_FirstVoice->FirstDataPoint->basefreq = 321;
  main_LoadBinauralBeatSoundEngine();
  EXPECT_EQ(BB_Voice[0].entry[0].basefreq, 321);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 123456u);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 441000u);
  EXPECT_EQ(BB_LoopCount.load(), 3);
  EXPECT_EQ(BB_PauseFlag.load(), 0);
}

TEST_F(EngineLoad, ResetsSeniorityAndRefreshesTheProjectedRuntime) {
  AddVoice({{125}});
  SN_My.SeniorityStart = 0;
  main_sTmp[0] = '\0';
  const int64_t before = g_get_real_time();
  main_LoadBinauralBeatSoundEngine();
  EXPECT_GE(SN_My.SeniorityStart.load(), before);
  EXPECT_EQ(std::string(main_sTmp).rfind("Projected Runtime: 2", 0), 0u) << main_sTmp;
}

TEST_F(EngineLoad, AnEmptyGraphLeavesNoVoices) {
  AddVoice({{10}});
  main_LoadBinauralBeatSoundEngine();
  SG_Cleanup();
  main_LoadBinauralBeatSoundEngine();
  EXPECT_EQ(BB_VoiceCount, 0);
  EXPECT_EQ(BB_Voice, nullptr);
  EXPECT_EQ(BB_TotalDuration, 0);
  EXPECT_EQ(BB_PauseFlag.load(), 0);
}

// Writes `frames` stereo frames of constant left and right samples as a 16-bit WAV file.
void WriteWav(const std::string &path, int frames, short left, short right) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(left);
    samples.push_back(right);
  }
  EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
  sf_close(file);
}

TEST_F(EngineLoad, AudioFileVoicesGetTheirFramesAndAMissingFileStaysSilent) {
  sonaxis_test::ScratchDir dir;
  const std::string present = (dir / "rain.wav").string();
  ASSERT_NO_FATAL_FAILURE(WriteWav(present, 300, 1000, -1000));
  SG_Voice *file = AddVoice({{10, 0, 0.5, 0.5, 0}}, BB_VOICETYPE_PCM);
  SG_StringAllocateAndCopy(&file->description, present.c_str());
  SG_Voice *missing = AddVoice({{10, 0, 0.5, 0.5, 0}}, BB_VOICETYPE_PCM);
  SG_StringAllocateAndCopy(&missing->description, (dir / "none.wav").string().c_str());
  AddVoice({{20, 4, 0.5, 0.5, 200}});

  testing::internal::CaptureStderr();
  main_LoadBinauralBeatSoundEngine();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(BB_VoiceCount, 3);
  EXPECT_NE(BB_Voice[0].pcm_data, nullptr);
  EXPECT_EQ(BB_Voice[0].pcm_count, 300u);
  EXPECT_EQ(BB_Voice[1].pcm_data, nullptr);
  EXPECT_EQ(BB_Voice[2].entry_count, 1);
  EXPECT_EQ(BB_TotalDuration, 20);

  // A reload takes the frames already read instead of reading the file again.
  const int32_t *frames = BB_Voice[0].pcm_data;
  main_LoadBinauralBeatSoundEngine();
  EXPECT_EQ(BB_Voice[0].pcm_data, frames);
  EXPECT_EQ(BB_Voice[0].pcm_count, 300u);
}

TEST_F(EngineLoad, ABinauralGraphStreamsItsTones) {
  // Base 200 Hz, beat 10 Hz: 205 Hz on the left, 195 Hz on the right, for two seconds.
  SG_SetupDefaultDataPoints(1);
  SG_DataPoint *p = SG_FirstVoice->FirstDataPoint;
  p->duration = 2;
  p->basefreq = 200;
  p->beatfreq = 10;
  p->volume_left = p->volume_right = 0.5;
  main_LoadBinauralBeatSoundEngine();

  uint32_t dataBytes = 0;
  const std::vector<int16_t> frames = Stream(&dataBytes);
  EXPECT_EQ(dataBytes, 2u * 44100 * 4);
  ASSERT_GE(frames.size(), 2u * 2 * 44100);
  EXPECT_LT(frames.size(), 2u * 2 * 44100 + 2 * 64);
  EXPECT_NEAR(UpwardCrossings(frames, 0, 44100, 44100), 205, 1);
  EXPECT_NEAR(UpwardCrossings(frames, 1, 44100, 44100), 195, 1);
  EXPECT_NEAR(Peak(frames, 0), 16383 * 0.5, 40);
  EXPECT_NEAR(Peak(frames, 1), 16383 * 0.5, 40);
}

TEST_F(EngineLoad, AGlideBetweenPointsIsHeard) {
  // One second at 100 Hz gliding to 300 Hz, then one second gliding back: the middle of the
  // first second sounds near 200 Hz, the turn near 300 Hz.
  AddVoice({{1, 0, 0.5, 0.5, 100}, {1, 0, 0.5, 0.5, 300}});
  main_LoadBinauralBeatSoundEngine();
  uint32_t dataBytes = 0;
  const std::vector<int16_t> frames = Stream(&dataBytes);
  ASSERT_GE(frames.size(), 2u * 2 * 44100);
  // 0.4 s to 0.6 s: the mean frequency is 200 Hz, 40 cycles.
  EXPECT_NEAR(UpwardCrossings(frames, 0, 17640, 8820), 40, 1);
  // 0.9 s to 1.1 s: a little under 300 Hz on either side of the turn, 58 cycles.
  EXPECT_NEAR(UpwardCrossings(frames, 0, 39690, 8820), 58, 1);
}

TEST_F(EngineLoad, AMutedVoiceIsSilentUntilUnmuted) {
  AddVoice({{1, 8, 0.4, 0.4, 150}});
  SG_Voice *noise = AddVoice({{1, 0, 0.9, 0.9, 0}}, 1);
  SG_FirstVoice->mute = 1;
  noise->mute = 1;
  main_LoadBinauralBeatSoundEngine();
  uint32_t bytes = 0;
  const std::vector<int16_t> muted = Stream(&bytes);
  ASSERT_GE(muted.size(), 44100u * 2);
  EXPECT_EQ(Peak(muted, 0), 0);
  EXPECT_EQ(Peak(muted, 1), 0);

  // The tone alone: the noise voice stays muted and adds nothing to its peak.
  SG_FirstVoice->mute = 0;
  main_LoadBinauralBeatSoundEngine();
  const std::vector<int16_t> tone = Stream(&bytes);
  EXPECT_NEAR(Peak(tone, 0), 16383 * 0.4, 40);
  EXPECT_NEAR(UpwardCrossings(tone, 0, 0, 44100), 154, 1);
}

}  // namespace
