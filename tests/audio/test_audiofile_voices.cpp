// Audio-file voices through the real executable: a schedule names audio files as the
// descriptions of its audio-file voices, the loader hands them their frames, and the -o stream
// carries what is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../app/ConsoleProcess.h"
#include "SoundFiles.h"

using namespace sonaxis_test;

namespace {

std::vector<short> sine(double hz, int rate, int frames) {
  std::vector<short> out(frames);
  for (int i = 0; i < frames; ++i)
    out[i] = static_cast<short>(10000 * std::sin(2 * M_PI * hz * i / rate));
  return out;
}

struct Render {
  int exitCode;
  std::vector<short> samples;  // interleaved left, right, after the 44-byte header
  std::string err;
};

Render renderStream(const ScratchDir &dir, const std::string &schedule,
                    std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-o", schedule});
  ConsoleProcess process(options, dir.path());
  if (!process.waitExit(60)) return {-1, {}, "timed out"};
  const std::string out = process.out();
  Render r{process.exitCode(), {}, process.err()};
  if (out.size() > 44) {
    r.samples.resize((out.size() - 44) / 2);
    std::memcpy(r.samples.data(), out.data() + 44, r.samples.size() * 2);
  }
  return r;
}

// Frequency of one channel from its rising zero crossings over the frames [from, to).
double frequency(const std::vector<short> &samples, int channel, size_t from, size_t to) {
  int crossings = 0;
  for (size_t n = from + 1; n < to; ++n) {
    if (samples[2 * (n - 1) + channel] < 0 && samples[2 * n + channel] >= 0) ++crossings;
  }
  return crossings * 44100.0 / (to - from);
}

TEST(AudioFileVoices, FilesPlayAtTheScheduleVolumesFromTheirFirstFrame) {
  ScratchDir dir;
  writeSound(dir / "mono.wav", 1, 44100, {1000, -2});
  writeSound(dir / "stereo.wav", 2, 44100, {100, -100});
  const struct {
    const char *file;
    double left, right;
    std::vector<short> frames;  // left, right of the first two frames
  } cases[] = {
      {"mono.wav", 1.0, 0.5, {1000, 500, -2, -1}},
      {"stereo.wav", 0.5, 1.0, {-50, 100, -50, 100}},  // second channel left, first right
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    writeScheduleFile(dir / "s.sonaxis",
                      {{2, (dir / c.file).string(), 1.0, c.left, c.right, 0, 0}});
    const Render r = renderStream(dir, "s.sonaxis");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.samples.size(), 2u * 44100) << r.err;
    EXPECT_EQ(std::vector<short>(r.samples.begin(), r.samples.begin() + 4), c.frames);
  }
}

