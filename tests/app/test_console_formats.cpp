// -w in every format the writer offers, through the real executable: the file name's
// extension picks the format, the file reads back with the render's channels and length,
// lossless files hold the -o stream's frames, and lossy ones the two tones at their level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>

#include "ConsoleProcess.h"
#include "audio/SonaxisAudio.h"

using namespace sonaxis_test;

namespace {

constexpr double kSeconds = 2.0;
constexpr int kRate = 44100;

// One binaural voice alone (base 200 Hz, beat 10 Hz): left carries 205 Hz, right 195 Hz.
void writeToneSchedule(const std::filesystem::path &path) {
  writeScheduleFile(path, {{0, "tone", kSeconds, 0.5, 0.5, 10, 200}}, 1);
}

struct Decoded {
  SF_INFO info{};
  std::vector<short> samples;
  bool opened = false;
};

// Reads a file back as libsndfile decodes it; a headerless file is read as the writer wrote it.
Decoded decode(const std::filesystem::path &path, int major) {
  Decoded d;
  if (major == SF_FORMAT_RAW) {
    d.info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
    d.info.channels = 2;
    d.info.samplerate = kRate;
  }
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &d.info);
  if (!file) return d;
  d.opened = true;
  d.samples.resize(static_cast<size_t>(d.info.frames) * d.info.channels);
  const sf_count_t got = sf_readf_short(file, d.samples.data(), d.info.frames);
  d.samples.resize(static_cast<size_t>(got) * d.info.channels);
  sf_close(file);
  return d;
}

// The amplitude of the `hz` component of one channel, over whole periods of the middle second.
double amplitudeAt(const std::vector<short> &samples, int channel, double hz) {
  const size_t frames = samples.size() / 2;
  const size_t start = frames / 4, count = kRate;  // 1 s: a whole number of 195 and 205 Hz
  if (start + count > frames) return 0;
  double re = 0, im = 0;
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[(start + i) * 2 + channel] / 32768.0;
    const double phase = 2 * M_PI * hz * double(i) / kRate;
    re += x * std::cos(phase);
    im -= x * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / double(count);
}

// The frequency, in whole Hz from 100 to 300, with the strongest component in a channel.
int strongestFrequency(const std::vector<short> &samples, int channel) {
  int best = 0;
  double bestAmplitude = -1;
  for (int hz = 100; hz <= 300; ++hz) {
    const double a = amplitudeAt(samples, channel, hz);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = hz;
    }
  }
  return best;
}

class ConsoleFormats : public testing::Test {
 protected:
  void SetUp() override {
    writeToneSchedule(dir_ / "tone.sonaxis");
    ConsoleProcess stream({"-o", "tone.sonaxis"}, dir_.path());
    ASSERT_TRUE(stream.waitExit(30));
    ASSERT_EQ(stream.exitCode(), 0);
    const std::string wav = stream.out();
    ASSERT_GT(wav.size(), 44u);
    stream_.resize((wav.size() - 44) / 2);
    std::memcpy(stream_.data(), wav.data() + 44, stream_.size() * 2);
  }

  // Runs -w NAME [extra...] on the tone schedule; the exit status.
  int write(const std::string &name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-w", name};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("tone.sonaxis");
    ConsoleProcess process(args, dir_.path());
    if (!process.waitExit(30)) return -1;
    return process.exitCode();
  }

  ScratchDir dir_;
  std::vector<short> stream_;  // the -o stream's interleaved samples
};

TEST_F(ConsoleFormats, EveryFormatReadsBackWithTheRendersFramesOrTones) {
  const size_t streamFrames = stream_.size() / 2;
  const sf_count_t expectedFrames = sf_count_t((streamFrames + 15) / 16 * 16);
  int lossy = 0;
  std::vector<std::string> done;
  for (const main_AudioFormat &format : main_AudioFormats()) {
    const std::string name = "out." + format.extensions.front();
    // Formats that share an extension (the WAV flavours) are reached by the first of them.
    if (std::find(done.begin(), done.end(), name) != done.end()) continue;
    done.push_back(name);
    SCOPED_TRACE(name);
    const int major = main_AudioFormatForFileName(name);
    ASSERT_EQ(write(name), 0);
    const Decoded file = decode(dir_ / name, major);
    ASSERT_TRUE(file.opened) << sf_strerror(nullptr);
    EXPECT_EQ(file.info.format & SF_FORMAT_TYPEMASK, major);
    EXPECT_EQ(file.info.channels, 2);
    EXPECT_EQ(file.info.samplerate, kRate);
    EXPECT_EQ(file.info.frames, expectedFrames);
    if (!main_FindAudioFormat(major)->lossy) {
      ASSERT_GE(file.samples.size(), stream_.size());
      EXPECT_EQ(std::memcmp(file.samples.data(), stream_.data(), stream_.size() * 2), 0);
      continue;
    }
    ++lossy;
    for (int channel = 0; channel < 2; ++channel) {
      const int hz = channel == 0 ? 205 : 195;
      EXPECT_EQ(strongestFrequency(file.samples, channel), hz) << "channel " << channel;
      const double level = 20 * std::log10(amplitudeAt(file.samples, channel, hz) /
                                           amplitudeAt(stream_, channel, hz));
      EXPECT_LT(std::fabs(level), 1.0) << "channel " << channel << ": " << level << " dB";
    }
  }
  EXPECT_EQ(lossy, 2) << "MP3 and Ogg Vorbis";
}

TEST_F(ConsoleFormats, QualityOptionTradesSizeInTheLossyFormatsAndIsChecked) {
  for (const char *extension : {"mp3", "ogg"}) {
    SCOPED_TRACE(extension);
    const std::string low = std::string("low.") + extension,
                      high = std::string("high.") + extension,
                      plain = std::string("plain.") + extension;
    ASSERT_EQ(write(low, {"-q", "0"}), 0);
    ASSERT_EQ(write(plain), 0);
    ASSERT_EQ(write(high, {"-q", "10"}), 0);
    const auto size = [&](const std::string &name) { return readFile(dir_ / name).size(); };
    EXPECT_LT(size(low), size(plain));
    EXPECT_LT(size(plain), size(high));
  }
  for (const char *wrong : {"11", "-1", "x", "", "7.5", "100"}) {
    ConsoleProcess process({"-w", "out.mp3", "-q", wrong, "tone.sonaxis"}, dir_.path());
    ASSERT_TRUE(process.waitExit(10));
    EXPECT_EQ(process.exitCode(), 1) << wrong;
    EXPECT_EQ(process.err(), std::string("Invalid quality for `-q': ") + wrong +
                                 " (0 to 10)\nTry `sonaxis -h' for more information.\n");
  }
}

TEST_F(ConsoleFormats, WriteNamesTheFormatItChoseAndAnUnknownExtensionGivesWav) {
  ConsoleProcess mp3({"-w", "TRACK.MP3", "tone.sonaxis"}, dir_.path());
  ASSERT_TRUE(mp3.waitExit(30));
  EXPECT_EQ(mp3.err(), "Writing MP3 data to file TRACK.MP3... \n");
  ConsoleProcess unknown({"-w", "x.unknown", "tone.sonaxis"}, dir_.path());
  ASSERT_TRUE(unknown.waitExit(30));
  EXPECT_EQ(unknown.err(), "Writing WAV data to file x.unknown... \n");
  const Decoded file = decode(dir_ / "x.unknown", SF_FORMAT_WAV);
  ASSERT_TRUE(file.opened);
  EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

}  // namespace
