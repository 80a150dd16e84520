// Which schedule file the program loads at start-up, when it creates the default one, and
// what -s writes: all through the real executable in a fresh working directory, with the -o
// stream as the witness of what was loaded.
#include "FilesFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace files_test;
using sonaxis_test::le32;

namespace {

const char *const kProgram = SONAXIS_BINARY_DIR "/src/app/sonaxis2";
constexpr size_t kHeaderBytes = 44;

struct ProgramRun {
  std::string out;  // standard output, at most the requested number of bytes
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs the program in `dir` (or in `cwd` when given; standard error still goes to `dir`) and
// reads at most `limit` bytes of its standard output; then the pipe is closed, which ends a
// program that would go on writing.
ProgramRun runProgram(const TempDir &dir, const std::vector<std::string> &args,
                      size_t limit = size_t(1) << 30, const std::string &cwd = "") {
  ProgramRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  const std::string errPath = dir.file(".stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.empty() ? dir.path().c_str() : cwd.c_str()) != 0) _exit(126);
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFd, 2);
    std::vector<char *> argv{const_cast<char *>(kProgram)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(kProgram, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[65536];
  while (run.out.size() < limit && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = read(pipeFds[0], buffer, std::min(sizeof buffer, limit - run.out.size()));
    if (n <= 0) break;
    run.out.append(buffer, size_t(n));
  }
  close(pipeFds[0]);
  int status = 0;
  for (int i = 0; i < 2000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (i == 1000) kill(pid, SIGKILL);  // still running ten seconds after its output closed
    usleep(10000);
    status = -1;
  }
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = readFile(errPath);
  unlink(errPath.c_str());
  return run;
}

int16_t sampleAt(const std::string &stream, size_t frame, int channel) {
  const size_t at = kHeaderBytes + frame * 4 + size_t(channel) * 2;
  return int16_t(uint16_t(uint8_t(stream[at])) | uint16_t(uint8_t(stream[at + 1])) << 8);
}

// A schedule of one tone voice: `seconds` long, 441 Hz base (a period of 100 frames), no beat.
std::string toneSchedule(double seconds, int loops = 1) {
  char entry[200];
  snprintf(entry, sizeof entry,
           "<entry parent=\"0\" duration=\"%g\" volume_left=\"1\" volume_right=\"0.5\" "
           "beatfreq=\"0\" basefreq=\"441\" state=\"0\"/>\n",
           seconds);
  return "<schedule>\n<sonaxisfile_version>1.20070707</sonaxisfile_version>\n"
         "<voicecount>1</voicecount>\n<totalentrycount>1</totalentrycount>\n<loops>" +
         std::to_string(loops) +
         "</loops>\n<voice>\n<description>tone</description>\n<type>0</type>\n<entries>\n" + entry +
         "</entries>\n</voice>\n</schedule>\n";
}

// The first `frames` frames this process renders for a schedule file, seeded as the program
// seeds itself. Whole 16-frame blocks only: the engine keeps its place in the block between
// calls, and a whole number of blocks leaves it where the next render expects it.
std::string renderPrefixInProcess(const std::string &path, size_t frames) {
  frames -= frames % 16;
  resetState();
  EXPECT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  BB_SeedRand(3676, 2676862);
  BB_Reset();
  std::string out(frames * 4, '\0');
  BB_MainLoop(&out[0], int(out.size()));
  resetState();
  return out;
}

// Streams are compared by their first difference: printing megabytes of PCM helps nobody.
::testing::AssertionResult sameBytes(const std::string &a, const std::string &b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size() << ", first difference at byte " << at
         << " (" << int(uint8_t(a[at])) << " against " << int(uint8_t(b[at])) << ")";
}

// The engine notices the end of a pass at its next 16-frame parameter update, so a stream
// holds up to one block more than the schedule's length for every pass.
// And up to the last whole block before the end it holds the frames this process renders.
void expectFrames(const ProgramRun &run, const std::string &schedule, size_t frames, size_t loops) {
  ASSERT_GE(run.out.size(), kHeaderBytes) << run.err;
  const size_t got = (run.out.size() - kHeaderBytes) / 4;
  EXPECT_GE(got, frames) << run.err;
  EXPECT_LE(got, frames + 16 * loops) << run.err;
  EXPECT_EQ((run.out.size() - kHeaderBytes) % 4, 0u);
  const std::string expected = renderPrefixInProcess(schedule, frames);
  EXPECT_TRUE(sameBytes(run.out.substr(kHeaderBytes, expected.size()), expected));
}

TEST(StartupSchedule, WithoutANamedFileTheDefaultFileIsCreatedAndLoaded) {
  TempDir dir;
  const ProgramRun run = runProgram(dir, {"-o"}, kHeaderBytes + 4 * 44100);
  EXPECT_EQ(readFile(dir.file("schedule.sonaxis")), main_DefaultSchedule);
  ASSERT_EQ(run.out.size(), kHeaderBytes + 4 * 44100) << run.err;
  EXPECT_EQ(run.out.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(run.out, 40), 4410u * 44100u * 4u);  // the whole default schedule

  // The first second is what this process renders from the same file.
  EXPECT_TRUE(sameBytes(run.out.substr(kHeaderBytes, 44096 * 4),
                        renderPrefixInProcess(dir.file("schedule.sonaxis"), 44096)));
}

TEST(StartupSchedule, AnExistingDefaultFileIsLoadedAndLeftAlone) {
  TempDir dir;
  const std::string text = toneSchedule(2);
  writeFile(dir.file("schedule.sonaxis"), text);
  const ProgramRun run = runProgram(dir, {"-o"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("schedule.sonaxis")), text);
  expectFrames(run, dir.file("schedule.sonaxis"), 2 * 44100, 1);
  EXPECT_EQ(le32(run.out, 40), 2u * 44100u * 4u);

  // A 441 Hz tone: frame k holds 16383 sin(2 pi (k + 1) / 100) times the channel's volume,
  // truncated; the first frames exactly, the rest within the phase's rounding.
  EXPECT_EQ(sampleAt(run.out, 0, 0), 1028);
  EXPECT_EQ(sampleAt(run.out, 0, 1), 514);
  EXPECT_EQ(sampleAt(run.out, 1, 0), 2053);
  EXPECT_EQ(sampleAt(run.out, 1, 1), 1026);
  for (size_t k = 0; k < 88200; k += 997) {
    const double s = std::sin(2 * M_PI * double(k + 1) / 100.0);
    EXPECT_NEAR(sampleAt(run.out, k, 0), 16383 * s, 1.01) << "frame " << k;
    EXPECT_NEAR(sampleAt(run.out, k, 1), 16383 * 0.5 * s, 1.01) << "frame " << k;
  }
}

TEST(StartupSchedule, LoopsOfTheLoadedFileAreRendered) {
  TempDir dir;
  writeFile(dir.file("looped.sonaxis"), toneSchedule(0.5, 3));
  const ProgramRun run = runProgram(dir, {"-o", "looped.sonaxis"});
  EXPECT_EQ(run.status, 0) << run.err;
  expectFrames(run, dir.file("looped.sonaxis"), 3 * 22050, 3);
}

TEST(StartupSchedule, AMissingNamedFileFallsBackToTheDefaultFile) {
  TempDir dir;
  const std::string text = toneSchedule(1);
  writeFile(dir.file("schedule.sonaxis"), text);
  const ProgramRun run = runProgram(dir, {"-o", "missing.sonaxis"});
  EXPECT_EQ(run.status, 0) << run.err;
  expectFrames(run, dir.file("schedule.sonaxis"), 44100, 1);
  EXPECT_EQ(readFile(dir.file("schedule.sonaxis")), text);
  EXPECT_NE(main_TestPathOrFileExistence(dir.file("missing.sonaxis").c_str()), 0);
}

TEST(StartupSchedule, AMissingNamedFileWithoutDefaultFileCreatesTheDefault) {
  TempDir dir;
  const ProgramRun run = runProgram(dir, {"-o", "missing.sonaxis"}, kHeaderBytes + 4096);
  EXPECT_EQ(readFile(dir.file("schedule.sonaxis")), main_DefaultSchedule);
  ASSERT_GE(run.out.size(), kHeaderBytes);
  EXPECT_EQ(le32(run.out, 40), 4410u * 44100u * 4u);
}

TEST(StartupSchedule, OfTwoNamedFilesTheSecondIsLoaded) {
  TempDir dir;
  writeFile(dir.file("a.sonaxis"), toneSchedule(1));
  writeFile(dir.file("b.sonaxis"), toneSchedule(3));
  const ProgramRun run = runProgram(dir, {"a.sonaxis", "-o", "b.sonaxis"});
  EXPECT_EQ(run.status, 0) << run.err;
  expectFrames(run, dir.file("b.sonaxis"), 3 * 44100, 1);
  EXPECT_NE(main_TestPathOrFileExistence(dir.file("schedule.sonaxis").c_str()), 0);
}

TEST(StartupSchedule, ALegacyFileIsImportedWithoutAQuestion) {
  TempDir dir;
  writeFile(dir.file("old.txt"), "# two steps\n[LOOPS 2]\n0,10,1,\n10,10,0.5,\n");
  const ProgramRun run = runProgram(dir, {"-o", "old.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  expectFrames(run, dir.file("old.txt"), 2 * 66150, 2);
}

// The engine then holds no voices, which the console refuses to render.
TEST(StartupSchedule, ADamagedFileIsReportedAndNotRendered) {
  TempDir dir;
  writeFile(dir.file("bad.sonaxis"),
            "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><voice><entr");
  const ProgramRun run = runProgram(dir, {"-o", "bad.sonaxis"}, kHeaderBytes + 4 * 4096);
  EXPECT_NE(run.err.find("#Error# Damaged schedule file"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

// Even root cannot create files in /proc: the default file cannot be made, which is reported,
// and the program goes on with an engine that holds no voices, which it refuses to render.
TEST(StartupSchedule, ADefaultFileThatCannotBeCreatedIsReported) {
  TempDir dir;
  const ProgramRun run = runProgram(dir, {"-o"}, kHeaderBytes + 4 * 4096, "/proc");
  EXPECT_NE(run.err.find("#Error# Failed to open file for writing!\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
}

TEST(StartupSchedule, DashSWritesTheTwoVoiceDefaultAndRendersNothing) {
  TempDir dir;
  writeFile(dir.file("schedule.sonaxis"), toneSchedule(1));
  const ProgramRun run = runProgram(dir, {"-s"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  resetState();
  ASSERT_EQ(main_XMLReadFile(dir.file("schedule.sonaxis").c_str(), nullptr, 0), 0);
  EXPECT_EQ(graphVoices(),
            (std::vector<Voice>{{"Voice 0", 0, 1, 0, 0, {{1, 0.1, 0.1, 1, 40, 0}}},
                                {"Pink Noise Voice", 1, 0, 0, 0, {{1, 0.1, 0.1, 0, 0, 0}}}}));
  resetState();
  EXPECT_EQ(dir.names(), std::vector<std::string>{"schedule.sonaxis"});
}

}  // namespace
