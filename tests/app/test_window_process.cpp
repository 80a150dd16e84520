// The program's two modes as started from a shell: console actions need no display and no UI
// description and never build the window; window mode without a display, or without a UI
// description, says so in one line and exits 1; the UI file is found beside the program from
// any working directory; quitting while playing ends cleanly.
#include <cstdlib>

#include "../app/ConsoleProcess.h"

namespace {

using namespace sonaxis_test;

// Sets or removes an environment variable for the processes started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(ConsoleMode, RendersWithoutADisplayAndNeverLooksForTheUiFile) {
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 0.5);
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ConsoleProcess stream({"-o", "-d", "s.sonaxis"}, dir.path());
  ASSERT_TRUE(stream.waitExit(30));
  EXPECT_EQ(stream.exitCode(), 0) << stream.err();
  const std::string out = stream.out();
  ASSERT_GE(out.size(), 44u);
  EXPECT_EQ(out.substr(0, 4), "RIFF");
  EXPECT_GE(out.size(), 44u + 22050u * 4u);  // half a second of frames
  EXPECT_EQ(stream.err().find("glade"), std::string::npos) << stream.err();
  EXPECT_EQ(stream.err().find("display"), std::string::npos) << stream.err();
}

TEST(WindowMode, WithoutADisplayOneLineAndExitStatusOne) {
  ScratchDir dir;
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ConsoleProcess window({}, dir.path());
  ASSERT_TRUE(window.waitExit(30));
  EXPECT_EQ(window.exitCode(), 1);
  const std::string err = window.err();
  EXPECT_NE(err.find("cannot open the display"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(WindowMode, WithoutAUiDescriptionTheErrorLineAndExitStatusOne) {
  // A copy of the program alone in a directory finds no UI description anywhere (unless one
  // is installed system-wide, where the program rightly looks first).
  if (std::filesystem::exists("/usr/local/share/sonaxis2/sonaxis2.glade") ||
      std::filesystem::exists("/usr/share/sonaxis2/sonaxis2.glade"))
    GTEST_SKIP() << "a UI description is installed on this machine";
  ScratchDir dir;
  std::filesystem::copy_file(executablePath(), dir / "sonaxis2");
  const std::string program = (dir / "sonaxis2").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readFile(dir / "err").find("#Error# Couldn't find glade file"), std::string::npos)
      << readFile(dir / "err");
}

// PortAudio's device scan on a machine whose ALSA has no sound server behind it makes ALSA
// (and JACK) print many lines; the user sees them only with -d, the program's own lines always.
TEST(SoundLibrary, DeviceScanChatterOnlyWithDebugLines) {
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 0.2);
  ScopedEnv plainAlsa("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf");
  ScopedEnv noPulse("PULSE_SERVER", "unix:/nonexistent");
  ConsoleProcess quiet({"-p", "s.sonaxis"}, dir.path(), false, "quiet");
  ConsoleProcess debug({"-p", "-d", "s.sonaxis"}, dir.path(), false, "debug");
  ASSERT_TRUE(quiet.waitExit(30));
  ASSERT_TRUE(debug.waitExit(30));
  EXPECT_EQ(quiet.exitCode(), 0);
  const std::string q = quiet.err(), d = debug.err();
  ASSERT_NE(d.find("ALSA lib"), std::string::npos) << "this machine's ALSA is quiet anyway:\n" << d;
  EXPECT_EQ(q.find("ALSA lib"), std::string::npos) << q;
  EXPECT_EQ(q.find("jack"), std::string::npos) << q;
  EXPECT_EQ(q.find("JACK"), std::string::npos) << q;
  // Whatever the program itself says stays: every line of the quiet run is one of its own.
  for (size_t at = 0; at < q.size();) {
    const size_t end = q.find('\n', at);
    const std::string line = q.substr(at, end - at);
    EXPECT_TRUE(line.find("#Error#") != std::string::npos) << line;
    at = end == std::string::npos ? q.size() : end + 1;
  }
}

// Runs a shell command; true when it exits 0.
bool Shell(const std::string &command) { return std::system(command.c_str()) == 0; }

// Whether the test sink has a stream that is playing (not corked).
bool SinkPlays() { return Shell("pactl list sink-inputs 2>/dev/null | grep -q 'Corked: no'"); }

TEST(WindowMode, FindsItsUiFileFromAnyWorkingDirectoryAndQuitsWhilePlaying) {
  REQUIRE_SOUND_SERVER();
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 0, 5);
  ConsoleProcess window({"s.sonaxis"}, dir.path());
  // The scratch directory holds no UI description: the one beside the program is found.
  const std::string id = "xdotool search --sync --onlyvisible --pid " +
                         std::to_string(window.pid()) + " --name '^Sonaxis2$'";
  ASSERT_TRUE(Shell("timeout 20 " + id + " >/dev/null")) << window.err();
  ASSERT_TRUE(Shell(id + " windowfocus --sync key alt+p")) << "Play by its mnemonic";
  ASSERT_TRUE(waitFor(SinkPlays, 10)) << "nothing plays";
  ASSERT_TRUE(Shell(id + " windowfocus --sync key ctrl+q"));
  ASSERT_TRUE(window.waitExit(10)) << "the window did not quit while playing";
  EXPECT_EQ(window.exitCode(), 0) << window.err();
  EXPECT_FALSE(SinkPlays());
}

}  // namespace

namespace {

// Ctrl-C in the terminal, kill's default and a closed terminal end the window as Quit does,
// through the one shutdown, with status 0.
TEST(WindowMode, AnInterruptClosesTheWindowAndExitsZero) {
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 0, 5);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ConsoleProcess window({"s.sonaxis"}, dir.path());
    const std::string id = "xdotool search --sync --onlyvisible --pid " +
                           std::to_string(window.pid()) + " --name '^Sonaxis2$'";
    ASSERT_TRUE(Shell("timeout 20 " + id + " >/dev/null")) << window.err();
    window.sendSignal(signal);
    ASSERT_TRUE(window.waitExit(10)) << "signal " << signal << " left the window open";
    EXPECT_EQ(window.exitCode(), 0) << "signal " << signal << "\n" << window.err();
  }
}

}  // namespace
