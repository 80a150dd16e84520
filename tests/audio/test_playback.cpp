// Sound-card output: the stream's life cycle through the module header, and console playback
// (-p, -i, -a) through the real executable, recorded from the monitor of the test sound
// server's null sink. Cases that need the sound server skip when SONAXIS_TEST_SINK is unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../app/ConsoleProcess.h"
#include "../engine/EngineFixture.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

using namespace sonaxis_test;

namespace {

std::string sinkName() { return std::getenv("SONAXIS_TEST_SINK"); }

// parec on the test sink's monitor, writing raw 16-bit stereo frames at 44100 Hz to a file.
class MonitorRecorder {
 public:
  explicit MonitorRecorder(const std::filesystem::path &file) : file_(file) {
    const std::string device = "--device=" + sinkName() + ".monitor";
    const std::string out = file.string();
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
      execlp("parec", "parec", device.c_str(), "--format=s16le", "--rate=44100", "--channels=2",
             "--raw", "--latency-msec=10", static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~MonitorRecorder() { stop(); }
  // Ends the recording; parec writes what it holds before it exits.
  std::vector<uint32_t> stop() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    return frames(readFile(file_));
  }
  static std::vector<uint32_t> frames(const std::string &bytes, size_t skip = 0) {
    std::vector<uint32_t> out((bytes.size() - std::min(skip, bytes.size())) / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data() + skip, out.size() * 4);
    return out;
  }

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
};

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- The stream through the module header ---------------------------------------------------

// Engine voices for the library cases: one quiet tone that never completes.
void loadEndlessTone() {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{60, 220, 0, 0.1, 0.1}}}});
  BB_Loops = 0;
  BB_Reset();
}

TEST(SoundOutput, CallbackWithoutStreamGivesSilenceAndContinues) {
  ASSERT_EQ(playAudio_SoundStream.load(), nullptr);
  loadEndlessTone();
  std::vector<short> buffer(2 * 4096, 0x5555);
  const uint32_t before = BB_CurrentSampleCount.load();
  EXPECT_EQ(playAudio_SoundCallback(nullptr, buffer.data(), 4096, nullptr, 0, nullptr), paContinue);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](short s) { return s == 0; }));
  EXPECT_EQ(BB_CurrentSampleCount.load(), before);  // the generator was not asked
  BB_CleanupVoices();
}

TEST(SoundOutput, MissingDeviceFailsWithItsNumberAndCleanupForgetsIt) {
  char message[520] = "";
  playAudio_SoundDevice = 99;
  EXPECT_EQ(playAudio_SoundInit(message), 1);
  EXPECT_STREQ(message, "Init Audio System: Invalid device [device 99]");
  EXPECT_EQ(playAudio_SoundStream.load(), nullptr);
  EXPECT_EQ(playAudio_SoundDevice, 99);
  EXPECT_EQ(playAudio_SoundCleanup(), paNoError);
  EXPECT_EQ(playAudio_SoundDevice, playAudio_DefaultDevice);
  EXPECT_EQ(playAudio_SoundStream.load(), nullptr);
}

