// The WAV header and the stream writer: header bytes, frame counts, the frame where the stream
// ends, stopping endless streams, streams that refuse data, and readers of endless streams.
#include "../app/ConsoleProcess.h"
#include "EngineFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using sonaxis_test::le32;
using WavStreamTest = EngineTest;

std::string header(const std::string &stream) { return stream.substr(0, 44); }

const VoiceSetup kTenSeconds{BB_VOICETYPE_BINAURALBEAT, {{10, 200, 10, 1, 1}}};

TEST_F(WavStreamTest, HeaderBytesForTenSecondsOfOneLoop) {
  loadVoices({kTenSeconds});
  MemoryStream out;
  ASSERT_EQ(BB_WriteWAVToStream(out.file()), 1);
  const unsigned char expected[44] = {
      'R',  'I',  'F',  'F',  0xC4, 0xEA, 0x1A, 0x00, 'W',  'A',  'V',  'E',   // RIFF size 1764036
      'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,    0,    2,    0,     // PCM, 2 channels
      0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,                          // 44100, 176400
      4,    0,    16,   0,    'd',  'a',  't',  'a',  0xA0, 0xEA, 0x1A, 0x00,  // data size 1764000
  };
  EXPECT_EQ(header(out.contents()), std::string(reinterpret_cast<const char *>(expected), 44));
}

TEST_F(WavStreamTest, TenSecondsOfOneLoopAre441009Frames) {
  loadVoices({kTenSeconds});
  MemoryStream out;
  BB_WriteWAVToStream(out.file());
  EXPECT_EQ(out.contents().size(), 44u + 4u * 441009);
  EXPECT_EQ(BB_FileByteCount.load(), 4u * 441009);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 441008u);
  EXPECT_NE(BB_InfoFlag.load() & BB_COMPLETED, 0);
}

TEST_F(WavStreamTest, HeaderCarriesTheExpectedSizeOfAllLoops) {
  const struct {
    int loops;
    double seconds;
    uint32_t dataBytes;
  } cases[] = {{2, 0.75, 264600}, {3, 1.0 / 3, 176400}, {1, 0.5, 88200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.loops);
    BB_Loops = c.loops;
    loadVoices({{BB_VOICETYPE_PINKNOISE, {{c.seconds, 0, 0, 0.5, 0.5}}}});
    MemoryStream out;
    BB_WriteWAVToStream(out.file());
    const std::string stream = out.contents();
    EXPECT_EQ(le32(stream, 40), c.dataBytes);
    EXPECT_EQ(le32(stream, 4), c.dataBytes + 36);
  }
}

// The stream equals rendering one frame at a time and stopping after the frame in which the
// last pass completed.
TEST_F(WavStreamTest, StreamEqualsFrameByFrameRendering) {
  const std::vector<VoiceSetup> schedule = {
      {BB_VOICETYPE_BINAURALBEAT, {{0.3, 150, 8, 0.6, 0.4}, {0.4537, 90, 3, 0.2, 0.9}}},
      {BB_VOICETYPE_PINKNOISE, {{0.2, 0, 0, 0.3, 0.1}, {0.1, 0, 0, 0.05, 0.5}}},
      {BB_VOICETYPE_PINKNOISE, {{0.75, 0, 0, 0.4, 0.4}}},
  };
  BB_Loops = 3;
  BB_mcgn = 3677;
  BB_srgn = 127;
  loadVoices(schedule);
  alignToUpdate();
  BB_Reset();
  std::string reference;
  int16_t frame[2];
  do {
    BB_MainLoop(frame, 4);
    reference.append(reinterpret_cast<const char *>(frame), 4);
  } while (!(BB_InfoFlag.load() & BB_COMPLETED));

  BB_mcgn = 3677;
  BB_srgn = 127;
  loadVoices(schedule);
  alignToUpdate();
  MemoryStream out;
  BB_WriteWAVToStream(out.file());
  const std::string stream = out.contents();
  ASSERT_EQ(stream.size(), 44 + reference.size());
  EXPECT_TRUE(stream.compare(44, std::string::npos, reference) == 0);
  EXPECT_EQ(BB_FileByteCount.load(), reference.size());
}

// A FILE whose writes are counted; it asks the writer to stop, or refuses data, after a limit.
struct Sink {
  std::string head;  // the first bytes, for the header
  size_t keep = 44;  // how many bytes `head` collects
  size_t written = 0;
  size_t limit = 0;
  bool refuse = false;  // past the limit: fail the write instead of asking to stop
};

FILE *openSink(Sink &sink) {
  cookie_io_functions_t io{};
  io.write = [](void *cookie, const char *data, size_t size) -> ssize_t {
    Sink &s = *static_cast<Sink *>(cookie);
    if (s.written >= s.limit) {
      if (s.refuse) return 0;
      BB_WriteStopFlag = 1;
    }
    if (s.head.size() < s.keep) s.head.append(data, std::min<size_t>(size, s.keep - s.head.size()));
    s.written += size;
    return static_cast<ssize_t>(size);
  };
  FILE *file = fopencookie(&sink, "w", io);
  if (file) setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

TEST_F(WavStreamTest, EndlessStreamHasNoSizeAndEndsOnlyWhenStopped) {
  BB_Loops = 0;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.05, 200, 10, 1, 1}}}});
  Sink sink;
  sink.limit = 4 * 441000;  // many passes of the schedule
  FILE *file = openSink(sink);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(BB_WriteWAVToStream(file), 1);
  std::fclose(file);
  EXPECT_GT(sink.written, sink.limit);
  EXPECT_EQ((sink.written - 44) % 4, 0u);
  EXPECT_EQ(BB_FileByteCount.load(), sink.written - 44);
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_LT(BB_LoopCount.load(), -10);
}

