// The WAV header and the stream writer: header bytes, frame counts, the frame where the stream
// ends, stopping endless streams, and streams that refuse data.
#include "../app/ConsoleProcess.h"
#include "EngineFixture.h"

#include <algorithm>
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
      'R', 'I', 'F', 'F', 0xC4, 0xEA, 0x1A, 0x00, 'W', 'A', 'V', 'E',  // RIFF size 1764036
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,                     // PCM, 2 channels
      0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,                  // 44100, 176400
      4, 0, 16, 0, 'd', 'a', 't', 'a', 0xA0, 0xEA, 0x1A, 0x00,        // data size 1764000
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
    if (s.head.size() < 44) s.head.append(data, std::min<size_t>(size, 44 - s.head.size()));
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

TEST_F(WavStreamTest, EndlessStreamHeaderSaysZeroBytes) {
  BB_Loops = 0;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.05, 200, 10, 1, 1}}}});
  Sink sink;
  sink.limit = 44;  // stop as soon as frames arrive
  FILE *file = openSink(sink);
  ASSERT_NE(file, nullptr);
  BB_WriteWAVToStream(file);
  std::fclose(file);
  ASSERT_EQ(sink.head.size(), 44u);
  EXPECT_EQ(le32(sink.head, 4), 36u);
  EXPECT_EQ(le32(sink.head, 40), 0u);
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
