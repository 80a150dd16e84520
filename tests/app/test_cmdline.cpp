// The command line through the real executable: help texts, option errors, exit statuses,
// which stream each text goes to, and which options win.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ConsoleProcess.h"

using namespace sonaxis_test;

namespace {

// Each case in CommandLineErrors expects this after its own message and compares the whole stream,
// so a changed byte here fails that whole suite.
const char *const kShortHelp = "Try `sonaxis -h' for more information.\n";

struct Finished {
  int code;
  std::string out, err;
};

// The caller owns the directory, so files the program leaves there can still be checked after this
// returns. A timeout after 30 s is recorded with EXPECT, because gtest's ASSERT macros cannot be
// used in a function that returns a value; the caller's checks therefore still run.
Finished run(const std::vector<std::string> &args, const ScratchDir &dir) {
  ConsoleProcess process(args, dir.path());
  EXPECT_TRUE(process.waitExit(30)) << "still running";
  return {process.exitCode(), process.out(), process.err()};
}

// The newlines are dropped and a final one adds no extra entry: "a\nb\n" gives two lines. Blank
// lines inside the text stay as empty strings, so neighbouring entries are neighbouring lines of
// the output.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A debug line is "<source>.cpp <line>: <message>"; returns the message, or "" for other lines.
std::string debugMessage(const std::string &line) {
  size_t cpp = line.find(".cpp ");
  size_t colon = line.find(": ");
  // The last condition demands at least one character for the line number. In "a.cpp 7: hi" cpp is
  // 1 and colon is 7, which just passes, and the message starts at 9. Since the first ": " of the
  // line is taken, a message may contain further ones, as "Accessing schedule file: " does.
  if (cpp == std::string::npos || colon == std::string::npos || colon < cpp + 6) return "";
  for (size_t i = cpp + 5; i < colon; ++i)
    if (line[i] < '0' || line[i] > '9') return "";
  return line.substr(colon + 2);
}

int countOf(const std::string &text, const std::string &part) {
  int count = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

// Compared byte for byte with the program's output, tabs included. The first two literals form one
// line, as the first of them has no newline.
const char *const kHelp =
    "Sonaxis (ver. 0.1.20080229b9) - "
    "Sonaxis2 is a multiplatform programmable sound synthesizer\n"
    "primarily designed to generate binaural beats, for use in\n"
    "the study of brain states. It outputs in stereo 44.1khz PCM\n"
    "WAV format. For more info see:\n"
    "\thttps://sonaxis2.example.org/\n"
    "===Command Line Options===\n"
    " -w [file.wav] \twrite output to a .WAV file\n"
    " -o \t\twrite output to stdout (for redirection)\n"
    " -p \t\tplay output through sound system\n"
    " -a [0 to 9] \tspecify sound card (optional)\n"
    " -s \t\tcreate default file schedule.sonaxis\n"
    " -i \t\tshow runtime info on screen (use with -p or -w)\n"
    " -d \t\toutput debug info\n"
    " -h \t\tshow this info\n"
    "===Examples===\n"
    " Create a CD-compatible WAV file:\n"
    "\tsonaxis2 -w MyMeditation.wav\n"
    " Play directly through sound system:\n"
    "\tsonaxis2 -p\n"
    " Pipe Sonaxis through LAME to create an MP3:\n"
    "\tsonaxis2 -o | lame - MyMeditation.mp3\n";

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputAndExitZero) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-h"}, kHelp},
      {{"--help"}, kHelp},
      {{"-i", "--help", "-w", "never.wav"}, kHelp},
      {{"--version"}, "Sonaxis (ver. 0.1.20080229b9)\n"},
      {{"--version", "-h"}, "Sonaxis (ver. 0.1.20080229b9)\n"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    Finished result = run(c.args, dir);
    EXPECT_EQ(result.code, 0) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "never.wav"));
    // With -i, a run that carried on into console mode would create this default file in the empty
    // directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "schedule.sonaxis")) << "parsing went on";
  }
  // Checks the expected text itself, not the program: 22 literals make 21 lines, so a newline lost
  // or added while editing kHelp shows up here.
  EXPECT_EQ(countOf(kHelp, "\n"), 21);
}

