// Reading schedule files: the default schedule, the format's edge cases, what happens after a
// load (engine, current file, fingerprint), merging, and bad input that must neither crash nor
// damage the schedule on screen.
#include "FilesFixture.h"

#include "net/RadozedOru.h"

#include <algorithm>
#include <cmath>

using namespace files_test;

namespace {

// The loader writes to globals (graph, engine, undo snapshot, information strings, current file
// name), so tests share state even though gtest builds a new fixture object for each one.
class ScheduleReader : public ::testing::Test {
 protected:
  // Resetting both before and after keeps a test independent of whatever ran earlier and leaves
  // nothing behind for tests that use another fixture.
  void SetUp() override { resetState(); }
  void TearDown() override { resetState(); }

  // Writes `text` to a file and reads it; stderr is kept in `err`.
  int read(const std::string &text, int merge = 0) {
    // The path is kept in a member because several tests compare it with the current file name or
    // look for it inside a message.
    path = dir.file("in.sonaxis");
    writeFile(path, text);
    ::testing::internal::CaptureStderr();
    // Capture starts after the file is written, so err holds just what the load itself prints.
    // gtest allows one stderr capture at a time, so each start must be paired with the fetch below
    // before anything else captures.
    const int result = main_XMLReadFile(path.c_str(), nullptr, merge);
    err = ::testing::internal::GetCapturedStderr();
    return result;
  }
  // The prefix and the closing newline are part of the search text. "larger than actual count by
  // 4" would therefore not be satisfied by a line that ends in "by 47".
  bool errorLine(const std::string &message) const {
    return err.find("#Error# " + message + "\n") != std::string::npos;
  }

  TempDir dir;
  std::string path, err;
};

// A file in the written layout with the given voices' entries; counts as listed.
std::string scheduleWith(const std::string &voices, int voiceCount, int entryCount,
                         const std::string &version = "1.20070707") {
  // The counts are written exactly as passed and are not checked against the voices, which lets a
  // test list wrong ones. The voices text goes in just before the closing tag, so a caller can
  // append any other schedule-level element to it.
  return "<!-- c -->\n<schedule>\n<sonaxisfile_version>" + version +
         "</sonaxisfile_version>\n<title>T</title>\n<voicecount>" + std::to_string(voiceCount) +
         "</voicecount>\n<totalentrycount>" + std::to_string(entryCount) +
         "</totalentrycount>\n<loops>2</loops>\n" + voices + "</schedule>\n";
}

// The position only fills the id element. What ties entries to a voice is their parent value, so
// callers give entry() the same number. The description goes in unescaped: a caller that wants an
// ampersand in the result must write the entity itself.
std::string voiceXml(int position, const std::string &description, int type,
                     const std::vector<std::string> &entries) {
  std::string s = "<voice>\n<description>" + description + "</description>\n<id>" +
                  std::to_string(position) + "</id>\n<type>" + std::to_string(type) +
                  "</type>\n<voice_state>0</voice_state>\n<voice_hide>0</voice_hide>\n"
                  "<voice_mute>0</voice_mute>\n<entries>\n";
  for (const std::string &e : entries) s += e + "\n";
  return s + "</entries>\n</voice>\n";
}

// Volumes of 0.5, state 0, beat 4 and base 200 are the same defaults that plain() uses for the
// expected points, so the two must change together. %g keeps six significant digits, which is
// enough for the short values used here but would round a longer one.
std::string entry(int parent, double duration, double beat = 4, double base = 200) {
  char buffer[256];
  snprintf(buffer, sizeof buffer,
           "<entry parent=\"%d\" duration=\"%g\" volume_left=\"0.5\" volume_right=\"0.5\" "
           "beatfreq=\"%g\" basefreq=\"%g\" state=\"0\"/>",
           parent, duration, beat, base);
  return buffer;
}

TEST(DefaultSchedule, IsTheListedTextByteForByte) {
  const std::string text = main_DefaultSchedule;
  // A fixed length catches an edit anywhere in the text, while the searches below show which part
  // was meant to stay.
  EXPECT_EQ(text.size(), 6373u);
  // The closing tag is 11 characters long, so this also pins that no newline follows it.
  EXPECT_EQ(text.substr(text.size() - 11), "</schedule>");
  EXPECT_NE(text.find("<date>Tue Dec  4 00:00:00 2007\n</date>\n"), std::string::npos);
  EXPECT_NE(text.find("<sonaxis_version>0.1.20080307</sonaxis_version>"), std::string::npos);
  EXPECT_NE(text.find("<entry parent=\"0\" duration=\"9\" volume_left=\"0.72\" "
                      "volume_right=\"0.72\" beatfreq=\"0\" basefreq=\"262.35\" state=\"1\"/>\n"),
            std::string::npos);
  EXPECT_NE(text.find("<entry parent=\"1\" duration=\"4410\" volume_left=\"0.2\" "
                      "volume_right=\"0.2\" beatfreq=\"0\" basefreq=\"0\" state=\"1\"/>\n"),
            std::string::npos);
}

TEST_F(ScheduleReader, DefaultScheduleReadsBackWhole) {
  ASSERT_EQ(read(main_DefaultSchedule), 0);
  // Silence means that the version and both listed counts agree with what the text contains, since
  // a mismatch in any of them is reported as an error line.
  EXPECT_EQ(err, "");
  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 2u);
  // 45 points in the first voice and 1 in the second.
  EXPECT_EQ(graphPointCount(), 46);
  EXPECT_EQ(voices[0].description, "Meditative, spiking occasionally to maintain wakefulness");
  EXPECT_EQ(voices[0].type, 0);
  EXPECT_EQ(voices[0].state, 1);
  ASSERT_EQ(voices[0].points.size(), 45u);
  // The values of a Point are duration, left volume, right volume, beat, base and state, in the
  // order of the attributes in an entry.
  EXPECT_EQ(voices[0].points[0], (Point{9, 0.72, 0.72, 0, 262.35, 1}));
  EXPECT_EQ(voices[0].points[16], (Point{340, 0.77, 0.77, 3.9, 222.66, 1}));
  EXPECT_EQ(voices[0].points[44], (Point{64, 0.85, 0.85, 4.3, 140, 1}));
  double total = 0;
  // The first voice's 45 durations add up to the length of the single entry in the second voice,
  // so both voices last equally long.
  for (const Point &p : voices[0].points) total += p.duration;
  EXPECT_DOUBLE_EQ(total, 4410);
  EXPECT_EQ(voices[1],
            (Voice{"Steady-state, no variation", 1, 0, 0, 0, {{4410, 0.2, 0.2, 0, 0, 1}}}));
  EXPECT_STREQ(main_Info_Title, "Sonaxis Default Schedule");
  EXPECT_STREQ(main_Info_Description,
               "Basic meditation schedule with descending base frequency and compensating volume");
  EXPECT_STREQ(main_Info_Author, "Sonaxis");
  EXPECT_EQ(BB_Loops.load(), 1);