TEST(SoundOutput, DefaultDeviceRendersWhileRunningAndStandsStillWhenStopped) {
  REQUIRE_SOUND_SERVER();
  loadEndlessTone();
  char message[520] = "";
  ASSERT_EQ(playAudio_SoundDevice, playAudio_DefaultDevice);
  ASSERT_EQ(playAudio_SoundInit(message), 0) << message;
  ASSERT_GE(playAudio_SoundDevice, 0);
  EXPECT_EQ(std::string(message),
            "Init Audio System: Success [device " + std::to_string(playAudio_SoundDevice) + "]");
  PaStream *stream = playAudio_SoundStream.load();
  ASSERT_NE(stream, nullptr);
  EXPECT_GT(playAudio_SoundLatency(), 0.0);

  // Open but not started: the generator is not driven.
  const uint32_t opened = BB_CurrentSampleCount.load();
  pause(0.3);
  EXPECT_EQ(BB_CurrentSampleCount.load(), opened);

  ASSERT_EQ(playAudio_SoundStart(), paNoError);
  EXPECT_TRUE(waitFor([&] { return BB_CurrentSampleCount.load() >= opened + 3 * 4096; }, 10));

  // Paused (stopped, not closed) the position stands still, and it goes on when restarted.
  ASSERT_EQ(Pa_StopStream(stream), paNoError);
  const uint32_t paused = BB_CurrentSampleCount.load();
  pause(0.3);
  EXPECT_EQ(BB_CurrentSampleCount.load(), paused);
  ASSERT_EQ(Pa_StartStream(stream), paNoError);
  EXPECT_TRUE(waitFor([&] { return BB_CurrentSampleCount.load() > paused; }, 10));

  EXPECT_EQ(playAudio_SoundCleanup(), paNoError);
  EXPECT_EQ(playAudio_SoundStream.load(), nullptr);
  EXPECT_EQ(playAudio_SoundDevice, playAudio_DefaultDevice);
  const uint32_t closed = BB_CurrentSampleCount.load();
  pause(0.2);
  EXPECT_EQ(BB_CurrentSampleCount.load(), closed);
  BB_CleanupVoices();
}

// ---- Console playback through the executable ------------------------------------------------

// Index of the first frame that is not silence, or the size when all are silent.
size_t firstSound(const std::vector<uint32_t> &frames) {
  return std::find_if(frames.begin(), frames.end(), [](uint32_t f) { return f != 0; }) -
         frames.begin();
}

TEST(ConsolePlayback, SoundCardReceivesTheWavStreamFrameForFrame) {
  REQUIRE_SOUND_SERVER();
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 2.5);

  ConsoleProcess stream({"-o", "s.sonaxis"}, dir.path());
  ASSERT_TRUE(stream.waitExit(60));
  ASSERT_EQ(stream.exitCode(), 0);
  const std::vector<uint32_t> wav = MonitorRecorder::frames(stream.out(), 44);
  ASSERT_GT(wav.size(), 100000u);

  MonitorRecorder recorder(dir / "recording.raw");
  pause(0.3);
  ConsoleProcess play({"-p", "s.sonaxis"}, dir.path());
  ASSERT_TRUE(play.waitExit(60)) << "-p did not end after the schedule";
  EXPECT_EQ(play.exitCode(), 0) << play.err();
  pause(0.5);
  const std::vector<uint32_t> heard = recorder.stop();

  // The recording starts wherever the monitor began to deliver; find that frame in the stream.
  const size_t start = firstSound(heard);
  ASSERT_LT(start + 64, heard.size()) << "nothing was heard";
  const auto at =
      std::search(wav.begin(), wav.end(), heard.begin() + start, heard.begin() + start + 64);
  ASSERT_NE(at, wav.end()) << "the recording does not come from the schedule's stream";
  const size_t offset = at - wav.begin();
  EXPECT_LT(offset, 44100u) << "more than a second of the start was not heard";

  // From there every frame is the stream's, through the schedule's last frame.
  const size_t overlap = std::min(wav.size() - offset, heard.size() - start);
  EXPECT_EQ(overlap, wav.size() - offset) << "the end of the schedule was not heard";
  for (size_t i = 0; i < overlap; ++i) {
    ASSERT_EQ(heard[start + i], wav[offset + i]) << "frame " << offset + i << " of the stream";
  }
}

TEST(ConsolePlayback, ProgressLineIsRepaintedOnRowTwo) {
  REQUIRE_SOUND_SERVER();
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 2.5);
  ConsoleProcess play({"-p", "-i", "s.sonaxis"}, dir.path());
  ASSERT_TRUE(play.waitExit(60));
  EXPECT_EQ(play.exitCode(), 0);
  const std::string out = play.out(), err = play.err();

  // Standard output holds nothing but repaints: cursor to row 2, the line, erase the rest.
  const std::string toRow2 = "\033[2;1H", erase = "\033[K";
  std::vector<std::string> lines;
  std::string rebuilt;
  for (size_t at = out.find(toRow2); at != std::string::npos; at = out.find(toRow2, at + 1)) {
    const size_t text = at + toRow2.size(), end = out.find(erase, text);
    ASSERT_NE(end, std::string::npos) << out;
    lines.push_back(out.substr(text, end - text));
    rebuilt += toRow2 + lines.back() + erase;
  }
  EXPECT_EQ(rebuilt, out);
  ASSERT_GE(lines.size(), 2u) << out;
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("Progress: 0min ", 0), 0u) << line;
    EXPECT_NE(line.find("(Loop: 1/1)"), std::string::npos) << line;
  }
  EXPECT_NE(lines.front(), lines.back()) << "the line does not follow the playback";
  EXPECT_NE(err.find("\033[2J\033[14;1H"), std::string::npos);
  EXPECT_NE(err.rfind("\033[14;1H"), err.find("\033[14;1H")) << "cursor parked at the end";
}