size_t occurrences(const std::string &text, const std::string &what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(AudioFileVoices, TwoVoicesOfOneFileReadItOnceAndBothPlay) {
  ScratchDir dir;
  writeSound(dir / "shared.wav", 1, 44100, {1000, -2000});
  const std::string path = (dir / "shared.wav").string();
  writeScheduleFile(dir / "s.sonaxis",
                    {{2, path, 1.0, 0.25, 0.5, 0, 0}, {2, path, 1.0, 0.25, 0.25, 0, 0}});
  const Render r = renderStream(dir, "s.sonaxis", {"-d"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GE(r.samples.size(), 4u) << r.err;
  EXPECT_EQ(occurrences(r.err, "Audio Data not already loaded, loading " + path + "\n"), 1u)
      << r.err;
  EXPECT_EQ(occurrences(r.err, "Audio Data already loaded, not loading " + path + "\n"), 1u)
      << r.err;
  EXPECT_EQ(occurrences(r.err, "Number of audio files open: "), 1u) << r.err;
  EXPECT_NE(r.err.find("Number of audio files open: 1\n"), std::string::npos) << r.err;
  // Both voices play the shared frames: the mixes are the sums of their volumes.
  EXPECT_EQ(std::vector<short>(r.samples.begin(), r.samples.begin() + 4),
            (std::vector<short>{500, 750, -1000, -1500}));
}

// A schedule moved together with its sounds keeps them: a relative name is looked for beside
// the schedule file first, then in the working directory; the saved name stays as written.
TEST(AudioFileVoices, RelativeNamesAreFoundBesideTheScheduleFirst) {
  ScratchDir dir;  // the working directory
  std::filesystem::create_directories(dir / "moved" / "sounds");
  writeSound(dir / "moved" / "rain.wav", 1, 44100, {1000});
  writeSound(dir / "moved" / "sounds" / "sea.wav", 1, 44100, {2000});
  writeSound(dir / "rain.wav", 1, 44100, {-1000});  // the working directory's own rain
  writeSound(dir / "wind.wav", 1, 44100, {3000});   // only in the working directory
  const struct {
    const char *name;
    short heard;
  } cases[] = {
      {"rain.wav", 1000}, {"sounds/sea.wav", 2000}, {"wind.wav", 3000}, {"./rain.wav", 1000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path schedule = dir / "moved" / "s.sonaxis";
    writeScheduleFile(schedule, {{2, c.name, 1.0, 1.0, 1.0, 0, 0}});
    const std::string saved = readFile(schedule);
    const Render r = renderStream(dir, "moved/s.sonaxis");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.samples.size(), 2u) << r.err;
    EXPECT_EQ(r.samples[0], c.heard) << r.err;
    EXPECT_EQ(readFile(schedule), saved);
  }
}

TEST(AudioFileVoices, FramesPlayAt44100WhateverTheFileRate) {
  ScratchDir dir;
  // Half a second of 441 Hz in each file: at its own rate, and at half that rate.
  writeSound(dir / "full.wav", 1, 44100, sine(441, 44100, 22050));
  writeSound(dir / "half.wav", 1, 22050, sine(441, 22050, 11025));
  const struct {
    const char *file;
    double hz;
  } cases[] = {{"full.wav", 441}, {"half.wav", 882}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    writeScheduleFile(dir / "s.sonaxis", {{2, (dir / c.file).string(), 2.0, 1.0, 1.0, 0, 0}});
    const Render r = renderStream(dir, "s.sonaxis");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.samples.size(), 2u * 88200);
    for (int channel : {0, 1}) EXPECT_NEAR(frequency(r.samples, channel, 0, 88200), c.hz, 2.0);
  }
}

TEST(AudioFileVoices, UnreadableFileLeavesItsVoiceSilentAndTheRestPlays) {
  ScratchDir dir;
  writeSound(dir / "good.wav", 2, 44100, std::vector<short>(2 * 22050, 1234));
  const std::string good = readFile(dir / "good.wav");
  writeFile(dir / "truncated.wav", good.substr(0, 40));
  writeFile(dir / "garbage.wav", std::string(5000, '\x7f') + "no sound in here");

  // The reference: the same tone and noise without the audio-file voice.
  const ScheduleVoice tone{0, "tone", 1.0, 0.5, 0.5, 10, 200};
  const ScheduleVoice noise{1, "noise", 1.0, 0.2, 0.2, 0, 0};
  writeScheduleFile(dir / "ref.sonaxis", {tone, noise});
  const Render ref = renderStream(dir, "ref.sonaxis");
  ASSERT_EQ(ref.exitCode, 0) << ref.err;
  ASSERT_GE(ref.samples.size(), 2u * 44100);

  for (const char *file : {"truncated.wav", "garbage.wav", "missing.wav"}) {
    SCOPED_TRACE(file);
    const std::string path = (dir / file).string();
    writeScheduleFile(dir / "s.sonaxis", {tone, {2, path, 1.0, 1.0, 1.0, 0, 0}, noise});
    const Render r = renderStream(dir, "s.sonaxis");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("#Error# Did not find valid audio data at:\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("#Error# " + path + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.samples == ref.samples) << "the other voices did not play unchanged";
  }
}

}  // namespace