  // The engine got the same schedule.
  ASSERT_EQ(BB_VoiceCount, 2);
  // The engine's total is the length of the schedule, 4410, and not the sum over both voices,
  // which would be 8820.
  EXPECT_DOUBLE_EQ(BB_TotalDuration.load(), 4410);
  EXPECT_EQ(BB_Voice[0].entry_count, 45);
  EXPECT_EQ(BB_Voice[1].type, BB_VOICETYPE_PINKNOISE);
  // The engine holds half the beat frequency, so 6 here belongs to an entry with a beat of 12.
  EXPECT_DOUBLE_EQ(BB_Voice[0].entry[1].beatfreq_half, 6);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, path);
}

// The fingerprint that other members compare is taken from the engine after the load: for the
// default schedule 2 voices x 1 loop x 4410 s plus, per entry, the truncated product duration x
// (type + 1) x base x beat / 2, plus one, kept to 16 bits (worked out from the entry table).
TEST_F(ScheduleReader, LoadComputesTheScheduleFingerprint) {
  // Cleared first so that the value checked below can only come from this load.
  SN_ScheduleFingerprint = 0;
  ASSERT_EQ(read(main_DefaultSchedule), 0);
  // The voices, loops and seconds give 2 x 1 x 4410 = 8820 to start from. An entry with beat 0,
  // such as the first, adds just 1. Entry 16 adds far more: 340 x 1 x 222.66 x 3.9 / 2 is
  // 147623.58, truncated to 147623, plus one. That is already above 65535, so the 16-bit limit
  // matters for the result.
  EXPECT_EQ(SN_ScheduleFingerprint, 17672);
}

TEST_F(ScheduleReader, FingerprintIsLoggedWithTheNetworkDebugFlag) {
  SN_DebugFlag = 1;
  const int result = read(main_DefaultSchedule);
  // The flag is global and is cleared before any assertion, because a failing ASSERT returns from
  // the test at once and would leave logging on for later tests.
  SN_DebugFlag = 0;
  ASSERT_EQ(result, 0);
  EXPECT_NE(err.find("Full Schedule Fingerprint: " + std::to_string(SN_ScheduleFingerprint) + "\n"),
            std::string::npos)
      << err;
}

TEST_F(ScheduleReader, VersionMismatchIsReportedInFiveLinesAndStillLoads) {
  ASSERT_EQ(read(scheduleWith(voiceXml(0, "v", 0, {entry(0, 5)}), 1, 1, "1.2")), 0);
  EXPECT_NE(err.find("#Error# Unknown File Version...\n"), std::string::npos) << err;
  const size_t expected = err.find("#Error# Expected:\n");
  const size_t want = err.find("#Error# 1.20070707\n");
  const size_t got = err.find("#Error# Got:\n");
  // The newline keeps this search from stopping at the expected version, which also begins with
  // "1.2". The comparison of positions then checks that each value follows its own label.
  const size_t found = err.find("#Error# 1.2\n");
  EXPECT_TRUE(expected < want && want < got && got < found) << err;
  EXPECT_EQ(graphPointCount(), 1);
}

struct CountCase {
  const char *name;
  // These are the numbers the file claims. The test's file in fact holds 2 voices and 3 entries in
  // every case.
  int listedVoices, listedEntries;
  std::vector<std::string> lines;
};

// Each message gives the distance between listed and actual: 5 - 2 = 3 and 50 - 3 = 47, then 2 - 1
// = 1 and 3 - 1 = 2, then 2 + 4 = 6. In the last case the entry distance is 3 + 2147483648, which
// does not fit an int, and the reported number stops at 2147483647. The smallest int is spelled as
// a subtraction because 2147483648 is no int literal.
const CountCase countCases[] = {
    {"ListedLarger",
     5,
     50,
     {"Listed voice count larger than actual count by 3",
      "Listed entry count larger than actual count by 47"}},
    {"ListedSmaller",
     1,
     1,
     {"Listed voice count smaller than actual count by 1",
      "Listed entry count smaller than actual count by 2"}},
    {"Negative",
     -4,
     -2147483647 - 1,
     {"Listed voice count smaller than actual count by 6",
      "Listed entry count smaller than actual count by 2147483647"}},
};

class CountMismatch : public ScheduleReader, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountMismatch, IsReportedAndTheTrueCountsAreUsed) {
  const std::string voices =
      voiceXml(0, "a", 0, {entry(0, 5), entry(0, 6)}) + voiceXml(1, "b", 1, {entry(1, 11)});
  // A wrong count is no reason to refuse the file: the load still returns 0, and the voices are
  // built from the entries really present.
  ASSERT_EQ(read(scheduleWith(voices, GetParam().listedVoices, GetParam().listedEntries)), 0);
  for (const std::string &line : GetParam().lines) EXPECT_TRUE(errorLine(line)) << err;
  const std::vector<Voice> loaded = graphVoices();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].points.size(), 2u);
  // Duration 11 occurs only in the second voice, so finding it there shows that the wrong counts
  // did not shift entries between voices.
  EXPECT_EQ(loaded[1].points[0].duration, 11);
  EXPECT_EQ(loaded[1].description, "b");
}

