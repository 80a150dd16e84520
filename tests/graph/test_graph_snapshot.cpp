// The snapshot buffer: capture, restore in both modes, undo as redo, grouping keys, emptying.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GraphFixture.h"

using namespace graphtest;

namespace {

// Fills the module's point buffers, restores them into the graph and compares what comes back. A
// test either builds voices with AddVoice and captures them with SG_CopyDataPoints or
// SG_BackupDataPoints, or writes SG_UndoRedo by hand through Stage. It then calls
// SG_RestoreDataPoints and checks voice order, durations, or the text that Describe makes of the
// graph. The voice list, both buffers, the change flags and SG_DebugFlag are globals, so the order
// of calls within a test matters. Later tests parse captured stderr to check debug lines.
class GraphSnapshot : public GraphAreaTest {
 protected:
  void SetUp() override {
    GraphAreaTest::SetUp();
    Open(600, 300);
  }
};

// A fingerprint of the graph's values: per voice its type and description, then its points.
std::string Describe() {
  // Leaves out voice IDs, voice state and pixel positions, so a restore that renumbers voices can
  // still compare equal. A null description reads the same as an empty one, and %g keeps six
  // significant digits, so smaller differences do not show.
  std::string out;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    out += "voice " + std::to_string(v->type) + " '" + (v->description ? v->description : "") +
           "' h" + std::to_string(v->hide) + " m" + std::to_string(v->mute) + ":";
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      char point[160];
      snprintf(point, sizeof point, " [%g %g %g %g %g s%d]", p->duration, p->beatfreq,
               p->volume_left, p->volume_right, p->basefreq, p->state);
      out += point;
    }
    out += "\n";
  }
  return out;
}

// No voice lies at such an address, so a restore may compare these keys but must not follow them.
SG_Voice *Key(uintptr_t k) { return reinterpret_cast<SG_Voice *>(k); }

// Fills SG_UndoRedo as the file reader does: voice records, and points keyed by a number.
void Stage(const std::vector<int> &types, const std::vector<uintptr_t> &keys) {
  // A fatal assertion in a helper returns from the helper only, so after a failed allocation the
  // calling test still runs on.
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, static_cast<int>(types.size()),
                                  static_cast<int>(keys.size())),
            1);
  for (size_t i = 0; i < types.size(); ++i) {
    SG_UndoRedo.Voice[i].type = types[i];
    SG_StringAllocateAndCopy(&SG_UndoRedo.Voice[i].description,
                             ("staged " + std::to_string(i)).c_str());
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    SG_UndoRedo.DPdata[i].parent = Key(keys[i]);
    // Numbers the points from 1 in buffer order, so the durations in a restored voice tell which
    // staged points it received.
    SG_UndoRedo.DPdata[i].duration = static_cast<double>(i + 1);
    SG_UndoRedo.DPdata[i].basefreq = 100;
  }
}

TEST_F(GraphSnapshot, CaptureOfTheWholeGraphKeysPointsByVoice) {
  SG_Voice *a = AddVoice({{10}, {20}});
  SG_Voice *b = AddVoice({{30}}, 1);
  SG_Voice *c = AddVoice({{1}, {2}, {3}});
  SG_StringAllocateAndCopy(&b->description, "noise");
  c->hide = 1;
  SG_CopyDataPoints(graph(), &SG_CopyPaste, 0);

  EXPECT_EQ(SG_CopyPaste.TotalVoiceCount, 3);
  ASSERT_EQ(SG_CopyPaste.TotalDataPointCount, 6);
  // Points lie in voice order, one key each: two of a, one of b, three of c.
  const SG_Voice *keys[] = {a, a, b, c, c, c};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(SG_CopyPaste.DPdata[i].parent, keys[i]) << i;
  EXPECT_EQ(SG_CopyPaste.DPdata[1].duration, 20);
  EXPECT_EQ(SG_CopyPaste.OrigWidth, 600);
  EXPECT_EQ(SG_CopyPaste.OrigHeight, 300);
  // The longest voice counts, not the sum: a lasts 10 + 20 = 30, b 30 and c 6.
  EXPECT_EQ(SG_CopyPaste.OrigTotalDuration, 30);
  EXPECT_EQ(SG_CopyPaste.Voice[1].type, 1);
  EXPECT_STREQ(SG_CopyPaste.Voice[1].description, "noise");
  // The record needs its own copy of the text; a shared pointer would tie the buffer to the life
  // of the voice.
  EXPECT_NE(SG_CopyPaste.Voice[1].description, b->description);
  EXPECT_EQ(SG_CopyPaste.Voice[2].hide, 1);
  EXPECT_EQ(SG_CopyPaste.Voice[2].NextVoice, nullptr);
}

