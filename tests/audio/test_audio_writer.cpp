// The audio writer through the module header: the file it writes (format, length, frames
// equal to the engine's own WAV stream), stopping, and the failures it must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../app/ConsoleProcess.h"
#include "../engine/EngineFixture.h"
#include "app/SonaxisMain.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

using namespace sonaxis_test;

namespace {

// A fresh engine: one binaural voice gliding 200 -> 300 Hz and one noise voice, each of one
// pass of `seconds` split into two entries. Rebuilt before every render so that every render
// starts from the same voice state and the same random numbers.
void loadEngine(int loops, double seconds) {
  BB_SeedRand(3676, 2676862);
  const double half = seconds / 2;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{half, 200, 10, 0.6, 0.6}, {half, 300, 10, 0.6, 0.6}}},
              {BB_VOICETYPE_PINKNOISE, {{half, 200, 10, 0.3, 0.3}, {half, 300, 10, 0.3, 0.3}}}});
  BB_Loops = loops;
  // From position 0: a test that waits for the writer's progress must not see a previous
  // render's counters before the writer has rewound the engine.
  BB_Reset();
}

class AudioWriter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    BB_WriteStopFlag = 0;  // the writers leave a stop as they found it
  }
  std::string path(const char *name) const { return (dir_ / name).string(); }

  ScratchDir dir_;
};

struct ReadBack {
  SF_INFO info{};
  std::vector<short> samples;
};

ReadBack readBack(const std::string &path) {
  ReadBack result;
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &result.info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return result;
  result.samples.resize(static_cast<size_t>(result.info.frames) * 2);
  EXPECT_EQ(sf_readf_short(file, result.samples.data(), result.info.frames), result.info.frames);
  sf_close(file);
  return result;
}

// The engine's WAV stream of the same schedule: header and frames.
std::string renderStream() {
  MemoryStream out;
  BB_WriteWAVToStream(out.file());
  return out.contents();
}

}  // namespace

TEST_F(AudioWriter, FileHoldsTheStreamsFramesUpToAWholeBlock) {
  loadEngine(2, 1.0);
  ASSERT_EQ(exportAudioToFile(path("out.wav").c_str(), SF_FORMAT_WAV), 0);
  EXPECT_NE(BB_InfoFlag.load() & BB_COMPLETED, 0);
  ReadBack file = readBack(path("out.wav"));

  loadEngine(2, 1.0);
  std::string stream = renderStream();
  ASSERT_GT(stream.size(), 44u);
  const size_t streamFrames = (stream.size() - 44) / 4;

  EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(file.info.samplerate, 44100);
  EXPECT_EQ(file.info.channels, 2);
  EXPECT_EQ(file.info.frames % main_AudioWriteFile_blockFrames, 0);
  EXPECT_EQ(static_cast<size_t>(file.info.frames), (streamFrames + 15) / 16 * 16);
  ASSERT_GE(file.samples.size(), streamFrames * 2);
  EXPECT_EQ(std::memcmp(file.samples.data(), stream.data() + 44, streamFrames * 4), 0);
}

TEST_F(AudioWriter, FiniteWavKeepsThePlain44ByteHeader) {
  // Files known to stay under 4 GiB are the canonical WAV: the stream's header layout, with the
  // real sizes, the data right behind it.
  loadEngine(2, 1.0);
  ASSERT_EQ(exportAudioToFile(path("out.wav").c_str(), SF_FORMAT_WAV), 0);
  const std::string bytes = readFile(path("out.wav"));
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ((bytes.size() - 44) % (4 * main_AudioWriteFile_blockFrames), 0u);
  BB_FileByteCount = static_cast<uint32_t>(bytes.size() - 44);
  MemoryStream header;
  BB_WriteWAVHeaderToStream(header.file());
  EXPECT_EQ(bytes.substr(0, 44), header.contents());
}

