// Importing first-generation plain-text schedules: the lexical rules, the five settings with
// their clamps, the two-voice graph that results, and files that hold no schedule.
#include "FilesFixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace files_test;

// This test links with the graph's zeroing allocator wrapped (see CMakeLists.txt), so that a
// case can make one data-point allocation fail as if memory had run out.
extern "C" {
void *__real_g_try_malloc0(gsize bytes);
void *__real_g_try_malloc0_n(gsize count, gsize size);
}

namespace {

// -1: every allocation succeeds; n >= 0: the data-point allocation after the next n fails,
// once.
long pointsBeforeFailure = -1;

// True around a call that is given a failing allocation. The graph ends the program (status
// 0) when its own default voices cannot be allocated; that must not pass a test silently.
bool armed = false;
void failWhenExitingArmed() {
  if (!armed) return;
  fputs("the program ended while an allocation failure was armed\n", stderr);
  _exit(1);
}
const int exitGuard = std::atexit(failWhenExitingArmed);

bool refuse(gsize bytes) {
  if (pointsBeforeFailure < 0 || bytes != sizeof(SG_DataPoint)) return false;
  if (pointsBeforeFailure-- > 0) return false;
  return true;
}

}  // namespace

extern "C" void *__wrap_g_try_malloc0(gsize bytes) {
  return refuse(bytes) ? nullptr : __real_g_try_malloc0(bytes);
}
extern "C" void *__wrap_g_try_malloc0_n(gsize count, gsize size) {
  return count == 1 && refuse(size) ? nullptr : __real_g_try_malloc0_n(count, size);
}

namespace {

class LegacyImport : public ::testing::Test {
 protected:
  void SetUp() override { resetState(); }
  void TearDown() override { resetState(); }

  // Imports `text` through the legacy reader itself; stderr is kept in `err`.
  int import(const std::string &text) {
    path = dir.file("old.txt");
    writeFile(path, text);
    ::testing::internal::CaptureStderr();
    const int result = main_SONAXIS1FILE_SchedFilenameToSchedule(path.c_str());
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }

  TempDir dir;
  std::string path, err;
};

Point tone(double duration, double beat, double base, double volume) {
  return {duration, volume, volume, beat, base, 0};
}

TEST_F(LegacyImport, ExampleFileBuildsToneAndNoiseVoices) {
  ASSERT_EQ(import("# relaxation\n[BASEFREQ 200]\n[TONEVOL 80]\n0,10,60,\n10,10,30,\n"), 1);
  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].description, "Voice 0");
  EXPECT_EQ(voices[0].type, BB_VOICETYPE_BINAURALBEAT);
  EXPECT_EQ(voices[0].points,
            (std::vector<Point>{tone(60, 10, 200, 0.8f), tone(30, 0, 200, 0.8f)}));
  EXPECT_EQ(voices[1].description, "Pink Noise Voice");
  EXPECT_EQ(voices[1].type, BB_VOICETYPE_PINKNOISE);
  EXPECT_EQ(voices[1].points, (std::vector<Point>{tone(90, 0, 0, 0.5)}));
  EXPECT_EQ(BB_Loops.load(), 1);
}

struct SettingCase {
  const char *name;
  std::string commands;
  double basefreq, tonevol, noisevol;
  int loops;
};

// Values are single precision, as the old program kept them.
const SettingCase settingCases[] = {
    {"Defaults", "", 220, 0.5f, 0.5f, 1},
    {"BaseFreqAboveRangeIsClamped", "[BASEFREQ 5000]", 1000, 0.5f, 0.5f, 1},
    {"BaseFreqBelowRangeIsClamped", "[BASEFREQ 5]", 40, 0.5f, 0.5f, 1},
    {"ToneVolNegativeIsClamped", "[TONEVOL -20]", 220, 0, 0.5f, 1},
    {"NoiseVolAboveHundredIsClamped", "[NOISEVOL 250]", 220, 0.5f, 1, 1},
    {"LoopsNegativeBecomesForever", "[LOOPS -3]", 220, 0.5f, 0.5f, 0},
    {"LoopsAreSet", "[LOOPS 4]", 220, 0.5f, 0.5f, 4},
    {"KeywordsAreCaseFreeAndSpacesIgnored", "[Base Freq = 180][tone vol=25.5]", 180, 0.255f, 0.5f,
     1},
    {"CommaInsideCommandIsIgnored", "[BASEFREQ 1,5]", 40, 0.5f, 0.5f, 1},
    {"HashAbandonsTheCommand", "[TONEVOL 80 # off for now\n]", 220, 0.5f, 0.5f, 1},
    {"UnknownKeywordIsIgnored", "[VOLUME 10][BASEFREQS 300]", 220, 0.5f, 0.5f, 1},
    {"StereoNoiseChangesNothing", "[STEREONOISE 0]", 220, 0.5f, 0.5f, 1},
    {"OverlongValueIsCut", "[LOOPS " + std::string(127, '0') + "7777]", 220, 0.5f, 0.5f, 0},
    {"HugeLoopValueSaturates", "[LOOPS 99999999999999999999]", 220, 0.5f, 0.5f, 2147483647},
    {"UnclosedCommandRunsToTheEnd", "[NOISEVOL 10", 220, 0.5f, 0.1f, 1},
};