// The case name becomes part of the test name. gtest accepts only letters, digits and underscores
// there and needs each name to be unique within the suite, which holds for all the case tables
// below too.
INSTANTIATE_TEST_SUITE_P(Counts, CountMismatch, ::testing::ValuesIn(countCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScheduleReader, EntryFieldsMayBeChildElementsInsideAnyElement) {
  // The first entry has no attributes and gives every field as a child element. The second mixes
  // both forms and hides its duration one level deeper, in an element the format does not define.
  const std::string voices =
      "<voice><description>kids</description><type>0</type><entries>"
      "<entry><parent>0</parent><duration>12.5</duration><volume_left>0.25</volume_left>"
      "<volume_right>0.75</volume_right><beatfreq>7</beatfreq><basefreq>300</basefreq>"
      "<state>1</state></entry>"
      "<entry parent=\"0\"><wrapper><duration>3</duration></wrapper><basefreq>90</basefreq>"
      "</entry></entries></voice>";
  ASSERT_EQ(read(scheduleWith(voices, 1, 2)), 0);
  const std::vector<Voice> loaded = graphVoices();
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(loaded[0].points.size(), 2u);
  EXPECT_EQ(loaded[0].points[0], (Point{12.5, 0.25, 0.75, 7, 300, 1}));
  // Only duration and base frequency were given, besides the parent; the volumes, beat and state
  // that were left out read as 0.
  EXPECT_EQ(loaded[0].points[1], (Point{3, 0, 0, 0, 90, 0}));
}

TEST_F(ScheduleReader, VoicesSharingAParentValueLoadAsOneWithTheFirstsProperties) {
  // The parent values run 0, 0, 0, 2 over three voice elements. That makes two runs, so two voices
  // with 3 and 1 points come out, and the third voice record is left over.
  const std::string voices = voiceXml(0, "first", 0, {entry(0, 1), entry(0, 2)}) +
                             voiceXml(1, "second", 1, {entry(0, 3)}) +
                             voiceXml(2, "third", 1, {entry(2, 4)});
  ASSERT_EQ(read(scheduleWith(voices, 3, 4)), 0);
  const std::vector<Voice> loaded = graphVoices();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].description, "first");
  EXPECT_EQ(loaded[0].points.size(), 3u);
  // Voice records are taken in file order, one per run of equal parent values.
  EXPECT_EQ(loaded[1].description, "second");
  EXPECT_EQ(loaded[1].points[0].duration, 4);
}

TEST_F(ScheduleReader, TextLedByABlankIsDropped) {
  std::string text = scheduleWith(voiceXml(0, " padded", 0, {entry(0, 5)}), 1, 1);
  // 16 is the length of the title element that scheduleWith() writes, so the whole element is
  // replaced and not just its text.
  text.replace(text.find("<title>T</title>"), 16, "<title> Spaced title</title>");
  ASSERT_EQ(read(text), 0);
  // The whole text is lost, not only its leading blank: a title of " Spaced title" comes back
  // empty, and so does the padded description.
  EXPECT_STREQ(main_Info_Title, "");
  EXPECT_EQ(graphVoices()[0].description, "");
}

TEST_F(ScheduleReader, EntitiesReadBackAsCharacters) {
  std::string text =
      scheduleWith(voiceXml(0, "Rain &amp; &lt;thunder&gt;", 0, {entry(0, 5)}), 1, 1);
  text.replace(text.find("<title>T</title>"), 16, "<title>Q&amp;A &quot;x&quot;</title>");
  ASSERT_EQ(read(text), 0);
  EXPECT_STREQ(main_Info_Title, "Q&A \"x\"");
  EXPECT_EQ(graphVoices()[0].description, "Rain & <thunder>");
}

TEST_F(ScheduleReader, MergeAppendsTheFilesVoices) {
  buildGraph({{"one", 0, 1, 0, 0, {{10, 0.1, 0.1, 1, 100, 0}}},
              {"two", 1, 0, 0, 0, {{10, 0.1, 0.1, 0, 0, 0}}},
              {"three", 1, 0, 0, 0, {{10, 0.1, 0.1, 0, 0, 0}}}});
  // A nonzero merge argument keeps the three voices of the graph and puts the file's two behind
  // them, so the file's first voice is found at index 3.
  ASSERT_EQ(read(main_DefaultSchedule, 1), 0);
  const std::vector<Voice> voices = graphVoices();
  ASSERT_EQ(voices.size(), 5u);
  EXPECT_EQ(voices[0].description, "one");
  EXPECT_EQ(voices[3].description, "Meditative, spiking occasionally to maintain wakefulness");
  // The title still comes from the merged file, although the voices are only added.
  EXPECT_STREQ(main_Info_Title, "Sonaxis Default Schedule");
  int selected = 0;
  for (const Voice &v : voices) selected += v.state;
  // Both "one" and the file's first voice carry state 1, so a plain append would leave two voices
  // selected. After the merge exactly one is.
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(BB_VoiceCount, 5);
  // The graph before the merge is the undo snapshot.
  EXPECT_EQ(SG_UndoRedo.TotalDataPointCount, 3);
}

TEST_F(ScheduleReader, NullFileNameChangesNothing) {
  buildGraph({{"keep", 0, 0, 0, 0, {{1, 1, 1, 1, 1, 0}}}});
  // Called directly, since read() would supply a real file name.
  EXPECT_EQ(main_XMLReadFile(nullptr, nullptr, 0), -1);
  EXPECT_EQ(graphVoices().size(), 1u);
}

// ---- Bad input ------------------------------------------------------------------------------

struct BadCase {
  const char *name;
  std::string text;
  int result;                 // what main_XMLReadFile returns
  // Left empty for cases that must fail, where the test compares the graph with kBefore instead.
  std::vector<Voice> loaded;  // the graph afterwards, when the load succeeded
};

