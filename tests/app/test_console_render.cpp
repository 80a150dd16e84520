// Console rendering through the real executable: -w writes a WAV file through the audio
// writer, -o streams WAV on standard output, -i paints the progress line, and Ctrl-C ends a
// render with a complete, valid file and exit status 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <sndfile.h>

#include "ConsoleProcess.h"

using namespace sonaxis_test;

namespace {

// What a later reader needs of a closed WAV file: RIFF and data sizes that match the file,
// and libsndfile reading it as 16-bit stereo PCM at 44100 Hz in the major format `major`.
// Returns the frame count.
int64_t expectCompleteWav(const std::filesystem::path &path, int major) {
  std::string bytes = readFile(path);
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return -1;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8) << "RIFF size not completed at close";
  size_t data = bytes.find("data", 12);
  EXPECT_NE(data, std::string::npos);
  if (data == std::string::npos) return -1;
  EXPECT_EQ(le32(bytes, data + 4), bytes.size() - data - 8) << "data size not completed";

  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return -1;
  sf_close(file);
  EXPECT_EQ(info.format, major | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  return info.frames;
}

std::vector<short> readFrames(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

uintmax_t sizeOf(const std::filesystem::path &path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// A schedule that never ends, so only an interrupt stops the render.
std::string endlessSchedule(const ScratchDir &dir) {
  writeSchedule(dir / "endless.sonaxis", 0, 2.0);
  return "endless.sonaxis";
}

}  // namespace

TEST(ConsoleInterrupt, DuringWriteClosesAValidFileAndExitsZero) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return sizeOf(dir / "out.wav") > 200000; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10)) << "did not end after Ctrl-C";
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.out(), "");
  EXPECT_EQ(process.err(), "Writing WAV data to file out.wav... \n");
  // An endless render may pass 4 GiB: it is written as RF64 and, stopped short of that,
  // completed as a WAV with the extensible format chunk.
  int64_t frames = expectCompleteWav(dir / "out.wav", SF_FORMAT_WAVEX);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(frames % 16, 0) << "the writer stops after whole 16-frame blocks";
}

TEST(ConsoleInterrupt, DuringStreamEndsTheStreamAndExitsZero) {
  ScratchDir dir;
  ConsoleProcess process({"-o", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return sizeOf(dir / "run.stdout") > 200000; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10)) << "did not end after Ctrl-C";
  EXPECT_EQ(process.exitCode(), 0);
  std::string stream = process.out();
  ASSERT_GE(stream.size(), 44u);
  EXPECT_EQ(stream.substr(0, 4), "RIFF");
  EXPECT_EQ(stream.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(stream.substr(36, 4), "data");
  EXPECT_EQ((stream.size() - 44) % 4, 0u) << "whole frames only";
  EXPECT_EQ(process.err().find("RIFF"), std::string::npos);
}

TEST(ConsoleInterrupt, ProcessStartedIgnoringInterruptsKeepsIgnoringThem) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "out.wav", endlessSchedule(dir)}, dir.path(), true);
  ASSERT_TRUE(waitFor([&] { return sizeOf(dir / "out.wav") > 100000; }, 30));
  process.sendSignal(SIGINT);
  uintmax_t sizeAtInterrupt = sizeOf(dir / "out.wav");
  EXPECT_FALSE(process.waitExit(1.5)) << "an ignored Ctrl-C ended the process";
  EXPECT_GT(sizeOf(dir / "out.wav"), sizeAtInterrupt) << "rendering stopped";
  process.sendSignal(SIGTERM);
  EXPECT_TRUE(process.waitExit(10));
}

TEST(ConsoleWrite, ProgressOptionPaintsTheTerminal) {
  ScratchDir dir;
  ConsoleProcess process({"-iw", "out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return process.out().find("\033[K") != std::string::npos; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10));
  EXPECT_EQ(process.exitCode(), 0);
  // Screen cleared and cursor parked on row 14 around the message, on standard error; the
  // progress line repainted in place on row 2, on standard output.
  EXPECT_EQ(process.err(), "\033[2J\033[14;1HWriting WAV data to file out.wav... \n\033[14;1H");
  std::string out = process.out();
  EXPECT_EQ(out.rfind("\033[2;1HProgress: ", 0), 0u) << out;
  EXPECT_NE(out.find("(Loop: "), std::string::npos) << out;
  EXPECT_EQ(out.find('\n'), std::string::npos) << "no newline: the line is repainted in place";
}

TEST(ConsoleWrite, LaterWriteOptionReplacesEarlierOne) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "a.wav", "-w", "b.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return sizeOf(dir / "b.wav") > 100000; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.wav"));
  EXPECT_GT(expectCompleteWav(dir / "b.wav", SF_FORMAT_WAVEX), 0);
}