TEST_F(GraphSnapshot, CaptureOfSelectedPointsRecordsOnlyTheirVoices) {
  // The sixth value of a point is its state, and 1 means selected. Voice 0 has one such point,
  // voice 1 none and voice 2 two, which gives two voice records and three points.
  AddVoice({{1, 0, 0, 0, 0, 1}, {1}});
  AddVoice({{1}, {1}});
  SG_Voice *third = AddVoice({{1}, {2, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 1}});
  SG_CopyDataPoints(graph(), &SG_CopyPaste, 1);
  ASSERT_EQ(SG_CopyPaste.TotalVoiceCount, 2);
  ASSERT_EQ(SG_CopyPaste.TotalDataPointCount, 3);
  EXPECT_EQ(SG_CopyPaste.Voice[0].ID, 0);
  // Records are packed without gaps but keep the voice's ID, so record 1 carries ID 2.
  EXPECT_EQ(SG_CopyPaste.Voice[1].ID, 2);
  EXPECT_EQ(SG_CopyPaste.DPdata[1].parent, third);
  EXPECT_EQ(SG_CopyPaste.DPdata[2].duration, 3);
}

TEST_F(GraphSnapshot, CaptureWithNothingSelectedKeepsTheBuffer) {
  AddVoice({{1}, {2}});
  SG_CopyDataPoints(graph(), &SG_CopyPaste, 0);
  // The same address and a count of 2 after the second call show that the earlier capture was
  // neither replaced nor emptied.
  SG_DataPoint *before = SG_CopyPaste.DPdata;
  SG_CopyDataPoints(graph(), &SG_CopyPaste, 1);
  EXPECT_EQ(SG_CopyPaste.DPdata, before);
  EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
}

TEST_F(GraphSnapshot, RestoreUndoesAndASecondRestoreRedoes) {
  AddVoice({{10, 4, 0.2, 0.3, 200}, {20, 5, 0.4, 0.5, 300}, {30}});
  AddVoice({{5}}, 1);
  const std::string before = Describe();
  SG_BackupDataPoints(graph());

  // The edits touch the number of points, a value and a description, so undo has to bring back
  // each kind.
  SG_DeleteDataPoint(PointAt(SG_FirstVoice, 1), 0);
  SG_FirstVoice->FirstDataPoint->beatfreq = 9;
  SG_StringAllocateAndCopy(&VoiceAt(1)->description, "edited");
  const std::string edited = Describe();
  // Without a visible difference the comparisons below would pass even if a restore did nothing.
  ASSERT_NE(edited, before);

  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(Describe(), before);
  ExpectConsistentLinks();
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);

  // Works only because the first restore stored the edited graph in SG_UndoRedo before rebuilding
  // the old one.
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(Describe(), edited);
  ExpectConsistentLinks();
}

