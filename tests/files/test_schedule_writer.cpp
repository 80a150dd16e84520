// Saving schedules: the exact file layout, number and text formatting, round trips through
// the reader, and that a failed save never destroys the file it was meant to replace.
#include "FilesFixture.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstring>

using namespace files_test;

namespace {

// The schedule being saved lives in process-wide globals: the graph, the main_Info_ strings and
// the BB_ settings. Resetting them on both sides of a test keeps one test's voices or title out of
// the next. Tests fill those globals, call main_XMLWriteFile, then check the file's text or reset
// and read it back. googletest builds a new fixture object for each test, so `dir` starts out
// fresh too.
class ScheduleWriter : public ::testing::Test {
 protected:
  void SetUp() override { resetState(); }
  void TearDown() override { resetState(); }
  TempDir dir;
};

TEST_F(ScheduleWriter, WritesExactlyTheListedLines) {
  // A voice lists description, type, state, hide and mute, then its points as duration, left
  // volume, right volume, beat, base and state. The numbers exercise rounding and exponents:
  // 1234.5678 is written as 1234.57, 262.345678 as 262.346, 1e6 as 1e+06 and 0.00001 as 1e-05.
  buildGraph({{"Tone & <more>",
               0,
               1,
               0,
               1,
               {{60, 0.5, 0.25, 10, 200, 1}, {1234.5678, 0.1, 0.1, 4, 262.345678, 0}}},
              {"", 1, 0, 1, 0, {{1e6, 0.00001, 1, 0, 0, 0}}}});
  // Title, description and author between them hold all five characters that XML has predefined
  // entities for.
  SG_StringAllocateAndCopy(&main_Info_Title, "Rock \"n\" 'roll'");
  SG_StringAllocateAndCopy(&main_Info_Description, "a<b>c");
  SG_StringAllocateAndCopy(&main_Info_Author, "Me & you");
  BB_Loops.store(3);
  BB_VolumeOverall_left.store(0.75);
  BB_VolumeOverall_right.store(1);
  BB_StereoSwap.store(1);
  const std::string path = dir.file("out.sonaxis");
  main_XMLWriteFile(path.c_str());

  const std::string text = readFile(path);
  // The date changes from save to save, so it is cut out here and checked separately. The total
  // time is that of the longest voice, not a sum: the voices last 1294.5678 and 1e6 seconds, and
  // adding them would print 1.00129e+06. The entry count does add up, 2 + 1.
  EXPECT_EQ(withoutDate(text),
            "<!-- See: https://sonaxis2.example.org/ -->\n"
            "<schedule>\n"
            "<sonaxisfile_version>1.20070707</sonaxisfile_version>\n"
            "<sonaxis_version>0.1.20080229b9</sonaxis_version>\n"
            "<title>Rock &quot;n&quot; &apos;roll&apos;</title>\n"
            "<schedule_description>a&lt;b&gt;c</schedule_description>\n"
            "<author>Me &amp; you</author>\n"
            "<totaltime>1e+06</totaltime>\n"
            "<voicecount>2</voicecount>\n"
            "<totalentrycount>3</totalentrycount>\n"
            "<loops>3</loops>\n"
            "<overallvolume_left>0.75</overallvolume_left>\n"
            "<overallvolume_right>1</overallvolume_right>\n"
            "<stereoswap>1</stereoswap>\n"
            "<voice>\n"
            "<description>Tone &amp; &lt;more&gt;</description>\n"
            "<id>0</id>\n<type>0</type>\n<voice_state>1</voice_state>\n"
            "<voice_hide>0</voice_hide>\n<voice_mute>1</voice_mute>\n"
            "<entrycount>2</entrycount>\n"
            "<entries>\n"
            "<entry parent=\"0\" duration=\"60\" volume_left=\"0.5\" volume_right=\"0.25\" "
            "beatfreq=\"10\" basefreq=\"200\" state=\"1\"/>\n"
            "<entry parent=\"0\" duration=\"1234.57\" volume_left=\"0.1\" volume_right=\"0.1\" "
            "beatfreq=\"4\" basefreq=\"262.346\" state=\"0\"/>\n"
            "</entries>\n"
            "</voice>\n"
            "<voice>\n"
            "<description></description>\n"
            "<id>1</id>\n<type>1</type>\n<voice_state>0</voice_state>\n"
            "<voice_hide>1</voice_hide>\n<voice_mute>0</voice_mute>\n"
            "<entrycount>1</entrycount>\n"
            "<entries>\n"
            "<entry parent=\"1\" duration=\"1e+06\" volume_left=\"1e-05\" volume_right=\"1\" "
            "beatfreq=\"0\" basefreq=\"0\" state=\"0\"/>\n"
            "</entries>\n"
            "</voice>\n"
            "</schedule>\n");

  // The date: asctime's layout, English names, the closing tag on the next line.
  const size_t at = text.find("<date>");
  // Must stop the test: npos + 6 wraps round to 5, and the substring below would be cut from the
  // wrong place.
  ASSERT_NE(at, std::string::npos);
  // Skips the six characters of the opening tag but keeps asctime's trailing newline, which the
  // pattern requires.
  const std::string date = text.substr(at + 6, text.find("</date>") - at - 6);
  // asctime pads a one-digit day with a space, hence the blank in the day's first class; seconds
  // may reach 60 in a leap second.
  EXPECT_TRUE(g_regex_match_simple(
      "^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n$",
      date.c_str(), GRegexCompileFlags(0), GRegexMatchFlags(0)))
      << date;
}

TEST_F(ScheduleWriter, NullStringsAreWrittenAsNone) {
  buildGraph({{"x", 0, 0, 0, 0, {{1, 1, 1, 1, 1, 0}}}});
  // The old string is freed before the pointer is cleared, or it would leak.
  g_free(SG_FirstVoice->description);
  SG_FirstVoice->description = nullptr;
  g_free(main_Info_Author);
  main_Info_Author = nullptr;
  const std::string path = dir.file("none.sonaxis");
  main_XMLWriteFile(path.c_str());
  const std::string text = readFile(path);
  EXPECT_NE(text.find("<author>[none]</author>\n"), std::string::npos);
  EXPECT_NE(text.find("<description>[none]</description>\n"), std::string::npos);
  // The title was left as resetState leaves it and gives an empty element, so null and empty text
  // stay distinguishable in the file.
  EXPECT_NE(text.find("<title></title>\n"), std::string::npos);
}

// Switches numbers to a language that writes a decimal comma: an installed one, or else one
// compiled for the test into `dir` (glibc finds it through LOCPATH). False when neither works.
bool useDecimalCommaLocale(const TempDir &dir) {
  // A failed setlocale returns null and changes nothing, so the next name can simply be tried.
  for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
    if (setlocale(LC_NUMERIC, name) != nullptr) return true;
  // The compiled directory has to carry the very name passed to setlocale below, since glibc looks
  // for that name under LOCPATH.
  const std::string compiled = dir.file("de_DE.UTF-8");
  const char *argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", compiled.c_str(), nullptr};
  g_spawn_sync(
      nullptr, const_cast<char **>(argv), nullptr,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Set after the installed locales were tried, because LOCPATH redirects glibc's search away from
  // the system's own, and before the setlocale call that depends on it.
  g_setenv("LOCPATH", dir.path().c_str(), TRUE);
  return setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(ScheduleWriter, NumbersIgnoreTheLocale) {
  const TempDir locales;
  if (!useDecimalCommaLocale(locales)) GTEST_SKIP() << "no locale with a decimal comma";
  // A destructor restores the locale even when an ASSERT leaves the test early; otherwise the
  // decimal comma would leak into later tests.
  struct RestoreLocale {
    ~RestoreLocale() { setlocale(LC_NUMERIC, "C"); }
  } restore;
  // Proves the premise: with a decimal point in force, the checks below would pass without testing
  // anything.
  ASSERT_STREQ(localeconv()->decimal_point, ",");

  buildGraph({{"v", 0, 0, 0, 0, {{2.5, 0.1, 0.2, 3.75, 100.5, 0}}}});
  BB_VolumeOverall_left.store(0.25);
  const std::string path = dir.file("locale.sonaxis");
  main_XMLWriteFile(path.c_str());
  const std::string text = readFile(path);
  EXPECT_NE(text.find("duration=\"2.5\" volume_left=\"0.1\" volume_right=\"0.2\" "
                      "beatfreq=\"3.75\" basefreq=\"100.5\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<overallvolume_left>0.25</overallvolume_left>"), std::string::npos);

  // The comma locale is still active, so the reader is tested as well: a locale-bound parse would
  // stop at the dot and turn 2.5 into 2.
  resetState();
  ASSERT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  ASSERT_EQ(graphVoices().size(), 1u);
  EXPECT_EQ(graphVoices()[0].points[0], (Point{2.5, 0.1, 0.2, 3.75, 100.5, 0}));
  EXPECT_EQ(BB_VolumeOverall_left.load(), 0.25);
}

TEST_F(ScheduleWriter, GraphWithoutPointsCreatesNoFile) {
  const std::string path = dir.file("empty.sonaxis");
  main_XMLWriteFile(path.c_str());
  EXPECT_NE(main_TestPathOrFileExistence(path.c_str()), 0);
}

TEST_F(ScheduleWriter, RoundTripKeepsSixSignificantDigits) {
  // Values are picked around the six-digit limit: 45.123456789 has to shrink to 45.1235,
  // 0.00001234 needs an exponent, and 99999.95 lies on the rounding edge between 99999.9 and
  // 100000.
  const std::vector<Voice> written = {
      {"Binaural, with \"quotes\" & ampersand",
       0,
       1,
       0,
       0,
       {{9, 0.72, 0.71, 0, 262.345678, 1},
        {45.123456789, 0.1, 0.333333333, 12.3456789, 1000000, 0},
        {0.00001234, 1, 0, 0.1, 99999.95, 1}}},
      {"Noise", 1, 0, 1, 1, {{4410, 0.2, 0.2, 0, 0, 0}}},
      {"/music/rain é.wav", 2, 0, 0, 0, {{30, 0.5, 0.5, 0, 0, 0}, {12, 0.25, 0.75, 0, 0, 1}}},
  };
  buildGraph(written);
  SG_StringAllocateAndCopy(&main_Info_Title, "A & B <c>");
  SG_StringAllocateAndCopy(&main_Info_Description, "Line one\nline two");
  SG_StringAllocateAndCopy(&main_Info_Author, "'Someone'");
  BB_Loops.store(4);
  BB_VolumeOverall_left.store(0.123456789);
  BB_VolumeOverall_right.store(0.5);
  BB_StereoSwap.store(1);
  const std::string path = dir.file("round.sonaxis");
  main_XMLWriteFile(path.c_str());

  // Wipes the globals so that whatever is compared below can only have come from the file.
  resetState();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The reader has nothing to complain about (the audio file itself does not exist).
  EXPECT_EQ(err.find("Version"), std::string::npos) << err;
  EXPECT_EQ(err.find("Listed"), std::string::npos) << err;

  // The expectation is the input with each floating-point field rounded as the file rounds it; the
  // integer state passes through unchanged.
  std::vector<Voice> expected = written;
  for (Voice &v : expected)
    for (Point &p : v.points)
      p = {sixDigits(p.duration), sixDigits(p.volume_left), sixDigits(p.volume_right),
           sixDigits(p.beatfreq), sixDigits(p.basefreq),    p.state};
  EXPECT_EQ(graphVoices(), expected);
  // A literal value, independent of sixDigits, so an error in that helper cannot hide one in the
  // writer.
  EXPECT_EQ(graphVoices()[0].points[0].basefreq, 262.346);
  EXPECT_STREQ(main_Info_Title, "A & B <c>");
  EXPECT_STREQ(main_Info_Description, "Line one\nline two");
  EXPECT_STREQ(main_Info_Author, "'Someone'");
  EXPECT_EQ(BB_Loops.load(), 4);
  EXPECT_EQ(BB_VolumeOverall_left.load(), 0.123457);
  EXPECT_EQ(BB_VolumeOverall_right.load(), 0.5);
  EXPECT_EQ(BB_StereoSwap.load(), 1);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, path);
}

TEST_F(ScheduleWriter, InvalidUtf8IsReplacedSoTheFileStaysReadable) {
  // A lone Latin-1 byte: in UTF-8, 0xE9 opens a three-byte sequence, and the dot after it cannot
  // continue one.
  buildGraph({{"caf\xe9.wav", 2, 0, 0, 0, {{5, 0.5, 0.5, 0, 0, 0}}}});
  const std::string path = dir.file("latin1.sonaxis");
  main_XMLWriteFile(path.c_str());
  resetState();
  ASSERT_EQ(main_XMLReadFile(path.c_str(), nullptr, 0), 0);
  ASSERT_EQ(graphVoices().size(), 1u);
  // The bad byte becomes U+FFFD, three bytes in UTF-8, so the name grows from 8 to 10 bytes and
  // its other characters survive.
  EXPECT_EQ(graphVoices()[0].description, "caf\xef\xbf\xbd.wav");
}

TEST_F(ScheduleWriter, ReplacingKeepsPermissionsAndFollowsLinks) {
  buildGraph({{"v", 0, 0, 0, 0, {{7, 0.5, 0.5, 1, 100, 0}}}});
  const std::string real = dir.file("real.sonaxis");
  const std::string link = dir.file("link.sonaxis");
  writeFile(real, "old");
  // chmod ignores the umask, so the mode is exactly 0640, which a newly created file would be
  // unlikely to have by default.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // A relative target is resolved from the link's own directory, not from the working directory.
  ASSERT_EQ(symlink("real.sonaxis", link.c_str()), 0);

  main_XMLWriteFile(link.c_str());
  struct stat st;
  // lstat examines the link itself, while the stat below follows it to the real file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(real).find("duration=\"7\""), std::string::npos);
  EXPECT_EQ(dir.names().size(), 2u);  // no temporary file left behind
}

TEST_F(ScheduleWriter, UnwritableDirectoryReportsAndCreatesNothing) {
  buildGraph({{"v", 0, 0, 0, 0, {{7, 0.5, 0.5, 1, 100, 0}}}});
  // The parent directory does not exist, so opening fails even for root, whom permission bits
  // would not stop.
  const std::string path = dir.file("missing-dir/out.sonaxis");
  ::testing::internal::CaptureStderr();
  main_XMLWriteFile(path.c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("#Error# Failed to open file for writing!"), std::string::npos) << err;
  EXPECT_TRUE(dir.names().empty());
}

// A full disk, simulated with a file-size limit: the write fails part way, and the user's old
// file must still be there, whole, with no temporary file left over.
TEST_F(ScheduleWriter, FailedWriteKeepsTheOldFile) {
  // Each entry line takes 108 bytes, so 200 points need about 21,600, far beyond the 4096-byte
  // limit set below.
  std::vector<Point> many(200, Point{1, 0.5, 0.5, 4, 200, 0});
  buildGraph({{"big", 0, 0, 0, 0, many}});
  const std::string path = dir.file("keep.sonaxis");
  const std::string old = "<schedule>the user's precious schedule</schedule>";
  writeFile(path, old);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Lowers just the soft limit; with the hard limit untouched, an unprivileged process may raise
  // it again.
  small.rlim_cur = 4096;
  // Writing past the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets
  // the write fail with an error instead, so this has to precede the save.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStderr();
  main_XMLWriteFile(path.c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The limit covers the whole process, so it is lifted before the checks, and the signal handler
  // goes back only after that.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_NE(err.find("#Error# Failed to write file, the old one is kept"), std::string::npos)
      << err;
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.sonaxis"});

  // Without the limit the same save goes through.
  main_XMLWriteFile(path.c_str());
  // Saving the same graph again shows that the failure came from the limit and left the voices in
  // memory intact.
  EXPECT_NE(readFile(path).find("<totalentrycount>200</totalentrycount>"), std::string::npos);
}

}  // namespace
