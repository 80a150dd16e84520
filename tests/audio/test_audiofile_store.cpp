// The audio-file store and audio-file voices, through the store's functions and the engine:
// how files become packed frames, which files are refused, the cache by name, the cleanup, and
// what a voice of the audio-file type plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../app/ConsoleProcess.h"
#include "../engine/EngineFixture.h"
#include "SoundFiles.h"
#include "app/SonaxisMain.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

using namespace sonaxis_test;

namespace {

// The frames as bit patterns, for comparing with hexadecimal expectations.
std::vector<uint32_t> elements(const int32_t *data, uint32_t count) {
  return std::vector<uint32_t>(data, data + count);
}

// Every case starts with an empty store and no engine voices.
class AudioFileStore : public ::testing::Test {
 protected:
  void TearDown() override {
    main_CleanupAudioFileData();
    BB_CleanupVoices();
  }
  // A file in the scratch directory, named as a plain string as voices name their files.
  std::string file(const std::string &name) const { return (dir_ / name).string(); }
  ScratchDir dir_;
};

// ---- Decoding ------------------------------------------------------------------------------

struct PackCase {
  const char *name;
  int channels;
  int rate;
  std::vector<short> samples;
  std::vector<uint32_t> expected;
};

TEST_F(AudioFileStore, FilesBecomePackedFramesFirstChannelLow) {
  const PackCase cases[] = {
      {"mono sample goes into both halves", 1, 44100, {1000, -2}, {0x03E803E8u, 0xFFFEFFFEu}},
      {"stereo first channel low, second high", 2, 44100, {100, -100}, {0xFF9C0064u}},
      {"extreme values keep their bits",
       2,
       8000,
       {-32768, 32767, 0, -1},
       {0x7FFF8000u, 0xFFFF0000u}},
      {"the file's own rate does not matter",
       1,
       22050,
       {7, 8, 9},
       {0x00070007u, 0x00080008u, 0x00090009u}},
  };
  for (const PackCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("pack.wav");
    writeSound(path, c.channels, c.rate, c.samples);
    int32_t *data = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(main_LoadSoundFile(path.c_str(), &data, &count), 0);
    EXPECT_EQ(elements(data, count), c.expected);
    delete[] data;
  }
}

TEST_F(AudioFileStore, UnreadableFilesAreRefusedWithNoData) {
  const std::string good = file("good.wav");
  writeSound(good, 2, 44100, std::vector<short>(2000, 5));
  const std::string whole = readFile(good);

  const std::string missing = file("missing.wav");
  const std::string garbage = file("garbage.wav");
  writeFile(garbage, "this is not a sound file at all, only some text\n");
  const std::string cut_header = file("cut_header.wav");
  writeFile(cut_header, whole.substr(0, 30));
  const std::string empty_data = file("empty_data.wav");
  writeSound(empty_data, 2, 44100, {});
  const std::string four_channels = file("quad.wav");
  writeSound(four_channels, 4, 44100, {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string directory = file("");

  const struct {
    const char *name;
    std::string path;
  } cases[] = {
      {"missing file", missing},
      {"not audio", garbage},
      {"truncated inside the header", cut_header},
      {"no frames at all", empty_data},
      {"more than two channels", four_channels},
      {"a directory", directory},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t *data = reinterpret_cast<int32_t *>(&data);  // must be overwritten
    uint32_t count = 99;
    EXPECT_EQ(main_LoadSoundFile(c.path.c_str(), &data, &count), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(AudioFileStore, TruncatedDataKeepsTheFramesThatWereRead) {
  std::vector<short> samples;
  for (int i = 0; i < 20000; ++i) samples.push_back(static_cast<short>(i * 3 - 30000));

  // A WAV cut inside its data: the header still announces all 10000 frames.
  const std::string wav = file("cut.wav");
  writeSound(wav, 2, 44100, samples);
  const std::string wav_bytes = readFile(wav);
  writeFile(wav, wav_bytes.substr(0, wav_bytes.size() - 4 * 7000 - 2));

  // A FLAC stream cut in half: its stream header announces more frames than can be decoded.
  const std::string flac = file("cut.flac");
  writeSound(flac, 2, 44100, samples, SF_FORMAT_FLAC);
  const std::string flac_bytes = readFile(flac);
  writeFile(flac, flac_bytes.substr(0, flac_bytes.size() / 2));

  for (const std::string &path : {wav, flac}) {
    SCOPED_TRACE(path);
    int32_t *data = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(main_LoadSoundFile(path.c_str(), &data, &count), 0);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 10000u);
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(static_cast<int16_t>(data[i] & 0xFFFF), samples[2 * i]) << "frame " << i;
      ASSERT_EQ(static_cast<int16_t>(data[i] >> 16), samples[2 * i + 1]) << "frame " << i;
    }
    delete[] data;
  }
}

// ---- The store -----------------------------------------------------------------------------

TEST_F(AudioFileStore, SameNameIsReadOnceAndSharedAcrossLoads) {
  const std::string path = file("loop.wav");
  writeSound(path, 1, 44100, {1, 2, 3});

  ASSERT_EQ(BB_InitVoices(2), 1);
  main_ProcessAudioFile(path.c_str(), &BB_Voice[0].pcm_data, &BB_Voice[0].pcm_count);
  main_ProcessAudioFile(path.c_str(), &BB_Voice[1].pcm_data, &BB_Voice[1].pcm_count);
  EXPECT_EQ(main_AudioDataCount, 1);
  ASSERT_NE(BB_Voice[0].pcm_data, nullptr);
  EXPECT_EQ(BB_Voice[0].pcm_data, BB_Voice[1].pcm_data);
  EXPECT_EQ(BB_Voice[1].pcm_count, 3u);
  int32_t *first = BB_Voice[0].pcm_data;

  // A changed file keeps its old data: the next engine load reuses the cached frames.
  writeSound(path, 1, 44100, {9, 9, 9, 9, 9});
  ASSERT_EQ(BB_InitVoices(1), 1);
  main_ProcessAudioFile(path.c_str(), &BB_Voice[0].pcm_data, &BB_Voice[0].pcm_count);
  EXPECT_EQ(main_AudioDataCount, 1);
  EXPECT_EQ(BB_Voice[0].pcm_data, first);
  EXPECT_EQ(BB_Voice[0].pcm_count, 3u);

  // The key is the name exactly as given, so another spelling of the same path is read again.
  const std::string other = file("./loop.wav");
  int32_t *data = nullptr;
  uint32_t count = 0;
  main_ProcessAudioFile(other.c_str(), &data, &count);
  EXPECT_EQ(main_AudioDataCount, 2);
  EXPECT_EQ(count, 5u);
  EXPECT_NE(data, first);
}

// A relative name is looked for beside the current schedule file, then in the working
// directory; the store keys a file by where it was found, so schedules in two directories that
// both name "rain.wav" each hear their own, while absolute names are taken as they are.
TEST_F(AudioFileStore, RelativeNamesAreLookedForBesideTheScheduleThenInTheWorkingDirectory) {
  for (const char *sub : {"work", "moved", "other", "moved/sounds"})
    std::filesystem::create_directories(dir_ / sub);
  writeSound(dir_ / "moved" / "rain.wav", 1, 44100, {1, 1});
  writeSound(dir_ / "moved" / "sounds" / "sea.wav", 1, 44100, {1, 1, 1, 1, 1, 1, 1});
  writeSound(dir_ / "other" / "rain.wav", 1, 44100, {1, 1, 1});
  writeSound(dir_ / "work" / "rain.wav", 1, 44100, {1, 1, 1, 1});
  writeSound(dir_ / "work" / "wind.wav", 1, 44100, {1, 1, 1, 1, 1});

  const std::string moved = file("moved/s.sonaxis"), other = file("other/s.sonaxis");
  const struct {
    const char *name;
    std::string schedule;  // the current schedule file
    std::string filename;  // the voice's file name
    uint32_t frames;       // which file it got
  } cases[] = {
      {"beside the schedule", moved, "rain.wav", 2},
      {"in a directory beside the schedule", moved, "sounds/sea.wav", 7},
      {"only in the working directory", moved, "wind.wav", 5},
      {"beside another schedule", other, "rain.wav", 3},
      {"schedule named relative to the working directory", "../moved/s.sonaxis", "rain.wav", 2},
      {"schedule in the working directory", "s.sonaxis", "rain.wav", 4},
      {"no schedule file yet", "", "rain.wav", 4},
      {"absolute name as it is", other, file("moved/rain.wav"), 2},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "work");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    main_sCurrentSonaxisFilenameAndPath = c.schedule;
    int32_t *data = nullptr;
    uint32_t count = 0;
    main_ProcessAudioFile(c.filename.c_str(), &data, &count);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(count, c.frames);
  }
  std::filesystem::current_path(previous);
  main_sCurrentSonaxisFilenameAndPath.clear();
  // Every path was read once: the absolute name found the record made beside the first
  // schedule, while "../moved/rain.wav", another spelling of it, is a record of its own.
  EXPECT_EQ(main_AudioDataCount, 6);
}

TEST_F(AudioFileStore, FailedFileIsNotRecordedAndIsTriedAgain) {
  const std::string path = file("later.wav");
  int32_t *data = nullptr;
  uint32_t count = 0;
  testing::internal::CaptureStderr();
  main_ProcessAudioFile(path.c_str(), &data, &count);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(main_AudioDataCount, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(err.find("#Error# Did not find valid audio data at:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("#Error# " + path + "\n"), std::string::npos) << err;

  writeSound(path, 2, 44100, {4, 5});
  main_ProcessAudioFile(path.c_str(), &data, &count);
  EXPECT_EQ(main_AudioDataCount, 1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(count, 1u);
}

TEST_F(AudioFileStore, CleanupDetachesVoicesAndEmptiesTheStore) {
  const std::string a = file("a.wav"), b = file("b.wav");
  writeSound(a, 1, 44100, {1});
  writeSound(b, 2, 44100, {1, 2, 3, 4});
  ASSERT_EQ(BB_InitVoices(2), 1);
  main_ProcessAudioFile(a.c_str(), &BB_Voice[0].pcm_data, &BB_Voice[0].pcm_count);
  main_ProcessAudioFile(b.c_str(), &BB_Voice[1].pcm_data, &BB_Voice[1].pcm_count);
  ASSERT_EQ(main_AudioDataCount, 2);

  main_CleanupAudioFileData();
  EXPECT_EQ(main_AudioDataCount, 0);
  EXPECT_TRUE(main_AudioData.empty());
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(BB_Voice[v].pcm_data, nullptr);
    EXPECT_EQ(BB_Voice[v].pcm_count, 1u);
    EXPECT_EQ(BB_Voice[v].pcm_pos, 0u);
  }
  // After emptying, the same name is read afresh.
  main_ProcessAudioFile(a.c_str(), &BB_Voice[0].pcm_data, &BB_Voice[0].pcm_count);
  EXPECT_EQ(main_AudioDataCount, 1);
}

// ---- Libsndfile checks ---------------------------------------------------------------------

TEST(SndfileChecks, VersionAnswersAndFormatsAreCheckedAgainstTheWritersTable) {
  EXPECT_EQ(main_CheckSndfileVersion(), 0);
  // The minor type and the endianness bits of the argument are ignored.
  EXPECT_NE(main_CheckSndfileFormat(SF_FORMAT_WAV | SF_FORMAT_FLOAT), 0);
  EXPECT_NE(main_CheckSndfileFormat(SF_FORMAT_AIFF), 0);
  EXPECT_NE(main_CheckSndfileFormat(SF_FORMAT_FLAC | SF_FORMAT_PCM_24), 0);
  EXPECT_NE(main_CheckSndfileFormat(SF_FORMAT_OGG), 0);  // written as Vorbis
  EXPECT_EQ(main_CheckSndfileFormat(SF_FORMAT_HTK), 0);  // no stereo 16-bit PCM
  EXPECT_EQ(main_CheckSndfileFormat(0x7FF0000), 0);      // no such major format
}

// ---- What an audio-file voice plays --------------------------------------------------------

// One audio-file voice with one entry of `seconds`, the given volumes, playing `path`.
void load_file_voice(const std::string &path, double seconds, double left, double right) {
  ASSERT_EQ(BB_InitVoices(1), 1);
  ASSERT_EQ(BB_SetupVoice(0, BB_VOICETYPE_PCM, 0, 1), 1);
  BB_EntryRecord &e = BB_Voice[0].entry[0];
  e.duration = seconds;
  e.volume_left = left;
  e.volume_right = right;
  BB_CalibrateVoice(0);
  main_ProcessAudioFile(path.c_str(), &BB_Voice[0].pcm_data, &BB_Voice[0].pcm_count);
  BB_FixVoiceDurations();
  BB_PauseFlag = 0;
}

TEST_F(AudioFileStore, StereoSecondChannelFeedsLeftFirstFeedsRight) {
  const std::string path = file("pair.wav");
  writeSound(path, 2, 44100, {100, -100});
  const std::string mono = file("mono.wav");
  writeSound(mono, 1, 44100, {1000, -2});
  const struct {
    const char *name;
    std::string path;
    double left, right;
    std::vector<short> expected;  // left, right of consecutive frames
  } cases[] = {
      {"stereo 100/-100, volumes 0.5/0.25", path, 0.5, 0.25, {-50, 25, -50, 25}},
      {"mono 1000/-2 into both ears", mono, 1.0, 0.5, {1000, 500, -2, -1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BB_Loops = 1;
    load_file_voice(c.path, 1.0, c.left, c.right);
    // The next frame is an update at position 0, as in a freshly started program.
    alignToUpdate();
    BB_Reset();
    EXPECT_EQ(render(2), c.expected);
  }
}

TEST_F(AudioFileStore, FileOfOneSecondIsHeardTenTimesAndRestartsOnWrap) {
  // A ramp, so that every output frame tells which file frame it played.
  std::vector<short> samples(44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i - 22050);
  const std::string path = file("second.wav");
  writeSound(path, 1, 44100, samples);

  BB_Loops = 2;
  load_file_voice(path, 10.0, 1.0, 1.0);
  alignToUpdate();
  BB_Reset();
  const std::vector<short> out = render(441000 + 44100);

  // The first pass ends at the update after frame 441000, at 441008, where the file restarts.
  // The file's position follows the schedule's; at a loop point inside an update block the
  // generator re-synchronises it to the block's position, so it may stray by under 16 frames.
  const size_t wrap = 441008;
  int starts = 0;  // times the file began again from its start within the first 10 seconds
  int previous = -1;
  for (size_t n = 0; n < out.size() / 2; ++n) {
    ASSERT_EQ(out[2 * n], out[2 * n + 1]) << "frame " << n;
    const int index = out[2 * n] + 22050;
    const int expected = static_cast<int>((n < wrap ? n : n - wrap) % 44100);
    ASSERT_LT(std::abs(index - expected), BB_UPDATEPERIOD_SAMPLES) << "frame " << n;
    if (n < 441000 && index < previous - 44100 / 2) ++starts;
    previous = index;
  }
  EXPECT_EQ(out[0] + 22050, 0);
  EXPECT_EQ(starts + 1, 10);
  EXPECT_EQ(out[2 * wrap] + 22050, 0);  // the new pass plays the file from its start
  EXPECT_EQ(out[2 * (wrap + 1)] + 22050, 1);
}

// ---- Freeing while the generator plays -----------------------------------------------------

// The store is emptied on the main thread while an audio thread renders the file's voice: the
// frames must never be freed under the generator's feet (a use after free or a race under
// the sanitizers when the cleanup does not take the voice exclusion).
TEST_F(AudioFileStore, CleanupWhileTheGeneratorPlaysTheFile) {
  std::vector<short> samples(4096);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i);
  const std::string path = file("playing.wav");
  writeSound(path, 1, 44100, samples);

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    short buffer[2 * 256];
    while (!stop.load()) BB_MainLoop(buffer, sizeof buffer);
  });
  BB_Loops = 0;
  for (int round = 0; round < 100; ++round) {
    load_file_voice(path, 1.0, 1.0, 1.0);
    ASSERT_EQ(main_AudioDataCount, 1);
    // Let the generator get into the file before its frames go.
    const uint32_t published = BB_CurrentSampleCount.load();
    while (BB_CurrentSampleCount.load() - published < 2 * 256) std::this_thread::yield();
    main_CleanupAudioFileData();
    EXPECT_EQ(BB_Voice[0].pcm_data, nullptr);
  }
  stop = true;
  audio.join();
  EXPECT_EQ(main_AudioDataCount, 0);
}

}  // namespace