TEST_F(GraphSnapshot, RestoredVoicesAreRenumberedInOrder) {
  AddVoice({{1}});
  AddVoice({{2}});
  AddVoice({{3}});
  AddVoice({{4}});
  AddVoice({{5}});
  AddVoice({{6}});
  // VoiceAt counts positions, which shift after each deletion: 0 1 2 3 4 5 becomes 0 2 3 4 5, then
  // 0 3 4 5, then 0 3 5.
  SG_DeleteVoice(VoiceAt(1));
  SG_DeleteVoice(VoiceAt(1));
  SG_DeleteVoice(VoiceAt(2));
  ASSERT_EQ(VoiceIDs(), (std::vector<int>{0, 3, 5}));
  SG_BackupDataPoints(graph());
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(VoiceIDs(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Durations(VoiceAt(1)), (std::vector<double>{4}));
  EXPECT_EQ(Durations(VoiceAt(2)), (std::vector<double>{6}));
}

TEST_F(GraphSnapshot, AChangeOfKeyStartsTheNextVoice) {
  // Key 5 returns after 7 and must open a third voice: a point is compared with the one before it,
  // not with all keys seen. The runs hold points 1 2, then 3 4, then 5, and each run takes the
  // next voice record.
  Stage({0, 1, 2}, {5, 5, 7, 7, 5});
  SG_RestoreDataPoints(graph(), 0);
  ASSERT_EQ(SG_VoiceCount(), 3);
  EXPECT_EQ(Durations(VoiceAt(0)), (std::vector<double>{1, 2}));
  EXPECT_EQ(Durations(VoiceAt(1)), (std::vector<double>{3, 4}));
  EXPECT_EQ(Durations(VoiceAt(2)), (std::vector<double>{5}));
  EXPECT_EQ(VoiceAt(1)->type, 1);
  EXPECT_EQ(VoiceAt(2)->type, 2);
  EXPECT_STREQ(VoiceAt(2)->description, "staged 2");
  ExpectConsistentLinks();
}

TEST_F(GraphSnapshot, RunsBeyondTheVoiceRecordsBecomePlainVoices) {
  // Three runs of keys but only two voice records: the last run keeps its points in a plain
  // visible binaural voice instead of reading past the records.
  Stage({1, 1}, {1, 2, 2, 1});
  SG_RestoreDataPoints(graph(), 0);
  ASSERT_EQ(SG_VoiceCount(), 3);
  EXPECT_EQ(Durations(VoiceAt(2)), (std::vector<double>{4}));
  // Both staged records have type 1, so a 0 here cannot have come from either of them.
  EXPECT_EQ(VoiceAt(2)->type, 0);
  // EXPECT_STREQ tells null from empty, so the plain voice must have a real, empty string.
  EXPECT_STREQ(VoiceAt(2)->description, "");
  EXPECT_EQ(VoiceAt(2)->hide, 0);
  EXPECT_EQ(VoiceAt(1)->type, 1);
  ExpectConsistentLinks();
}

TEST_F(GraphSnapshot, AppendingAWholeCaptureDuplicatesEveryVoice) {
  AddVoice({{1}, {2}});
  AddVoice({{3}});
  SG_Voice *hidden = AddVoice({{4}});
  hidden->hide = 1;
  SG_SelectVoice(VoiceAt(1));
  SG_BackupDataPoints(graph());
  // Mode 1 adds the buffer's voices after the present ones instead of replacing them, so three
  // voices become six.
  SG_RestoreDataPoints(graph(), 1);

  ASSERT_EQ(SG_VoiceCount(), 6);
  EXPECT_EQ(VoiceIDs(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Durations(VoiceAt(3)), (std::vector<double>{1, 2}));
  EXPECT_EQ(VoiceAt(5)->hide, 1);
  // The captured voices include the selected one, and its copy must not arrive selected as well.
  // Hidden voices are left out of the count.
  int selectedVisible = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 0 && v->state == 1) ++selectedVisible;
  }
  EXPECT_EQ(selectedVisible, 1);
  EXPECT_EQ(VoiceAt(1)->state, 1);
  ExpectConsistentLinks();
}