// Its duration of 33 appears in no case below, so it identifies this voice both in the graph and
// in the undo snapshot.
const Voice kBefore = {"before", 0, 1, 0, 0, {{33, 0.3, 0.3, 3, 33, 0}}};

// Builds the voice that voiceXml() and entry() should produce when read back; the constants are
// the defaults written by those two helpers.
Voice plain(const std::string &description, std::vector<double> durations, int type = 0) {
  Voice v{description, type, 0, 0, 0, {}};
  for (double d : durations) v.points.push_back({d, 0.5, 0.5, 4, 200, 0});
  return v;
}

// Objects at namespace scope in one file are initialised from top to bottom, so this string and
// kBefore have to stay above the tables and tests that use them.
const std::string kLongName(600, 'q');

// In HugeAndOddNumbers the two parent values differ, so one voice element yields two voices, the
// second with empty properties. Duration 1e308 is cut to SG_MAX_DURATION and -30 is raised to 0.
// The volumes -1e400 and nan and the beat inf are not finite and leave 0. The hexadecimal 0x10
// reads as 16, and the state, far below the int range, ends at the smallest int.
const BadCase badCases[] = {
    {"EntriesBeforeTheCounts",
     "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version>" +
         voiceXml(0, "early", 0, {entry(0, 5), entry(0, 6)}) +
         "<voicecount>1</voicecount><totalentrycount>2</totalentrycount></schedule>",
     0,
     {plain("early", {5, 6})}},
    {"TotalEntryCountBeforeVoiceCount",
     "<schedule><totalentrycount>3</totalentrycount><voicecount>2</voicecount>" +
         voiceXml(0, "a", 0, {entry(0, 1), entry(0, 2)}) + voiceXml(1, "b", 1, {entry(1, 3)}) +
         "</schedule>",
     0,
     {plain("a", {1, 2}), plain("b", {3}, 1)}},
    {"NoTotalEntryCount",
     "<schedule><voicecount>1</voicecount>" + voiceXml(0, "n", 0, {entry(0, 8)}) + "</schedule>",
     0,
     {plain("n", {8})}},
    {"NoCountsAtAll",
     "<schedule>" + voiceXml(0, "n", 0, {entry(0, 8)}) + "</schedule>",
     0,
     {plain("n", {8})}},
    {"EntryFieldsAfterTheLastEntry",
     scheduleWith(voiceXml(0, "a", 0, {entry(0, 1)}) +
                      "<stray duration=\"99\" basefreq=\"99\"/><duration>77</duration>",
                  1, 1),
     0,
     {plain("a", {1})}},
    {"VoiceFieldsAfterTheLastVoice",
     scheduleWith(voiceXml(0, "a", 0, {entry(0, 1)}) +
                      "<description>late</description><type>1</type><voice_mute>1</voice_mute>",
                  1, 1),
     0,
     {plain("a", {1})}},
    {"EntriesOutsideAnyVoice",
     "<schedule><totalentrycount>2</totalentrycount>" + entry(0, 4) + entry(0, 5) + "</schedule>",
     0,
     {plain("", {4, 5})}},
    {"UnknownVoiceTypePlaysAsTone",
     scheduleWith(voiceXml(0, "odd", 7, {entry(0, 1)}) + voiceXml(1, "neg", -1, {entry(1, 2)}), 2,
                  2),
     0,
     {plain("odd", {1}), plain("neg", {2})}},
    {"HugeAndOddNumbers",
     scheduleWith(
         "<voice><entries><entry parent=\"99999999999999999999\" duration=\"1e308\" "
         "volume_left=\"-1e400\" volume_right=\"nan\" beatfreq=\"inf\" basefreq=\"0x10\" "
         "state=\"-99999999999\"/><entry parent=\"-5\" duration=\"-30\" volume_left=\"0.5\" "
         "volume_right=\"0.5\" beatfreq=\"4\" basefreq=\"200\" state=\"0\"/>"
         "</entries></voice><loops>99999999999999</loops><stereoswap>-99999999999999</stereoswap>",
         1, 2),
     0,
     {Voice{"", 0, 0, 0, 0, {{SG_MAX_DURATION, 0, 0, 0, 16, -2147483647 - 1}}},
      Voice{"", 0, 0, 0, 0, {{0, 0.5, 0.5, 4, 200, 0}}}}},
    {"OverlongElementNames",
     scheduleWith("<" + kLongName + " duration=\"5\">text<" + kLongName + "/></" + kLongName + ">" +
                      voiceXml(0, "a", 0, {entry(0, 1)}),
                  1, 1),
     0,
     {plain("a", {1})}},
    {"WellFormedButNoEntries",
     "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><voicecount>3"
     "</voicecount><totalentrycount>9</totalentrycount></schedule>",
     -1,
     {}},
    {"SomeOtherMarkup", "<html><body><p duration=\"3\">hello</p></body></html>", -1, {}},
    {"DamagedAfterTheVersion",
     "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><loops>5</loops>" +
         voiceXml(0, "a", 0, {entry(0, 1)}) + "<voice><entries><entry parent=\"1\" dur",
     -1,
     {}},
    {"DamagedBadEntity", scheduleWith(voiceXml(0, "a &bogus; b", 0, {entry(0, 1)}), 1, 1), -1, {}},
};

// The cases share a few rules. Counts may be missing, late or in either order, because entries are
// taken as they come. Fields that follow the last entry or voice must not alter it. Entries
// without a voice element still load, with empty properties. Damaged markup, or markup without a
// single entry, fails as a whole.
class BadInput : public ScheduleReader, public ::testing::WithParamInterface<BadCase> {};

// The first duration held by the undo snapshot, or -1 when it is empty.
double undoFirstDuration() {
  return SG_UndoRedo.TotalDataPointCount > 0 ? SG_UndoRedo.DPdata[0].duration : -1;
}

