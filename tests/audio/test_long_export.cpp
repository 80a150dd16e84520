// An export longer than a WAV header can describe: more than 4 GiB of data (6 h 45 min),
// written for real into a temporary file when the disk has room for it, and read back whole
// by libsndfile and sox.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/statvfs.h>

#include "../app/ConsoleProcess.h"
#include "../engine/EngineFixture.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

using namespace sonaxis_test;

namespace {

constexpr double kFourGiB = 4294967296.0;

// Runs `command` and returns what it printed on standard output.
std::string commandOutput(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(LongExport, WavPast4GiBIsAnRf64ThatReadersReadWhole) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  struct statvfs disk {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &disk), 0);
  const double freeBytes = static_cast<double>(disk.f_bavail) * disk.f_frsize;
  if (freeBytes < kFourGiB + 4 * 1073741824.0) GTEST_SKIP() << "needs 8 GiB of free disk";

  // 2^30 frames and one second more, in one pass of an audio-file voice: the schedule ends
  // where a real one would, and copying a short loop of frames keeps the render to seconds.
  // The frames are not silence: sox walks silence after the data as empty chunks, for a minute.
  std::vector<int32_t> loop(4410);
  for (size_t i = 0; i < loop.size(); ++i)
    loop[i] = static_cast<int32_t>(static_cast<uint32_t>(i * 7 + 1) << 16 | (i * 13 + 2));
  const double seconds = (1073741824.0 + 44100) / 44100;
  BB_WriteStopFlag = 0;
  BB_Loops = 1;
  BB_VolumeOverall_left = 1.0;
  BB_VolumeOverall_right = 1.0;
  loadVoices({{BB_VOICETYPE_PCM, {{seconds, 0, 0, 1, 1}}}});
  BB_Voice[0].pcm_data = loop.data();
  BB_Voice[0].pcm_count = static_cast<uint32_t>(loop.size());
  const std::string name = (dir / "long.wav").string();
  ASSERT_EQ(exportAudioToFile(name.c_str(), SF_FORMAT_WAV), 0);
  BB_CleanupVoices();
  const uintmax_t size = std::filesystem::file_size(name);

  std::string head(128, '\0');
  std::ifstream(name, std::ios::binary).read(&head[0], static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head.substr(0, 4), "RF64");
  EXPECT_EQ(head.substr(8, 8), "WAVEds64");
  const size_t data = head.find("data");
  ASSERT_NE(data, std::string::npos);
  const sf_count_t frames = static_cast<sf_count_t>((size - data - 8) / 4);
  EXPECT_GT(4.0 * frames, kFourGiB);
  EXPECT_EQ(frames % main_AudioWriteFile_blockFrames, 0);

  SF_INFO info{};
  SNDFILE *file = sf_open(name.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.frames, frames);
  // The last frames lie past the 4 GiB mark: the reader reaches them and nothing after them.
  std::vector<short> tail(2 * 1016);
  EXPECT_EQ(sf_seek(file, frames - 1000, SEEK_SET), frames - 1000);
  EXPECT_EQ(sf_readf_short(file, tail.data(), 1016), 1000);
  sf_close(file);
  tail.resize(2 * 1000);
  EXPECT_NE(tail, std::vector<short>(tail.size(), 0)) << "the render was silent";

  // sox skips to the same frames and reads the same data.
  const std::string raw = (dir / "tail.raw").string();
  ASSERT_EQ(std::system(("sox -V1 '" + name + "' -t raw '" + raw + "' trim " +
                         std::to_string(frames - 1000) + "s")
                            .c_str()),
            0);
  const std::string soxTail = readFile(raw);
  EXPECT_EQ(soxTail.size(), 4000u);
  EXPECT_TRUE(soxTail == std::string(reinterpret_cast<const char *>(tail.data()), 4000))
      << "sox read other frames than libsndfile";
  EXPECT_EQ(commandOutput("sox --i -s '" + name + "'"), std::to_string(frames) + "\n");
}