TEST(ConsoleWrite, FileThatCannotBeCreatedEndsTheActionPromptlyWithStatusOne) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "missing-dir/out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(process.waitExit(10)) << "kept waiting for a writer that had given up";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(process.out(), "Unexpected Error : Not able to write that format, sorry.\n");
  EXPECT_NE(process.err().find("#Error#"), std::string::npos) << process.err();
}

TEST(ConsoleWrite, FileThatCannotBeWrittenEndsWithStatusOne) {
  // A full disk: /dev/full opens, and every write to it fails.
  ScratchDir dir;
  ConsoleProcess process({"-w", "/dev/full", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(process.waitExit(10)) << "an endless render into a full disk did not give up";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_NE(process.err().find("#Error#"), std::string::npos) << process.err();
}

TEST(ConsoleWrite, FileHoldsTheStreamsFramesUpToAWholeBlock) {
  ScratchDir dir;
  writeSchedule(dir / "short.sonaxis", 2, 1.5);
  // -w wins over -p, and -o over -p; -i does nothing to the stream.
  ConsoleProcess writer({"-w", "out.wav", "-p", "short.sonaxis"}, dir.path(), false, "writer");
  ConsoleProcess streamer({"short.sonaxis", "-o", "-p", "-i"}, dir.path(), false, "streamer");
  ASSERT_TRUE(writer.waitExit(60));
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(writer.exitCode(), 0);
  EXPECT_EQ(streamer.exitCode(), 0);
  EXPECT_EQ(streamer.err(), "");
  EXPECT_EQ(writer.out(), "");

  // Two passes of 1.5 s: the stream ends with the frame in which the last pass ended, the
  // file with the 16-frame block that holds that frame.
  std::string stream = streamer.out();
  ASSERT_GT(stream.size(), 44u);
  ASSERT_EQ((stream.size() - 44) % 4, 0u);
  size_t streamFrames = (stream.size() - 44) / 4;
  EXPECT_EQ(le32(stream, 40), 2u * 66150u * 4u) << "the header carries the expected size";
  EXPECT_EQ(streamFrames, 132321u);
  int64_t fileFrames = expectCompleteWav(dir / "out.wav", SF_FORMAT_WAV);
  EXPECT_EQ(fileFrames, static_cast<int64_t>((streamFrames + 15) / 16 * 16));
  // A short render is the plain WAV: the stream's format chunk, the data from byte 44 on.
  EXPECT_EQ(readFile(dir / "out.wav").substr(8, 32), stream.substr(8, 32));
  EXPECT_EQ(sizeOf(dir / "out.wav"), 44 + 4 * static_cast<uintmax_t>(fileFrames));

  std::vector<short> file = readFrames(dir / "out.wav");
  ASSERT_GE(file.size(), streamFrames * 2);
  EXPECT_EQ(std::memcmp(file.data(), stream.data() + 44, streamFrames * 4), 0)
      << "the file's frames differ from the stream's";
  bool audible = false;
  for (size_t i = 0; i < streamFrames * 2 && !audible; ++i) audible = file[i] != 0;
  EXPECT_TRUE(audible) << "the schedule rendered silence";
}

TEST(ConsoleStream, LastScheduleFileNamedIsTheOneRendered) {
  ScratchDir dir;
  writeSchedule(dir / "long.sonaxis", 2, 1.5);
  writeSchedule(dir / "short.sonaxis", 1, 0.5);
  ConsoleProcess streamer({"long.sonaxis", "-o", "short.sonaxis"}, dir.path());
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(streamer.exitCode(), 0);
  // One pass of 22050 frames ends at the update on frame 22064, which is streamed too.
  EXPECT_EQ(streamer.out().size(), 44u + 4u * 22065u);
}

TEST(ConsoleStream, MissingScheduleFileFallsBackToTheDefaultOne) {
  ScratchDir dir;
  writeSchedule(dir / "schedule.sonaxis", 1, 0.5);
  ConsoleProcess streamer({"-o", "no-such.sonaxis"}, dir.path());
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(streamer.exitCode(), 0);
  EXPECT_EQ(streamer.out().size(), 44u + 4u * 22065u);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such.sonaxis"));
}