TEST(CommandLine, HelpEndsParsingBeforeLaterOptions) {
  ScratchDir dir;
  // Without -h in front, -x would be an unknown option and give status 1.
  Finished result = run({"-h", "-x", "-w", "never.wav"}, dir);
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.wav"));
}

struct OptionError {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // characters gtest accepts there.
  const char *name;
  std::vector<std::string> args;
  std::string message;  // printed before the short help
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionError. Failure reports then show the case's name instead of the object's raw bytes.
void PrintTo(const OptionError &c, std::ostream *os) { *os << c.name; }

class CommandLineErrors : public testing::TestWithParam<OptionError> {};

TEST_P(CommandLineErrors, PrintMessageAndShortHelpOnStandardErrorAndExitOne) {
  ScratchDir dir;
  Finished result = run(GetParam().args, dir);
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, GetParam().message + kShortHelp);
}

// In the cluster "-iox" the letters i and o are good options, so the message must name x by itself
// and not the whole argument.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineErrors,
    testing::Values(
        OptionError{"MissingFileOfW", {"-w"}, "Missing argument for `-w'.\n"},
        OptionError{"MissingDeviceOfA", {"-i", "-a"}, "Missing argument for `-a'.\n"},
        OptionError{"MissingQualityOfQ", {"-w", "x.mp3", "-q"}, "Missing argument for `-q'.\n"},
        OptionError{"UnknownLetter", {"-x"}, "Unknown option `-x'.\n"},
        OptionError{"UnknownLetterInCluster", {"-iox"}, "Unknown option `-x'.\n"},
        OptionError{"UnknownAfterGoodOptions", {"-i", "-d", "-z"}, "Unknown option `-z'.\n"},
        OptionError{"UnknownLongOption", {"--bogus"}, "Unknown option `--bogus'.\n"},
        OptionError{"ArgumentToHelp", {"--help=all"}, "Option `--help' takes no argument.\n"},
        OptionError{
            "ArgumentToVersion", {"--version=1"}, "Option `--version' takes no argument.\n"}),
    [](const testing::TestParamInfo<OptionError> &info) { return info.param.name; });

TEST(CommandLine, ProgressAloneIsConsoleModeThatDoesNothing) {
  ScratchDir dir;
  Finished result = run({"-i"}, dir);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// Without a console option (-a and -d alone select none) the window opens; without a display
// the program says so and fails.
TEST(CommandLine, NoConsoleOptionMeansTheWindowWhichNeedsADisplay) {
  ScratchDir dir;
  const char *display = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid once the environment is changed.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  // The first element spells out its type because the bare braced lists after it give nothing to
  // deduce one from.
  for (const auto &args : {std::vector<std::string>{}, {"-a", "3"}, {"-d"}}) {
    Finished result = run(args, dir);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot open the display"), std::string::npos) << result.err;
  }
  // Reached even when a check above fails, since EXPECT does not leave the test. A variable that
  // was unset before stays unset and does not become an empty string.
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(CommandLine, DebugLinesCarrySourceFileAndLineOnStandardError) {
  ScratchDir dir;
  Finished result = run({"-di"}, dir);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "");
  std::vector<std::string> messages;
  // Lines that are not debug lines become "", which cannot match the message searched for.
  for (const std::string &line : linesOf(result.err)) messages.push_back(debugMessage(line));
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Entering console mode"), messages.end())
      << result.err;
  EXPECT_NE(result.err.find(": This is the current working directory:\n"), std::string::npos);
  // The working directory is logged without a trailing separator.
  std::string cwd = std::filesystem::canonical(dir.path()).string();
  // The newline directly after the path is what makes a trailing separator fail.
  EXPECT_NE(result.err.find(": " + cwd + "\n"), std::string::npos) << result.err;
}

TEST(CommandLine, WithoutDebugOptionNoDebugLines) {
  ScratchDir dir;
  // The named file does not exist in the fresh directory, so the check looks for the debug text
  // alone and does not demand an empty stream.
  Finished result = run({"-i", "some.sonaxis"}, dir);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err.find("Accessing schedule file"), std::string::npos) << result.err;
}