TEST_F(GraphSnapshot, RestoreOntoAnEmptyGraphLeavesNothingToUndo) {
  Stage({0}, {1, 1});
  SG_RestoreDataPoints(graph(), 0);
  ASSERT_EQ(SG_VoiceCount(), 1);
  // The graph held nothing before the restore, so there was nothing to store for undo, and the
  // second restore finds an empty buffer and leaves the graph as it is.
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  const std::string loaded = Describe();
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(Describe(), loaded);
}

// The captured lines, one string each.
std::vector<std::string> Lines(const std::string &captured) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < captured.size()) {
    const size_t end = captured.find('\n', start);
    // Without a final newline end is npos; substr then stops at the end of the text and the next
    // line ends the loop. Both "a\nb" and "a\nb\n" give two entries.
    out.push_back(captured.substr(start, end - start));
    start = end == std::string::npos ? captured.size() : end + 1;
  }
  return out;
}

// A debug line taken apart: "<file> <line>: <text>".
struct DebugLine {
  std::string file, text;
};

// False unless the line has that form, with a line number of digits only.
bool ParseDebugLine(const std::string &line, DebugLine *out) {
  const size_t space = line.find(' ');
  const size_t colon = line.find(": ");
  if (space == std::string::npos || colon == std::string::npos || colon <= space + 1) return false;
  // The first character after the space that is no digit must be the colon itself. In "a.cpp 12:
  // x" the space is at 5 and the search from 6 stops at 8, where the colon is.
  if (line.find_first_not_of("0123456789", space + 1) != colon) return false;
  out->file = line.substr(0, space);
  out->text = line.substr(colon + 2);
  return true;
}

// The texts of captured debug lines, each checked for the lead of one of the module's source
// files, "ScheduleGUI_<part>.cpp <line>: ".
std::vector<std::string> DebugTexts(const std::string &captured) {
  std::vector<std::string> out;
  for (const std::string &line : Lines(captured)) {
    DebugLine parsed;
    const bool numbered = ParseDebugLine(line, &parsed) &&
                          parsed.file.rfind("ScheduleGUI_", 0) == 0 && parsed.file.size() > 4 &&
                          parsed.file.compare(parsed.file.size() - 4, 4, ".cpp") == 0;
    // Not fatal, so one malformed line fails the test while the texts of the others are still
    // collected.
    EXPECT_TRUE(numbered) << line;
    if (numbered) out.push_back(parsed.text);
  }
  return out;
}

// Each debug line names the file that wrote it: lines from two files of the module, written
// one after the other, carry two different names.
TEST_F(GraphSnapshot, DebugLinesNameTheirSourceFile) {
  SG_DebugFlag = 1;
  testing::internal::CaptureStderr();
  char *text = nullptr;
  // Copying a null string makes an empty one and logs "Creating empty string", the line expected
  // from the model file.
  SG_StringAllocateAndCopy(&text, nullptr);
  SG_BackupData buffer{};
  ASSERT_EQ(SG_AllocateBackupData(&buffer, 1, 1), 1);
  SG_CleanupBackupData(&buffer);
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  SG_DebugFlag = 0;
  g_free(text);
  int fromModel = 0, fromSnapshot = 0;
  for (const std::string &line : lines) {
    DebugLine parsed;
    ASSERT_TRUE(ParseDebugLine(line, &parsed)) << line;
    if (parsed.text == "Creating empty string") {
      EXPECT_EQ(parsed.file, "ScheduleGUI_model.cpp");
      ++fromModel;
    }
    // Compares only up to "0x", since the address after it differs from run to run.
    if (parsed.text.rfind("Cleaningup SG_BackupData: 0x", 0) == 0) {
      EXPECT_EQ(parsed.file, "ScheduleGUI_snapshot.cpp");
      ++fromSnapshot;
    }
  }
  EXPECT_EQ(fromModel, 1) << testing::PrintToString(lines);
  // A lower bound, so further cleanups, such as one during allocation, do not fail the test.
  EXPECT_GE(fromSnapshot, 1) << testing::PrintToString(lines);
}