class Settings : public LegacyImport, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, ApplyWithTheirClamps) {
  // Settings come first so that an unclosed command swallows nothing but itself.
  const std::string text = "1,5,10,\n" + GetParam().commands;
  ASSERT_EQ(import(text), 1);
  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].points[0],
            tone(10, 4, float(GetParam().basefreq), float(GetParam().tonevol)));
  EXPECT_EQ(voices[1].points[0].volume_left, float(GetParam().noisevol));
  EXPECT_EQ(BB_Loops.load(), GetParam().loops);
}

INSTANTIATE_TEST_SUITE_P(Commands, Settings, ::testing::ValuesIn(settingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LegacyImport, EachImportStartsFromTheDefaults) {
  ASSERT_EQ(import("[BASEFREQ 300][TONEVOL 10]1,2,3,"), 1);
  ASSERT_EQ(import("1,2,3,"), 1);
  EXPECT_EQ(graphVoices()[0].points[0], tone(3, 1, 220, 0.5));
}

struct NumberCase {
  const char *name;
  const char *text;
  std::vector<Point> tonePoints;
  double noiseDuration;
};

const NumberCase numberCases[] = {
    {"SevenNumbersMakeTwoSteps",
     "1,2,3,4,6,8,9,",
     {tone(3, 1, 220, 0.5), tone(8, 2, 220, 0.5)},
     11},
    {"LettersOutsideBracketsAreDropped", "a1b,2,3", {tone(3, 1, 220, 0.5)}, 3},
    // Read as 10, 12, 604, 8, 30: one step and two numbers left over.
    {"LineBreaksDoNotSeparateNumbers", "10,12,60\n4,8,30,", {tone(604, 2, 220, 0.5)}, 604},
    {"EmptyPiecesBetweenCommasAreZero", ",,5,", {tone(5, 0, 220, 0.5)}, 5},
    {"PiecesReadAsFarAsTheyAreNumbers", "1-2,1.5.5,--3,", {tone(0, 0.5, 220, 0.5)}, 0},
    {"CommentsRunToTheEndOfTheLine", "# 1,2,3,\n4,#5,\n6,7,\n", {tone(7, 2, 220, 0.5)}, 7},
    {"HashInACommandSkipsTheRestOfItsLine",
     "[TONEVOL 80 # 1,2,3,\n]4,6,5,",
     {tone(5, 2, 220, 0.5)},
     5},
    {"NegativeDurationCountsAsEmpty",
     "1,2,-30,3,4,5,",
     {tone(0, 1, 220, 0.5), tone(5, 1, 220, 0.5)},
     5},
    {"OverlongNumberReadsAsZero",
     "1,2,"
     "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000,",
     {tone(0, 1, 220, 0.5)},
     0},
};

class Numbers : public LegacyImport, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(Numbers, SplitOnlyAtCommas) {
  ASSERT_EQ(import(GetParam().text), 1) << err;
  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_EQ(voices[0].points, GetParam().tonePoints);
  ASSERT_EQ(voices[1].points.size(), 1u);
  EXPECT_EQ(voices[1].points[0].duration, GetParam().noiseDuration);
}

INSTANTIATE_TEST_SUITE_P(Text, Numbers, ::testing::ValuesIn(numberCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Fewer than three numbers is no schedule: the import is refused and the graph stays.
TEST_F(LegacyImport, FewerThanThreeNumbersChangeNothing) {
  for (const char *text : {"", "# nothing but a comment\n", "10,20,", "[LOOPS 3] 7"}) {
    buildGraph({{"mine", 0, 1, 0, 0, {{5, 0.5, 0.5, 2, 100, 0}}}});
    BB_Loops.store(1);
    EXPECT_EQ(import(text), 0) << text;
    EXPECT_NE(err.find("#Error# Not a schedule: fewer than three numbers"), std::string::npos)
        << err;
    ASSERT_EQ(graphVoices().size(), 1u) << text;
    EXPECT_EQ(graphVoices()[0].description, "mine");
    EXPECT_EQ(BB_Loops.load(), 1) << text;
  }
}

// Memory running out at any step refuses the whole import: no voice left without points, no
// steps cut off, the schedule on screen and the loop count as they were.
TEST_F(LegacyImport, FailedPointAllocationImportsNothing) {
  const struct {
    const char *name;
    const char *text;
    long pointsBeforeFailure;
  } cases[] = {
      {"the only step", "[LOOPS 4]1,2,3,", 0},
      {"the first of five", "[LOOPS 4]1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,", 0},
      {"the fourth of five", "[LOOPS 4]1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,", 3},
      {"the last of five", "[LOOPS 4]1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,", 4},
  };
  const std::vector<Voice> mine = {{"mine", 0, 1, 0, 0, {{5, 0.5, 0.5, 2, 100, 0}}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    buildGraph(mine);
    BB_Loops.store(1);
    pointsBeforeFailure = c.pointsBeforeFailure;
    armed = true;
    const int result = import(c.text);
    armed = false;
    const bool failed = pointsBeforeFailure < 0;
    pointsBeforeFailure = -1;
    ASSERT_TRUE(failed) << "the allocation to refuse was never made";
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find("#Error# Not enough memory to import the legacy file"), std::string::npos)
        << err;
    EXPECT_EQ(graphVoices(), mine);
    EXPECT_EQ(BB_Loops.load(), 1);

    // The text form refuses alike.
    ::testing::internal::CaptureStderr();
    pointsBeforeFailure = c.pointsBeforeFailure;
    armed = true;
    EXPECT_EQ(main_SONAXIS1FILE_SchedBuffToSchedule(std::strchr(c.text, ']') + 1), 0);
    armed = false;
    pointsBeforeFailure = -1;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(graphVoices(), mine);
  }
}

// Through the schedule reader a refused import is a failed load: -1, nothing changed.
TEST_F(LegacyImport, ReaderReportsARefusedImportAsAFailedLoad) {
  main_sonaxis_guiflag = 0;
  const std::vector<Voice> mine = {{"mine", 0, 1, 0, 0, {{5, 0.5, 0.5, 2, 100, 0}}}};
  buildGraph(mine);
  main_sCurrentSonaxisFilenameAndPath = "previous.sonaxis";
  path = dir.file("old.txt");
  writeFile(path, "[LOOPS 4]1,2,3,4,5,6,");
  ::testing::internal::CaptureStderr();
  pointsBeforeFailure = 1;
  armed = true;
  EXPECT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), -1);
  armed = false;
  pointsBeforeFailure = -1;
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(graphVoices(), mine);
  EXPECT_EQ(BB_Loops.load(), 1);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, "previous.sonaxis");
}