TEST(CommandLine, DefaultScheduleFileLivesInTheWorkingDirectory) {
  ScratchDir dir;
  Finished result = run({"-i", "-d"}, dir);
  std::string cwd = std::filesystem::canonical(dir.path()).string();
  EXPECT_TRUE(std::filesystem::exists(dir / "schedule.sonaxis")) << "created when missing";
  // The label and the path are separate debug lines, so the label ends with a space and a newline,
  // and the path is looked for on its own.
  EXPECT_NE(result.err.find("Accessing schedule file: \n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(": " + cwd + "/schedule.sonaxis\n"), std::string::npos) << result.err;
}

TEST(CommandLine, LastScheduleFileArgumentWinsAmongMixedOptions) {
  ScratchDir dir;
  Finished result = run({"first.sonaxis", "-i", "second.sonaxis", "-d"}, dir);
  EXPECT_EQ(result.code, 0);
  std::vector<std::string> lines = linesOf(result.err);
  auto accessing = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
    return debugMessage(line) == "Accessing schedule file: ";
  });
  // The path is expected on the line after the label, so both iterators must be valid before
  // accessing[1] is read.
  ASSERT_TRUE(accessing != lines.end() && accessing + 1 != lines.end()) << result.err;
  EXPECT_EQ(debugMessage(accessing[1]), "second.sonaxis");
}

TEST(CommandLine, ScheduleOptionWinsOverWriteInEitherOrder) {
  // In "-sw" the w closes the cluster and takes the next argument as its file name, so the third
  // form must behave like the other two.
  for (const auto &args : {std::vector<std::string>{"-w", "out.wav", "-s"},
                           std::vector<std::string>{"-s", "-w", "out.wav"},
                           std::vector<std::string>{"-sw", "out.wav"}}) {
    ScratchDir dir;
    Finished result = run(args, dir);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(countOf(result.err, "#Error# Ignoring -w; -s has priority\n"), 1) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  }
}

TEST(CommandLine, VeryLongArgumentsAndDirectoriesAreHandled) {
  ScratchDir dir;
  // A working directory far beyond 259 characters, and a schedule name beyond 520.
  std::filesystem::path deep = dir.path();
  // Adds 12 * 61 = 732 characters to the path, while each component stays within the usual limit
  // of 255 for a single name.
  for (int i = 0; i < 12; ++i) deep /= std::string(60, 'd');
  std::filesystem::create_directories(deep);
  // Too long for a file name on common file systems, so no such schedule can be opened; the run
  // must still end with status 0 and log the name uncut.
  std::string longName(2000, 's');
  // Started directly because run() uses the scratch directory itself as the working directory.
  ConsoleProcess process({"-di", longName}, deep);
  ASSERT_TRUE(process.waitExit(30));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_NE(process.err().find(": " + std::filesystem::canonical(deep).string() + "\n"),
            std::string::npos);
  EXPECT_NE(process.err().find(": " + longName + "\n"), std::string::npos);
}

// Only -p plays in a group: with another action the group options are ignored, and said so.
TEST(CommandLine, GroupOptionsBesideAnotherActionAreReportedAsIgnored) {
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-w", "out.wav", "--group"}, "#Error# Ignoring --group; only -p plays in a group\n"},
      {{"--join", "127.0.0.1", "-w", "out.wav"},
       "#Error# Ignoring --join; only -p plays in a group\n"},
      {{"-o", "--group"}, "#Error# Ignoring --group; only -p plays in a group\n"},
      {{"-o", "-p", "--join", "127.0.0.1:7200"},
       "#Error# Ignoring --join; only -p plays in a group\n"},
      {{"-s", "--group"}, "#Error# Ignoring --group; only -p plays in a group\n"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    // One pass of 0.2 s, so that the -w and -o cases render to their end well within the time
    // run() allows.
    writeSchedule(dir / "short.sonaxis", 1, 0.2);
    std::vector<std::string> args = c.args;
    args.push_back("short.sonaxis");
    Finished result = run(args, dir);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(countOf(result.err, c.message), 1) << result.err;
  }
}