struct FormatCase {
  const char *name;
  int type;      // what the export is asked for
  int expected;  // what the file must be
  const char *extension;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class AudioWriterFormats : public AudioWriter, public testing::WithParamInterface<FormatCase> {};

TEST_P(AudioWriterFormats, WritesTheMajorFormatWithItsSubtype) {
  loadEngine(1, 0.5);
  std::string name = path("out") + GetParam().extension;
  ASSERT_EQ(exportAudioToFile(name.c_str(), GetParam().type), 0);
  ReadBack file = readBack(name);
  EXPECT_EQ(file.info.format, GetParam().expected);
  EXPECT_EQ(file.info.channels, 2);
  EXPECT_EQ(file.info.samplerate, 44100);
  EXPECT_EQ(file.info.frames, 22080);  // 22050 frames, ending in the block that wraps
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioWriterFormats,
    testing::Values(
        FormatCase{"Wav", SF_FORMAT_WAV, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
        FormatCase{"Aiff", SF_FORMAT_AIFF, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ".aiff"},
        FormatCase{"Flac", SF_FORMAT_FLAC, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac"},
        FormatCase{"OggVorbis", SF_FORMAT_OGG, SF_FORMAT_OGG | SF_FORMAT_VORBIS, ".ogg"},
        FormatCase{"Mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, ".mp3"},
        // RF64 asked for stays RF64 however short; only the WAV route is completed as a WAV.
        FormatCase{"Rf64", SF_FORMAT_RF64, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, ".rf64"},
        // Only the major format counts; a stray subtype never leaks into the file.
        FormatCase{"SubtypeIgnored", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"}),
    [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

TEST(AudioFormats, TableHoldsPcmWhereItFitsAndTheOneCodecElsewhere) {
  const struct {
    int major, subtype;
    const char *extension;
    bool lossy;
  } rows[] = {
      {SF_FORMAT_WAV, SF_FORMAT_PCM_16, "wav", false},
      {SF_FORMAT_AIFF, SF_FORMAT_PCM_16, "aiff", false},
      {SF_FORMAT_FLAC, SF_FORMAT_PCM_16, "flac", false},
      {SF_FORMAT_CAF, SF_FORMAT_PCM_16, "caf", false},
      {SF_FORMAT_W64, SF_FORMAT_PCM_16, "w64", false},
      {SF_FORMAT_RF64, SF_FORMAT_PCM_16, "rf64", false},
      {SF_FORMAT_OGG, SF_FORMAT_VORBIS, "ogg", true},
      {SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "mp3", true},
  };
  for (const auto &row : rows) {
    const main_AudioFormat *format = main_FindAudioFormat(row.major | SF_FORMAT_FLOAT);
    ASSERT_NE(format, nullptr) << row.extension;
    EXPECT_EQ(format->subtype, row.subtype) << row.extension;
    EXPECT_EQ(format->extensions.front(), row.extension);
    EXPECT_EQ(format->lossy, row.lossy) << row.extension;
  }
  EXPECT_EQ(main_FindAudioFormat(SF_FORMAT_OGG)->extensions,
            (std::vector<std::string>{"ogg", "oga"}));
  // Every entry is one libsndfile takes for a 44100 Hz stereo file, and none is Opus.
  for (const main_AudioFormat &format : main_AudioFormats()) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format.major | format.subtype;
    EXPECT_NE(sf_format_check(&info), 0) << format.name;
    EXPECT_NE(format.subtype, SF_FORMAT_OPUS) << format.name;
    EXPECT_NE(main_CheckSndfileFormat(format.major), 0) << format.name;
  }
}

TEST(AudioFormats, FileNameExtensionPicksTheFormatCaseInsensitively) {
  const struct {
    const char *name;
    int major;
  } rows[] = {
      {"TRACK.MP3", SF_FORMAT_MPEG},     {"a.b.flac", SF_FORMAT_FLAC}, {"noext", SF_FORMAT_WAV},
      {".hidden", SF_FORMAT_WAV},        {"x.unknown", SF_FORMAT_WAV}, {"song.Ogg", SF_FORMAT_OGG},
      {"song.oga", SF_FORMAT_OGG},       {"x.wav", SF_FORMAT_WAV},     {"x.aiff", SF_FORMAT_AIFF},
      {"x.caf", SF_FORMAT_CAF},          {"x.w64", SF_FORMAT_W64},     {"x.rf64", SF_FORMAT_RF64},
      {"dir.flac/noext", SF_FORMAT_WAV}, {"dir/.mp3", SF_FORMAT_WAV},  {"x.", SF_FORMAT_WAV},
      {"x.opus", SF_FORMAT_WAV},
  };
  for (const auto &row : rows)
    EXPECT_EQ(main_AudioFormatForFileName(row.name), row.major) << row.name;
}

TEST_F(AudioWriter, FileThatCannotBeCreatedIsReportedOnStandardOutput) {
  loadEngine(0, 1.0);
  testing::internal::CaptureStdout();
  int result = exportAudioToFile(path("no-such-dir/out.wav").c_str(), SF_FORMAT_WAV);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unexpected Error : Not able to write that format, sorry.\n");
  EXPECT_EQ(result, 1);
}

TEST_F(AudioWriter, WriteFailureEndsAnEndlessExport) {
  // A full disk, played by a file size limit: the open succeeds, writes fail from 1 MB on.
  // An endless export must give up instead of rendering into the void forever.
  loadEngine(0, 1.0);
  // The file it would replace stays as it was, and no partial file is left beside it.
  writeFile(path("full.wav"), "old audio");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  int result = exportAudioToFile(path("full.wav").c_str(), SF_FORMAT_WAV);
  std::string errors = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 1);
  EXPECT_NE(errors.find("#Error# Failed to write audio data:"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(readFile(path("full.wav")), "old audio");
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"full.wav"});
}

TEST_F(AudioWriter, FinishedFileReplacesTheOldOneThroughItsLinkAndKeepsItsMode) {
  writeFile(path("real.flac"), "old audio");
  ASSERT_EQ(chmod(path("real.flac").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.flac", path("link.flac").c_str()), 0);
  loadEngine(1, 0.5);
  ASSERT_EQ(exportAudioToFile(path("link.flac").c_str(), SF_FORMAT_FLAC), 0);
  struct stat st {};
  ASSERT_EQ(lstat(path("link.flac").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(path("real.flac").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readBack(path("real.flac")).info.frames, 22080);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(AudioWriter, StopFlagEndsTheThreadWithAValidShorterFile) {
  loadEngine(0, 1.0);  // endless: only the stop ends it
  main_AudioWriteFile_name = path("endless.wav");
  main_AudioWriteFile_type = SF_FORMAT_WAV;
  ASSERT_EQ(main_AudioWriteFile_start(), 0);
  EXPECT_NE(main_AudioWriteFile_thread.load(), nullptr);
  // One writer at a time.
  testing::internal::CaptureStderr();
  EXPECT_EQ(main_AudioWriteFile_start(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("You are already writing one"),
            std::string::npos);

  while (BB_CurrentSampleCountLooped.load() < 3 * 44100) main_Sleep(1000);
  BB_WriteStopFlag = 1;
  for (int i = 0; i < 10000 && main_AudioWriteFile_thread.load(); ++i) main_Sleep(1000);
  ASSERT_EQ(main_AudioWriteFile_thread.load(), nullptr) << "the writer did not stop";

  ReadBack file = readBack(path("endless.wav"));
  EXPECT_GE(file.info.frames, 3 * 44100);
  EXPECT_EQ(file.info.frames % main_AudioWriteFile_blockFrames, 0);
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  // An endless export may pass 4 GiB, so it is written as RF64; stopped short of that, it is
  // completed as a RIFF WAV (with the extensible format chunk) that any reader takes whole.
  const std::string bytes = readFile(path("endless.wav"));
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(file.info.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);

  // The handle is free again: a second export can start and finish by itself.
  loadEngine(1, 0.5);
  main_AudioWriteFile_name = path("second.wav");
  ASSERT_EQ(main_AudioWriteFile_start(), 0);
  for (int i = 0; i < 10000 && main_AudioWriteFile_thread.load(); ++i) main_Sleep(1000);
  ASSERT_EQ(main_AudioWriteFile_thread.load(), nullptr);
  EXPECT_EQ(readBack(path("second.wav")).info.frames, 22080);
}

// Waits up to ten seconds for the writer thread to end; true when it did.
bool writerEnds() {
  for (int i = 0; i < 10000 && main_AudioWriteFile_thread.load(); ++i) main_Sleep(1000);
  return main_AudioWriteFile_thread.load() == nullptr;
}

TEST_F(AudioWriter, StopRightAfterTheStartIsNotLostWhileTheFileIsCreated) {
  loadEngine(0, 1.0);  // endless: only the stop ends it
  main_AudioWriteFile_name = path("stopped.wav");
  main_AudioWriteFile_type = SF_FORMAT_WAV;
  ASSERT_EQ(main_AudioWriteFile_start(), 0);
  BB_WriteStopFlag = 1;  // a Ctrl-C while the writer is still creating its file
  const bool ended = writerEnds();
  if (!ended) {  // leave no writer running into the next test
    BB_WriteStopFlag = 1;
    writerEnds();
  }
  ASSERT_TRUE(ended) << "the writer cleared the stop and went on";
  EXPECT_EQ(main_AudioWriteFile_result.load(), 0);
  EXPECT_LT(readBack(path("stopped.wav")).info.frames, 44100);
}

TEST_F(AudioWriter, ThreadReportsWhetherItsFileWasWritten) {
  loadEngine(1, 0.25);
  main_AudioWriteFile_type = SF_FORMAT_WAV;
  main_AudioWriteFile_name = path("no-such-dir/out.wav");
  testing::internal::CaptureStdout();
  ASSERT_EQ(main_AudioWriteFile_start(), 0);
  ASSERT_TRUE(writerEnds());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(main_AudioWriteFile_result.load(), 1);

  // The next writer starts from a clean result.
  main_AudioWriteFile_name = path("out.wav");
  ASSERT_EQ(main_AudioWriteFile_start(), 0);
  ASSERT_TRUE(writerEnds());
  EXPECT_EQ(main_AudioWriteFile_result.load(), 0);
  EXPECT_EQ(readBack(path("out.wav")).info.frames, 11056);
}