// Header sizes from the schedule alone: the stream is stopped before its first frame.
TEST_F(WavStreamTest, HeaderSizesAreExactUpTo4GiBAndUntilTheEndBeyond) {
  constexpr uint32_t kUntilEnd = 0xFFFFFFFFu;
  // Seconds of one loop that give exactly `bytes` of data (the size is truncated).
  const auto secondsFor = [](double bytes) { return (bytes + 0.5) / 176400; };
  const struct {
    const char *name;
    int loops;
    double seconds;  // of one loop; 0 loads no voices
    uint32_t riffBytes;
    uint32_t dataBytes;
  } cases[] = {
      {"ten seconds", 1, 10, 1764036, 1764000},
      {"last whole frame that fits", 1, secondsFor(0xFFFFFFD8), 0xFFFFFFFC, 0xFFFFFFD8},
      {"RIFF size exactly 2^32 - 1", 1, secondsFor(0xFFFFFFDB), 0xFFFFFFFF, 0xFFFFFFDB},
      {"one byte over", 1, secondsFor(0xFFFFFFDC), kUntilEnd, kUntilEnd},
      {"exactly 4 GiB of data", 1, secondsFor(4294967296.0), kUntilEnd, kUntilEnd},
      {"six loops of 73.5 minutes", 6, 4410, kUntilEnd, kUntilEnd},
      {"two loops just over", 2, secondsFor(0x7FFFFFEE), kUntilEnd, kUntilEnd},
      {"endless", 0, 10, kUntilEnd, kUntilEnd},
      {"no voices, never ends a pass", 1, 0, kUntilEnd, kUntilEnd},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BB_Loops = c.loops;
    if (c.seconds > 0) {
      loadVoices({{BB_VOICETYPE_PINKNOISE, {{c.seconds, 0, 0, 0.5, 0.5}}}});
    } else {
      BB_InitVoices(0);
      BB_TotalDuration = 0.0;
    }
    BB_WriteStopFlag = 1;
    MemoryStream out;
    BB_WriteWAVToStream(out.file());
    const std::string stream = out.contents();
    ASSERT_EQ(stream.size(), 44u);
    EXPECT_EQ(le32(stream, 4), c.riffBytes);
    EXPECT_EQ(le32(stream, 40), c.dataBytes);
  }
}

// What `sonaxis2 -o endless.sonaxis | sox -t wav - ...` sees: an endless stream that readers
// must take as going on until its end, here the point where the writer was stopped.
TEST_F(WavStreamTest, ReadersTakeAnEndlessStreamToItsEnd) {
  BB_Loops = 0;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.05, 200, 10, 1, 1}}}});
  Sink sink;
  sink.limit = 44 + 4 * 20000;
  sink.keep = SIZE_MAX;
  FILE *file = openSink(sink);
  ASSERT_NE(file, nullptr);
  BB_WriteWAVToStream(file);
  std::fclose(file);
  const std::string &stream = sink.head;
  ASSERT_GT(stream.size(), sink.limit);
  const std::string frames = stream.substr(44);
  const sf_count_t frameCount = static_cast<sf_count_t>(frames.size() / 4);

  sonaxis_test::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string wav = (dir / "endless.wav").string();
  sonaxis_test::writeFile(wav, stream);
  SF_INFO info{};
  SNDFILE *sndfile = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(sndfile, nullptr) << sf_strerror(nullptr);
  std::string read(frames.size() + 64, '\0');
  const sf_count_t readCount =
      sf_readf_short(sndfile, reinterpret_cast<short *>(&read[0]), frameCount + 16);
  sf_close(sndfile);
  EXPECT_EQ(info.frames, frameCount);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  ASSERT_EQ(readCount, frameCount);
  EXPECT_TRUE(read.compare(0, frames.size(), frames) == 0) << "libsndfile read other frames";

  // sox from a pipe, as behind -o: it cannot look at the stream's length.
  const std::string raw = (dir / "endless.raw").string();
  FILE *sox = popen(("sox -V1 -t wav - -t raw '" + raw + "'").c_str(), "w");
  ASSERT_NE(sox, nullptr);
  std::fwrite(stream.data(), 1, stream.size(), sox);
  ASSERT_EQ(pclose(sox), 0) << "sox failed";
  EXPECT_EQ(sonaxis_test::readFile(raw).size(), frames.size());
  EXPECT_TRUE(sonaxis_test::readFile(raw) == frames) << "sox read other frames";
}

TEST_F(WavStreamTest, StreamThatRefusesDataEndsTheWriter) {
  BB_Loops = 0;  // without the check this would never end
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 200, 10, 1, 1}}}});
  Sink sink;
  sink.limit = 44 + 4 * 10000;
  sink.refuse = true;
  FILE *file = openSink(sink);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(BB_WriteWAVToStream(file), 0);
  std::fclose(file);
  EXPECT_EQ(BB_WriteStopFlag.load(), 0);
}

TEST_F(WavStreamTest, StopRequestedBeforehandLeavesOnlyTheHeader) {
  // A Ctrl-C while the stream is being set up must still end an endless stream.
  BB_Loops = 0;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.1, 200, 10, 1, 1}}}});
  BB_WriteStopFlag = 1;
  MemoryStream out;
  EXPECT_EQ(BB_WriteWAVToStream(out.file()), 1);
  EXPECT_EQ(out.contents().size(), 44u);
  EXPECT_EQ(BB_WriteStopFlag.load(), 1);
  EXPECT_EQ(BB_FileByteCount.load(), 0u);
}

}  // namespace