TEST(ConsolePlayback, InterruptStopsEndlessPlaybackAndExitsZero) {
  REQUIRE_SOUND_SERVER();
  ScratchDir dir;
  writeSchedule(dir / "endless.sonaxis", 0, 2.0);
  MonitorRecorder recorder(dir / "recording.raw");
  ConsoleProcess play({"-p", "-d", "endless.sonaxis"}, dir.path());
  ASSERT_TRUE(
      waitFor([&] { return play.err().find("Writing to sound system") != std::string::npos; }, 30));
  pause(1.0);
  ASSERT_TRUE(play.running()) << "an endless schedule ended by itself";
  play.sendSignal(SIGINT);
  ASSERT_TRUE(play.waitExit(10)) << "Ctrl-C did not end playback";
  EXPECT_EQ(play.exitCode(), 0);
  EXPECT_NE(play.err().find("Stopping PortAudio sound"), std::string::npos) << play.err();
  const std::vector<uint32_t> heard = recorder.stop();
  EXPECT_LT(firstSound(heard), heard.size()) << "nothing was played before the interrupt";
}

// The library's number of the ALSA "pulse" device, which the test server's ALSA configuration
// provides beside "default"; -1 when there is none. `defaultDevice` receives the default's.
int pulseDeviceNumber(int &defaultDevice) {
  defaultDevice = paNoDevice;
  if (Pa_Initialize() != paNoError) return -1;
  defaultDevice = Pa_GetDefaultOutputDevice();
  int found = -1;
  for (int i = 0; i < Pa_GetDeviceCount() && found < 0; ++i) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
    if (info && std::string(info->name) == "pulse" && info->maxOutputChannels >= 2) found = i;
  }
  Pa_Terminate();
  return found;
}

TEST(ConsolePlayback, NamedDeviceIsTheOneOpened) {
  REQUIRE_SOUND_SERVER();
  int defaultDevice = paNoDevice;
  const int device = pulseDeviceNumber(defaultDevice);
  if (device < 0) GTEST_SKIP() << "no ALSA device named pulse";
  ASSERT_NE(device, defaultDevice) << "the named device must differ from the default";
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 1.0);
  MonitorRecorder recorder(dir / "recording.raw");
  ConsoleProcess play({"-p", "-d", "-a", std::to_string(device), "s.sonaxis"}, dir.path());
  ASSERT_TRUE(play.waitExit(60));
  EXPECT_EQ(play.exitCode(), 0);
  EXPECT_NE(play.err().find("Init Audio System: Success [device " + std::to_string(device) + "]\n"),
            std::string::npos)
      << play.err();
  pause(0.3);
  const std::vector<uint32_t> heard = recorder.stop();
  EXPECT_LT(firstSound(heard), heard.size()) << "nothing was heard";
}

// Needs no sound server: device 99 exists nowhere.
TEST(ConsolePlayback, MissingDeviceIsReportedAndExitsZero) {
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 1.0);
  ConsoleProcess play({"-p", "-a", "99", "-d", "s.sonaxis"}, dir.path());
  ASSERT_TRUE(play.waitExit(30));
  EXPECT_EQ(play.exitCode(), 0);
  const std::string err = play.err();
  EXPECT_NE(err.find("#Error# Init Audio System: Invalid device [device 99]\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find(": Couldn't intialize the sound system, exiting\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Writing to sound system"), std::string::npos);
}

}  // namespace