TEST_F(GraphSnapshot, RestoreLogsOnlyInDebugMode) {
  Stage({0, 1}, {5, 5, 7});
  testing::internal::CaptureStderr();
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  SG_DebugFlag = 1;
  // The first restore used up the staged data, and the graph was empty, so nothing took its place.
  // This time the graph holds three points, which the restore copies for undo; the "Copy" line
  // below reports them.
  Stage({0, 1}, {5, 5, 7});
  testing::internal::CaptureStderr();
  SG_RestoreDataPoints(graph(), 0);
  const std::vector<std::string> texts = DebugTexts(testing::internal::GetCapturedStderr());
  SG_DebugFlag = 0;
  std::vector<std::string> restoring;
  for (const std::string &t : texts) {
    // Keeps just the restore's own messages, since other debug lines may come between them.
    if (t.rfind("Found new voice", 0) == 0 || t.rfind("Finished Restoration", 0) == 0)
      restoring.push_back(t);
  }
  EXPECT_EQ(restoring, (std::vector<std::string>{"Found new voice, ID: 0", "Found new voice, ID: 1",
                                                 "Finished Restoration, Pasted Points: 3"}));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Copy: DataPoints to copy: 3"), texts.end());
}

TEST_F(GraphSnapshot, RestoreFromAnEmptySnapshotChangesNothing) {
  AddVoice({{1}});
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(SG_VoiceCount(), 1);
  // A restore with nothing to bring back must not mark the schedule as changed.
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(GraphSnapshot, RestorePositionsTheRebuiltPoints) {
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  AddVoice({{30, 10}, {30, 5}});
  SG_BackupDataPoints(graph());
  SG_RestoreDataPoints(graph(), 0);
  const SG_DataPoint *second = PointAt(SG_FirstVoice, 1);
  // The voice lasts 60 seconds across 600 pixels, so a point starting at 30 lies at x 300. Its
  // beat of 5 is half the largest, 10, which puts it at half the height of 300.
  EXPECT_DOUBLE_EQ(second->x, 300);
  EXPECT_DOUBLE_EQ(second->y, 150);
}

TEST_F(GraphSnapshot, EmptyingKeepsTheVoiceCountAndAllocationSetsIt) {
  SG_BackupData buffer{};
  ASSERT_EQ(SG_AllocateBackupData(&buffer, 2, 3), 1);
  SG_StringAllocateAndCopy(&buffer.Voice[1].description, "text");
  SG_CleanupBackupData(&buffer);
  EXPECT_EQ(buffer.Voice, nullptr);
  EXPECT_EQ(buffer.DPdata, nullptr);
  EXPECT_EQ(buffer.TotalDataPointCount, 0);
  // The voice count outlives the records, so it cannot tell whether the buffer is empty; the null
  // pointers and the point count can.
  EXPECT_EQ(buffer.TotalVoiceCount, 2);
  ASSERT_EQ(SG_AllocateBackupData(&buffer, 4, 1), 1);
  EXPECT_EQ(buffer.TotalVoiceCount, 4);
  EXPECT_EQ(buffer.Voice[3].description, nullptr);
  SG_CleanupBackupData(&buffer);
  SG_CleanupBackupData(nullptr);
}

TEST_F(GraphSnapshot, AllocationThatCannotSucceedLeavesTheBufferEmpty) {
  SG_BackupData buffer{};
  // Filled first, so the refused request below also has to release what the buffer already held.
  ASSERT_EQ(SG_AllocateBackupData(&buffer, 1, 1), 1);
  EXPECT_EQ(SG_AllocateBackupData(&buffer, 0, 5), 0);
  EXPECT_EQ(buffer.Voice, nullptr);
  EXPECT_EQ(buffer.DPdata, nullptr);
  EXPECT_EQ(SG_AllocateBackupData(&buffer, 2, -1), 0);
  EXPECT_EQ(buffer.DPdata, nullptr);
  EXPECT_EQ(buffer.TotalDataPointCount, 0);
}

}  // namespace
