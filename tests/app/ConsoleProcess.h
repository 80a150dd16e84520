// Test helpers that the modules' tests share: the real sonaxis2 executable run in a scratch
// directory, with its standard output and error captured in files (a test may interrupt it or
// wait for it); whole files and WAV header fields; and the skip for tests that need the test
// sound server when none runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Skips the calling test unless the test sound server runs: scripts/test.sh starts one and
// names its null sink in SONAXIS_TEST_SINK.
#define REQUIRE_SOUND_SERVER()                                                      \
  do {                                                                              \
    if (std::getenv("SONAXIS_TEST_SINK") == nullptr)                                \
      GTEST_SKIP() << "SONAXIS_TEST_SINK is not set: no sound server for playback"; \
  } while (0)

namespace sonaxis_test {

inline std::string executablePath() { return SONAXIS_BINARY_DIR "/src/app/sonaxis2"; }

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The unsigned 32-bit little-endian number at byte `at` (a size field of a WAV header).
inline uint32_t le32(const std::string &bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonaxis-test.XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path_ = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The signals that ask the program to end; a test may start it with some of them ignored.
inline const std::vector<int> &interruptSignals() {
  static const std::vector<int> numbers{SIGINT, SIGTERM, SIGHUP};
  return numbers;
}

class ConsoleProcess {
 public:
  // Starts sonaxis2 with `args` in `dir`; with ignoreInterrupt the process starts with SIGINT
  // ignored, as a background job of a shell would. The captured streams go to the files
  // `capture`.stdout and `capture`.stderr in `dir`.
  ConsoleProcess(const std::vector<std::string> &args, const std::filesystem::path &dir,
                 bool ignoreInterrupt = false, const std::string &capture = "run")
      : ConsoleProcess(args, dir, ignoreInterrupt ? std::vector<int>{SIGINT} : std::vector<int>{},
                       capture) {}
  // The same, started with each of `ignored` (of interruptSignals()) ignored and the others at
  // their default action.
  ConsoleProcess(const std::vector<std::string> &args, const std::filesystem::path &dir,
                 const std::vector<int> &ignored, const std::string &capture = "run")
      : outPath_(dir / (capture + ".stdout")), errPath_(dir / (capture + ".stderr")) {
    std::vector<std::string> argv{executablePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (auto &arg : argv) cargv.push_back(arg.data());
    cargv.push_back(nullptr);
    std::string dirText = dir.string(), outText = outPath_.string(), errText = errPath_.string();
    std::vector<std::pair<int, bool>> dispositions;
    for (int number : interruptSignals())
      dispositions.emplace_back(number,
                                std::find(ignored.begin(), ignored.end(), number) != ignored.end());
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      int out = open(outText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || chdir(dirText.c_str()) != 0) _exit(127);
      dup2(out, 1);
      dup2(err, 2);
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      for (const auto &[number, ignore] : dispositions)
        ::signal(number, ignore ? SIG_IGN : SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
  }
  ~ConsoleProcess() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  ConsoleProcess(const ConsoleProcess &) = delete;
  ConsoleProcess &operator=(const ConsoleProcess &) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running() {
    if (done_ || pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return !done_;
  }
  // Waits up to `seconds` for the process to end; true when it has.
  bool waitExit(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done_;
  }
  void sendSignal(int number) {
    if (running()) kill(pid_, number);
  }
  // The exit status, or -1 when the process did not exit normally (killed by a signal).
  int exitCode() const { return done_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  std::string out() const { return readFile(outPath_); }
  std::string err() const { return readFile(errPath_); }

 private:
  std::filesystem::path outPath_, errPath_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

// One voice of a test schedule, with a single entry. For an audio-file voice (type 2) the
// description is the audio file's path.
struct ScheduleVoice {
  int type;  // 0 binaural, 1 noise, 2 audio file
  std::string description;
  double seconds, left, right, beat, base;
};

// A schedule file of these voices, played `loops` times (0 never ends).
inline void writeScheduleFile(const std::filesystem::path &path,
                              const std::vector<ScheduleVoice> &voices, int loops = 1) {
  std::ostringstream text;
  text << "<schedule>\n<sonaxisfile_version>1.20070707</sonaxisfile_version>\n"
       << "<title>test</title>\n<voicecount>" << voices.size() << "</voicecount>\n"
       << "<totalentrycount>" << voices.size() << "</totalentrycount>\n"
       << "<loops>" << loops << "</loops>\n"
       << "<overallvolume_left>1</overallvolume_left>\n"
       << "<overallvolume_right>1</overallvolume_right>\n<stereoswap>0</stereoswap>\n";
  for (size_t v = 0; v < voices.size(); ++v) {
    const ScheduleVoice &voice = voices[v];
    text << "<voice>\n<description>" << voice.description << "</description>\n<id>" << v
         << "</id>\n<type>" << voice.type << "</type>\n<voice_state>1</voice_state>\n"
         << "<voice_hide>0</voice_hide>\n<voice_mute>0</voice_mute>\n"
         << "<entrycount>1</entrycount>\n<entries>\n<entry parent=\"" << v << "\" duration=\""
         << voice.seconds << "\" volume_left=\"" << voice.left << "\" volume_right=\""
         << voice.right << "\" beatfreq=\"" << voice.beat << "\" basefreq=\"" << voice.base
         << "\" state=\"1\"/>\n</entries>\n</voice>\n";
  }
  text << "</schedule>";
  writeFile(path, text.str());
}

// A schedule file with one binaural voice (one entry: 200 Hz base, 10 Hz beat) and one noise
// voice; `loops` 0 never ends.
inline void writeSchedule(const std::filesystem::path &path, int loops, double seconds) {
  writeScheduleFile(path, {{0, "v", seconds, 0.5, 0.5, 10, 200}, {1, "v", seconds, 0.5, 0.2, 0, 0}},
                    loops);
}

// Waits until `predicate` holds, up to `seconds`; true when it did.
template <typename Predicate>
bool waitFor(Predicate predicate, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace sonaxis_test