TEST_P(BadInput, LoadsWhatIsValidOrLeavesTheScheduleAlone) {
  // The schedule on screen, and an older state in the undo snapshot.
  buildGraph({kBefore});
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 1, 1), 1);
  // 77 marks the older snapshot and 33 the graph, so the first duration in the undo snapshot tells
  // afterwards which of the two it holds.
  SG_UndoRedo.DPdata[0].duration = 77;
  const int result = read(GetParam().text);
  EXPECT_EQ(result, GetParam().result) << err;
  // A load makes the schedule shown before it the undo state; a failure keeps the old one.
  EXPECT_EQ(undoFirstDuration(), result == 0 ? 33 : 77);
  if (result == 0) {
    std::vector<Voice> loaded = graphVoices();
    // Fatal on purpose: the loop below indexes both lists with one counter and must not run when
    // their lengths differ.
    ASSERT_EQ(loaded.size(), GetParam().loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(loaded[i], GetParam().loaded[i]);
    for (const Voice &v : loaded)
      for (const Point &p : v.points)
        EXPECT_TRUE(std::isfinite(p.duration) && std::isfinite(p.volume_left) &&
                    std::isfinite(p.volume_right) && std::isfinite(p.beatfreq) &&
                    std::isfinite(p.basefreq));
    // The engine has to follow the graph, even where the number of voices differs from the number
    // of voice elements in the file.
    EXPECT_EQ(BB_VoiceCount, int(loaded.size()));
  } else {
    EXPECT_EQ(graphVoices(), std::vector<Voice>{kBefore});
    EXPECT_NE(err.find("#Error#"), std::string::npos) << "a failure says so";
    // The name was empty at the start, so a failed load must not have recorded the path it tried.
    EXPECT_TRUE(main_sCurrentSonaxisFilenameAndPath.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(badCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A failed load changes nothing ------------------------------------------------------------

// Everything a load may set, as a value to compare before and after.
struct Everything {
  std::vector<Voice> graph;
  // The cursor is the engine's current entry in its first voice, or -1 when the engine has no
  // voices.
  int engineVoices, cursor, loops, loopCount, swap;
  // undoFirst is the first duration in the undo snapshot, or -1 when that is empty.
  double left, right, undoFirst;
  std::string title, description, author, current;
  // Doubles are compared exactly. A failed load should not touch them at all, so there is no
  // rounding to allow for.
  bool operator==(const Everything &o) const {
    return graph == o.graph && engineVoices == o.engineVoices && cursor == o.cursor &&
           loops == o.loops && loopCount == o.loopCount && swap == o.swap && left == o.left &&
           right == o.right && undoFirst == o.undoFirst && title == o.title &&
           description == o.description && author == o.author && current == o.current;
  }
};

// gtest finds this operator through the type's namespace and uses it to print both states when a
// comparison fails; without it the output would be raw bytes.
std::ostream &operator<<(std::ostream &os, const Everything &e) {
  os << "graph";
  for (const Voice &v : e.graph) os << " " << v;
  return os << "; engine " << e.engineVoices << " voices, cursor " << e.cursor << "; loops "
            << e.loops << "/" << e.loopCount << "; volumes " << e.left << "/" << e.right
            << "; swap " << e.swap << "; undo " << e.undoFirst << "; info \"" << e.title << "\" \""
            << e.description << "\" \"" << e.author << "\"; current \"" << e.current << "\"";
}

// The values must follow the order in which the members are declared. Five ints and three doubles
// stand side by side, so a swapped pair would still compile. The strings are copied, which keeps
// the snapshot valid when a load replaces the originals; none of the information pointers may be
// null here.
Everything everything() {
  return {graphVoices(),
          BB_VoiceCount,
          BB_VoiceCount > 0 ? BB_Voice[0].cur_entry : -1,
          BB_Loops.load(),
          BB_LoopCount.load(),
          BB_StereoSwap.load(),
          BB_VolumeOverall_left.load(),
          BB_VolumeOverall_right.load(),
          SG_UndoRedo.TotalDataPointCount > 0 ? SG_UndoRedo.DPdata[0].duration : -1,
          main_Info_Title,
          main_Info_Description,
          main_Info_Author,
          main_sCurrentSonaxisFilenameAndPath};
}

// A schedule in play: two points in the graph and the engine, the engine past its first entry,
// three loops, its own volumes, swap and information, an older state in the undo snapshot.
void establishPrevious() {
  buildGraph({{"before", 0, 1, 0, 0, {{33, 0.3, 0.3, 3, 33, 0}, {44, 0.4, 0.4, 4, 44, 0}}}});
  // Hands the graph to the engine, so it has to come after buildGraph(). The cursor is moved only
  // after that, on the voice the engine now holds.
  main_LoadBinauralBeatSoundEngine();
  // The second of two entries. A load that restarts the engine would show as a cursor of 0.
  BB_Voice[0].cur_entry = 1;
  main_SetLoops(3);
  // The volumes, the swap and the loop count all differ from those in kFullHeader, so any setting
  // that leaks from a failed file becomes visible.
  BB_VolumeOverall_left.store(0.4);
  BB_VolumeOverall_right.store(0.6);
  BB_StereoSwap.store(1);
  SG_StringAllocateAndCopy(&main_Info_Title, "Old title");
  SG_StringAllocateAndCopy(&main_Info_Description, "Old description");
  SG_StringAllocateAndCopy(&main_Info_Author, "Old author");
  main_sCurrentSonaxisFilenameAndPath = "previous.sonaxis";
  // ASSERT_EQ can be used here because the function returns void. A failure ends this helper only,
  // and the calling test goes on.
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 1, 1), 1);
  SG_UndoRedo.DPdata[0].duration = 77;
}

// A header that sets every setting there is, differently from establishPrevious.
const std::string kFullHeader =
    "<!-- c -->\n<schedule>\n<sonaxisfile_version>1.20070707</sonaxisfile_version>\n"
    "<title>New</title>\n<schedule_description>New d</schedule_description>\n"
    "<author>New a</author>\n<voicecount>1</voicecount>\n<totalentrycount>1</totalentrycount>\n"
    "<loops>5</loops>\n<overallvolume_left>0.1</overallvolume_left>\n"
    "<overallvolume_right>0.2</overallvolume_right>\n<stereoswap>0</stereoswap>\n";

// No expected result is stored, since every case must return -1.
struct FailedCase {
  const char *name;
  std::string text;
};

// The first three files carry a complete header, so all settings have been read by the time the
// fault or the lack of entries shows. They pass only if nothing is applied before the whole file
// is accepted. The last one does the same for old plain text: its loop line is valid, but the step
// has two numbers where a working one such as "0,10,60," has three.
const FailedCase failedCases[] = {
    {"DamagedAfterAFullHeader", kFullHeader + "<voice>\n<entries>\n</voice>\n"},
    {"DamagedInTheLastEntry", kFullHeader + voiceXml(0, "a", 0, {entry(0, 5)}) + "<entry dur"},
    {"WellFormedWithoutEntries", kFullHeader + "</schedule>\n"},
    {"MarkupWithoutTheVersion", "<schedule><title>New</title><loops>5</loops><voice>"},
    {"NotAScheduleAtAll", "just some words, no steps\n"},
    {"LegacyTextWithTooFewNumbers", "[LOOPS 5]\n10,20,\n"},
};

class FailedLoad : public ScheduleReader, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(FailedLoad, ReturnsMinusOneAndChangesNothing) {
  establishPrevious();
  // Taken after the setup and compared as one value, so a change in any recorded part fails the
  // test.
  const Everything before = everything();
  EXPECT_EQ(read(GetParam().text), -1) << err;
  EXPECT_EQ(everything(), before);
  EXPECT_NE(err.find("#Error#"), std::string::npos) << "a failure says so";
}

INSTANTIATE_TEST_SUITE_P(Files, FailedLoad, ::testing::ValuesIn(failedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same header, completed, is applied as a whole.
TEST_F(ScheduleReader, SuccessfulLoadAppliesTheWholeHeader) {
  establishPrevious();
  // The header is the one used by the failing cases. With one entry and the closing tag added it
  // must load, which shows that those cases do not fail because of the header.
  ASSERT_EQ(read(kFullHeader + voiceXml(0, "a", 0, {entry(0, 5)}) + "</schedule>\n"), 0) << err;
  const Everything after = everything();
  EXPECT_EQ(after.graph, (std::vector<Voice>{plain("a", {5})}));
  // establishPrevious() left the cursor at 1; the new schedule starts from its first entry.
  EXPECT_EQ(after.cursor, 0);
  EXPECT_EQ(after.loops, 5);
  // Exact comparison works because the text 0.1 and the literal 0.1 convert to the same double.
  EXPECT_EQ(after.left, 0.1);
  EXPECT_EQ(after.right, 0.2);
  EXPECT_EQ(after.swap, 0);
  EXPECT_EQ(after.title, "New");
  EXPECT_EQ(after.description, "New d");
  EXPECT_EQ(after.author, "New a");
  EXPECT_EQ(after.current, path);
  EXPECT_EQ(after.undoFirst, 33);  // the schedule shown before is the undo state
}

// A header that leaves settings out keeps them; the information strings and the loop count
// start afresh with every load.
TEST_F(ScheduleReader, SettingsAFileLeavesOutKeepTheirValues) {
  establishPrevious();
  // The header holds nothing but the version, so each value checked below is either kept from
  // before or a default.
  ASSERT_EQ(read("<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version>" +
                 voiceXml(0, "a", 0, {entry(0, 5)}) + "</schedule>"),
            0)
      << err;
  EXPECT_EQ(BB_VolumeOverall_left.load(), 0.4);
  EXPECT_EQ(BB_VolumeOverall_right.load(), 0.6);
  EXPECT_EQ(BB_StereoSwap.load(), 1);
  // Back to 1 and not the 3 set before, unlike the volumes and the swap, which stay as they were.
  EXPECT_EQ(BB_Loops.load(), 1);
  EXPECT_STREQ(main_Info_Title, "");
  EXPECT_STREQ(main_Info_Author, "");
}

// A number that is no finite value is refused with an error line: what it would replace stays
// (the setting as it was, an entry field at 0) and the rest of the file loads.
TEST_F(ScheduleReader, NonFiniteNumbersAreRefusedAndSaySo) {
  establishPrevious();
  // The overall volumes follow the voice element and still count as schedule settings, as
  // everything passed here ends up inside the schedule element.
  std::string text = scheduleWith(
      "<voice><entries><entry parent=\"0\" duration=\"inf\" volume_left=\"0.5\" "
      "volume_right=\"1e999\" beatfreq=\"nan\" basefreq=\"200\" state=\"0\"/></entries>"
      "</voice><overallvolume_left>nan</overallvolume_left>"
      "<overallvolume_right>-inf</overallvolume_right>",
      1, 1);
  ASSERT_EQ(read(text), 0) << err;
  // The three bad fields stay at 0: inf as duration, 1e999 as right volume because it overflows,
  // and nan as beat. The left volume and the base frequency beside them are kept.
  EXPECT_EQ(graphVoices()[0].points, (std::vector<Point>{{0, 0.5, 0, 0, 200, 0}}));
  EXPECT_EQ(BB_VolumeOverall_left.load(), 0.4);
  EXPECT_EQ(BB_VolumeOverall_right.load(), 0.6);
  // The message repeats the text as the file has it, so the overflowing number is reported as
  // 1e999 and not as inf.
  for (const char *value : {"inf", "1e999", "nan", "-inf"})
    EXPECT_TRUE(errorLine(std::string("Not a finite number, ignored: ") + value)) << err;
}

// ---- What a file's first characters decide ----------------------------------------------------

std::string legacyNotices;
// The hook is a plain function pointer that gets only the message, so the text has to be collected
// in a variable outside the fixture. Messages are appended, which makes a second notice visible.
void recordNotice(const char *message) { legacyNotices += std::string(message) + "\n"; }

enum class Outcome { Markup, Legacy, Damaged };

struct StartCase {
  const char *name;
  std::string text;
  Outcome outcome;
  const char *position;  // for a damaged file, where GLib found the fault
};

// Held as a std::string so that the table can put a byte order mark or blank lines in front of it
// with +.
const std::string kSchedule = main_DefaultSchedule;
// The default schedule with its first line (the comment) mistyped: "<!-" instead of "<!--".
std::string firstLineTypo() {
  std::string text = kSchedule;
  // Offset 3 from the start of the marker is its second dash, and exactly that character is
  // removed.
  text.erase(text.find("<!--") + 3, 1);
  return text;
}

const StartCase startCases[] = {
    {"PlainSchedule", kSchedule, Outcome::Markup, ""},
    {"ByteOrderMark", "\xEF\xBB\xBF" + kSchedule, Outcome::Markup, ""},
    {"LeadingBlankLines", "\n\r\n \t\n" + kSchedule, Outcome::Markup, ""},
    {"ByteOrderMarkAndBlanks", "\xEF\xBB\xBF \n" + kSchedule, Outcome::Markup, ""},
    {"TypoOnTheFirstLine", firstLineTypo(), Outcome::Damaged, "char"},
    {"ByteOrderMarkAndTypo", "\xEF\xBB\xBF" + firstLineTypo(), Outcome::Damaged, "char"},
    {"DamagedOnLineThree", "<schedule>\n<title>x</title>\n<voice></entries>\n", Outcome::Damaged,
     "line 3 char"},
    {"DamagedMarkupAfterBlanks", "  \n<a>1,2,3,</b>", Outcome::Damaged, "line 2 char"},
    {"LegacyText", "# old\n[LOOPS 2]\n0,10,60,\n10,10,30,\n", Outcome::Legacy, ""},
    {"LegacyTextLedByBlanks", "\n  0,10,60,\n10,10,30,\n", Outcome::Legacy, ""},
};

class FileStart : public ScheduleReader, public ::testing::WithParamInterface<StartCase> {
 protected:
  void SetUp() override {
    ScheduleReader::SetUp();
    // The string outlives each test object, so notices from the previous case would otherwise
    // still be in it.
    legacyNotices.clear();
    main_LegacyImportNotice = recordNotice;
  }
  void TearDown() override {
    // Put back before the base class cleans up, so later tests do not report into this recorder.
    main_LegacyImportNotice = saved;
    ScheduleReader::TearDown();
  }
  // This initialiser runs when the fixture is constructed, before SetUp() installs the recorder,
  // so it holds the hook that was there before.
  void (*saved)(const char *) = main_LegacyImportNotice;
};

TEST_P(FileStart, DecidesMarkupDamageOrLegacyImport) {
  main_sonaxis_guiflag = 0;
  buildGraph({kBefore});
  const int result = read(GetParam().text);
  const std::vector<Voice> voices = graphVoices();
  switch (GetParam().outcome) {
    case Outcome::Markup:
      ASSERT_EQ(result, 0) << err;
      // Neither the byte order mark nor leading blanks are worth a message; a warning would fail
      // here.
      EXPECT_EQ(err, "");
      EXPECT_EQ(graphPointCount(), 46);
      EXPECT_STREQ(main_Info_Title, "Sonaxis Default Schedule");
      EXPECT_EQ(legacyNotices, "");
      break;
    case Outcome::Legacy:
      ASSERT_EQ(result, 0) << err;
      ASSERT_EQ(voices.size(), 2u);
      EXPECT_EQ(voices[0].description, "Voice 0");
      EXPECT_EQ(voices[0].points.size(), 2u);
      // Said once, naming the file.
      EXPECT_EQ(legacyNotices, "Imported as an old plain-text schedule: " + path + "\n");
      break;
    case Outcome::Damaged:
      EXPECT_EQ(result, -1);
      // A damaged file is refused without a notice and without touching the graph.
      EXPECT_EQ(voices, std::vector<Voice>{kBefore});
      EXPECT_EQ(legacyNotices, "");
      EXPECT_NE(err.find("#Error# Damaged schedule file, not loaded: " + path + ": Error on line"),
                std::string::npos)
          << err;
      EXPECT_NE(err.find(GetParam().position), std::string::npos) << err;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileStart, ::testing::ValuesIn(startCases),
                         [](const auto &info) { return std::string(info.param.name); });

// In the console nobody installs a notice: the import is said on standard error.
TEST_F(ScheduleReader, LegacyImportIsSaidOnStandardErrorInTheConsole) {
  main_sonaxis_guiflag = 0;
  // One complete step is enough for the importer to accept the text.
  ASSERT_EQ(read("0,10,60,\n"), 0);
  EXPECT_NE(err.find("Imported as an old plain-text schedule: " + path + "\n"), std::string::npos)
      << err;
}

// A file that cannot be read is said so once, in GLib's words, and is not offered to the
// legacy importer (whose question would make no sense for it).
TEST_F(ScheduleReader, MissingFileIsReportedOnceAndChangesNothing) {
  buildGraph({kBefore});
  ::testing::internal::CaptureStderr();
  // read() cannot be used here because it would create the file first.
  EXPECT_EQ(main_XMLReadFile(dir.file("absent.sonaxis").c_str(), nullptr, 0), -1);
  const std::string e = ::testing::internal::GetCapturedStderr();
  const size_t first = e.find("absent.sonaxis");
  ASSERT_NE(first, std::string::npos) << e;
  // The search resumes one character after the first hit, so a second mention anywhere, on the
  // same line or another, is found.
  EXPECT_EQ(e.find("absent.sonaxis", first + 1), std::string::npos) << e;
  // Exactly one newline means one line of output in total, whatever it says about the file.
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  EXPECT_EQ(graphVoices(), std::vector<Voice>{kBefore});
  EXPECT_TRUE(main_sCurrentSonaxisFilenameAndPath.empty());
}

}  // namespace

namespace {

// Every voice type the program knows reads back as itself, and a file of them saved again is
// the same text (the date line apart): nothing of a later type is lost or renamed on the way.
TEST_F(ScheduleReader, EveryVoiceTypeRoundTripsByteForByte) {
  // The numeric types stay paired with a name that serves both as the voice's description and as
  // the trace shown when a check fails.
  const struct {
    int type;
    const char *name;
  } types[] = {
      {BB_VOICETYPE_BINAURALBEAT, "binaural beat"},
      {BB_VOICETYPE_PINKNOISE, "pink noise"},
      {BB_VOICETYPE_PCM, "audio file"},
      {BB_VOICETYPE_ISOCHRONIC, "isochronic tone"},
      {BB_VOICETYPE_MONAURAL, "monaural beat"},
      {BB_VOICETYPE_WHITENOISE, "white noise"},
      {BB_VOICETYPE_BROWNNOISE, "brown noise"},
  };
  std::vector<Voice> written;
  for (const auto &t : types) {
    SCOPED_TRACE(t.name);
    // Alone in a file, and all together in one below.
    resetState();
    // The fractions are sums of powers of two and survive being written as text and read back, so
    // the graphs can be compared exactly.
    const std::vector<Voice> one = {{t.name, t.type, 1, 0, 0, {{30, 0.25, 0.5, 7.5, 180, 1}}}};
    buildGraph(one);
    const std::string first = dir.file("first.sonaxis"), second = dir.file("second.sonaxis");
    ASSERT_EQ(main_XMLWriteFile(first.c_str()), 0);
    // Clears the graph before reading, so what is compared below must come from the file and not
    // from the voice just built.
    resetState();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(main_XMLReadFile(first.c_str(), nullptr, 0), 0);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Unknown voice type"), std::string::npos) << err;
    EXPECT_EQ(graphVoices(), one);
    if (t.type != BB_VOICETYPE_PCM) {  // the audio file itself does not exist
      ASSERT_EQ(BB_VoiceCount, 1);
      EXPECT_EQ(BB_Voice[0].type, t.type) << "the engine gets the type as it is";
    }
    ASSERT_EQ(main_XMLWriteFile(second.c_str()), 0);
    // Compares two saves, one made from the built graph and one from the graph read back. The date
    // is removed because it depends on when each was written.
    EXPECT_EQ(withoutDate(readFile(second)), withoutDate(readFile(first)));
    // Collected for the combined file. These voices have two points each, 10 + 5 = 15 long in
    // every one, so the second part also covers boundaries between neighbouring voices of
    // different types.
    written.push_back(
        {t.name, t.type, 0, 0, 0, {{10, 0.1, 0.1, 4, 220, 0}, {5, 0.2, 0.1, 3, 200, 0}}});
  }
  resetState();
  buildGraph(written);
  const std::string all = dir.file("all.sonaxis"), again = dir.file("again.sonaxis");
  ASSERT_EQ(main_XMLWriteFile(all.c_str()), 0);
  resetState();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(main_XMLReadFile(all.c_str(), nullptr, 0), 0);
  ::testing::internal::GetCapturedStderr();
  // Each voice must come back in its place with its own type, which also shows that the entries of
  // the seven voices were not joined or shifted.
  EXPECT_EQ(graphVoices(), written);
  ASSERT_EQ(main_XMLWriteFile(again.c_str()), 0);
  EXPECT_EQ(withoutDate(readFile(again)), withoutDate(readFile(all)));
}

// Types this version does not know play as binaural beats, and the load says so once, with the
// first such value, however many voices carry one.
TEST_F(ScheduleReader, UnknownVoiceTypesBecomeBinauralBeatAndAreReportedOnce) {
  // The count covers every voice with an unknown type, while the reported value is the first of
  // them in file order. For 42, 1, -3, 99 the type 1 is known, so the line names 42 and counts 3.
  // BB_VOICETYPE_COUNT is itself the first value past the known range.
  const struct {
    const char *name;
    std::vector<int> types;
    int reported;  // the value in the line; -1 no line
    int count;
  } cases[] = {
      {"all known", {0, 3, 6}, -1, 0},
      {"one past the last", {0, BB_VOICETYPE_COUNT}, BB_VOICETYPE_COUNT, 1},
      {"several, the first named", {42, 1, -3, 99}, 42, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so the state has to be cleared by hand between them.
    resetState();
    std::string voices;
    // The index serves as id and as parent value, which gives each voice its own run of entries;
    // with equal parents they would load as one voice.
    for (size_t i = 0; i < c.types.size(); ++i)
      voices += voiceXml(int(i), "v", c.types[i], {entry(int(i), 10)});
    ASSERT_EQ(read(scheduleWith(voices, int(c.types.size()), int(c.types.size()))), 0);
    const std::vector<Voice> loaded = graphVoices();
    ASSERT_EQ(loaded.size(), c.types.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
      const bool known = c.types[i] >= 0 && c.types[i] < BB_VOICETYPE_COUNT;
      // An unknown type becomes 0 without affecting its neighbours: 42, 1, -3, 99 loads as 0, 1,
      // 0, 0.
      EXPECT_EQ(loaded[i].type, known ? c.types[i] : 0) << i;
    }
    size_t lines = 0;
    // Counts every occurrence by restarting one character after the last hit, so a message for
    // each voice would give 3 in the last case instead of 1.
    for (size_t at = err.find("Unknown voice type"); at != std::string::npos;
         at = err.find("Unknown voice type", at + 1))
      ++lines;
    if (c.reported < 0) {
      EXPECT_EQ(lines, 0u) << err;
    } else {
      EXPECT_EQ(lines, 1u) << err;
      // The whole line is checked up to its end, including the path, so the user can tell which
      // file was meant.
      EXPECT_TRUE(errorLine("Unknown voice type " + std::to_string(c.reported) + " in " +
                            std::to_string(c.count) +
                            " voice(s), played as binaural beat: " + path))
          << err;
    }
  }
}

}  // namespace