// A large file arrives whole: every step in order, the noise spanning the single-precision
// sum of all durations, and the engine holding the same steps.
TEST_F(LegacyImport, LargeFileImportsEveryStep) {
  constexpr int kSteps = 200000;
  std::string text = "# generated\n[BASEFREQ 180]\n";
  text.reserve(size_t(kSteps) * 16);
  // Steps of an eighth to half a second: the whole file stays within one pass of the engine
  // (about 27 hours), which a longer one would be cut to.
  auto durationOf = [](int i) { return 0.125 * (1 + i % 4); };
  float total = 0;
  for (int i = 0; i < kSteps; ++i) {
    text += std::to_string(100 + i % 50) + ".5," + std::to_string(104 + i % 7) + "," +
            std::to_string(durationOf(i)) + ",\n";
    total += float(durationOf(i));
  }
  main_sonaxis_guiflag = 0;
  path = dir.file("large.txt");
  writeFile(path, text);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  ::testing::internal::GetCapturedStderr();

  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 2u);
  ASSERT_EQ(voices[0].points.size(), size_t(kSteps));
  for (int i : {0, 1, 12345, kSteps / 2, kSteps - 1}) {
    const double beat = std::fabs(float(100 + i % 50 + 0.5) - float(104 + i % 7));
    EXPECT_EQ(voices[0].points[size_t(i)], tone(durationOf(i), beat, 180, 0.5)) << "step " << i;
  }
  ASSERT_EQ(voices[1].points.size(), 1u);
  EXPECT_EQ(voices[1].points[0].duration, total);
  ASSERT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_Voice[0].entry_count, kSteps);
  EXPECT_EQ(BB_Voice[0].entry[kSteps - 1].duration, durationOf(kSteps - 1));
}

TEST_F(LegacyImport, UnopenableFileChangesNothing) {
  buildGraph({{"mine", 0, 1, 0, 0, {{5, 0.5, 0.5, 2, 100, 0}}}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main_SONAXIS1FILE_SchedFilenameToSchedule(dir.file("nope.txt").c_str()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("#Error# Cannot open"),
            std::string::npos);
  EXPECT_EQ(graphVoices()[0].description, "mine");
}

// In console mode the schedule reader imports a non-markup file without asking, and then
// treats it like any loaded schedule.
TEST_F(LegacyImport, ScheduleReaderFallsBackToTheLegacyFormat) {
  main_sonaxis_guiflag = 0;
  path = dir.file("old.txt");
  writeFile(path, "[LOOPS 2]\n0,10,60,\n10,10,30,\n");
  ASSERT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(graphVoices().size(), 2u);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, path);
  EXPECT_EQ(BB_Loops.load(), 2);
  ASSERT_EQ(BB_VoiceCount, 2);
  EXPECT_DOUBLE_EQ(BB_TotalDuration.load(), 90);
  EXPECT_STREQ(main_Info_Title, "");
  EXPECT_EQ(SG_DataHasChanged, 1);

  // One that is no schedule at all fails and leaves the loaded one in place.
  const std::string other = dir.file("notes.txt");
  writeFile(other, "just some words\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main_XMLReadFile(other.c_str(), nullptr, 0), -1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(graphVoices().size(), 2u);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, path);
}

}  // namespace
