// Clipboard and undo: copy, paste at the copied times, paste at the end of the schedule, the
// leftmost selected point, and the one undo level that is also redo.
#include "EditFixture.h"

namespace edittest {
namespace {

using ClipboardTest = EditTest;

// Voice 0 lasts 40 s in one point; voice 1 has points at 0, 10, 20, 30 s (beats 2, 4, 6, 8),
// the ones at 10 and 20 s selected. 15 px per second.
SG_Voice *TwoVoices() {
  AddVoice({{40, 1}});
  return AddVoice({{10, 2}, {10, 4, 0.5, 0.5, 100, 1}, {10, 6, 0.5, 0.5, 100, 1}, {10, 8}});
}

std::vector<double> Starts(const SG_Voice *voice) {
  std::vector<double> out;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint)
    out.push_back(StartTime(p));
  return out;
}

TEST_F(ClipboardTest, PasteLandsJustBeforeThePointsItWasCopiedFrom) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  ASSERT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
  SG_PasteSelectedDataPoints(graph(), 1);
  ASSERT_EQ(CountPoints(v), 6);
  ExpectNear(Durations(v), {10, 0, 10, 0, 10, 10});
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 0, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->beatfreq, 4);
  EXPECT_DOUBLE_EQ(PointAt(v, 3)->beatfreq, 6);
  EXPECT_EQ(CountPoints(SG_FirstVoice), 1);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2) << "pasting does not use up the clipboard";
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteAtTheTimeOfAFirstPointTakesOverItsSegment) {
  SG_Voice *v = AddVoice({{10, 2, 0.5, 0.5, 100, 1}, {30, 4}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_PasteSelectedDataPoints(graph(), 1);
  ASSERT_EQ(CountPoints(v), 3);
  ExpectNear(Durations(v), {0, 10, 30});
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 0}));
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteWithoutDeselectKeepsTheSelection) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_PasteSelectedDataPoints(graph(), 0);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 1, 1, 0}));
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteKeepsTheCopiedTimesInSecondsAfterRescaling) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());

  // The schedule grows from 40 to 80 s: voice 0 now decides the length.
  SG_FirstVoice->FirstDataPoint->duration = 80;
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_BackupDataPoints(graph());  // as the window's paste command does
  SG_PasteSelectedDataPoints(graph(), 1);
  ExpectNear(Starts(v), {0, 10, 10, 20, 20, 30});
  EXPECT_CONSISTENT();

  // A wider graph: the same seconds again.
  SG_RestoreDataPoints(graph(), 0);  // undo the paste
  graphtest::GraphArea wide(800, kH);
  ASSERT_TRUE(wide.Ready());
  SG_ConvertDataToXY(wide.widget());
  SG_PasteSelectedDataPoints(wide.widget(), 1);
  ExpectNear(Starts(VoiceAt(1)), {0, 10, 10, 20, 20, 30});
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteIntoADeletedVoiceChangesNothing) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_DeleteVoice(v);
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_PasteSelectedDataPoints(graph(), 1);
  EXPECT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(CountPoints(SG_FirstVoice), 1);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PastePastTheEndBringsItsDurationAndLengthensTheSchedule) {
  // A point at 300 s lasting 50 s is copied, then the schedule is cut to 200 s.
  SG_Voice *v = AddVoice({{300, 1}, {50, 2, 0.5, 0.5, 100, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_TruncateSchedule(graph(), 200);
  ASSERT_EQ(CountPoints(v), 1);
  SG_PasteSelectedDataPoints(graph(), 1);
  ASSERT_EQ(CountPoints(v), 2);
  ExpectNear(Durations(v), {300, 50});
  EXPECT_NEAR(SG_TotalScheduleDuration, 350, 1e-9);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->beatfreq, 2);
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteAfterTheEndOfAShorterVoiceGetsDurationZero) {
  AddVoice({{60, 1}});
  SG_Voice *v = AddVoice({{10, 2}, {10, 3}, {10, 4}, {10, 5, 0.5, 0.5, 100, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());  // the point at 30 s
  PointAt(v, 2)->state = 1;
  SG_DeleteDataPoints(graph(), 1, 1);  // voice 1 now ends at 20 s
  ASSERT_EQ(CountPoints(v), 2);
  SG_PasteSelectedDataPoints(graph(), 1);
  ASSERT_EQ(CountPoints(v), 3);
  ExpectNear(Starts(v), {0, 10, 30});
  ExpectNear(Durations(v), {10, 20, 0});
  EXPECT_NEAR(SG_TotalScheduleDuration, 60, 1e-9);
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, CopyWithNothingSelectedKeepsTheClipboard) {
  TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_DeselectDataPoints();
  SG_CopySelectedDataPoints(graph());
  EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
}

TEST_F(ClipboardTest, EmptyClipboardPastesNothing) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_PasteSelectedDataPoints(graph(), 1);
  SG_PasteDataPointsAtEnd(graph());
  EXPECT_EQ(CountPoints(v), 4);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(ClipboardTest, PasteAtEndFollowsTheFormerEndOfTheSchedule) {
  // 100-second schedule; voice 1's points at 0, 10, 20, 30 s, those at 10 and 20 s copied.
  SG_Voice *first = AddVoice({{100, 1}});
  SG_Voice *v = AddVoice({{10, 2}, {10, 4, 0.5, 0.5, 100, 1}, {10, 6, 0.5, 0.5, 100, 1}, {70, 8}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_PasteDataPointsAtEnd(graph());
  ASSERT_EQ(CountPoints(v), 6);
  ExpectNear(Starts(v), {0, 10, 20, 30, 100, 110});
  ExpectNear(Durations(v), {10, 10, 10, 70, 10, 0});
  EXPECT_EQ(States(v), (std::vector<int>{0, 0, 0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(PointAt(v, 4)->beatfreq, 4);
  EXPECT_DOUBLE_EQ(PointAt(v, 5)->beatfreq, 6);
  EXPECT_NEAR(SG_TotalScheduleDuration, 110, 1e-9);
  ExpectNear(Durations(first), {110});
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, PasteAtEndOfOnePointKeepsTheLength) {
  AddVoice({{100, 1}});
  SG_Voice *v = AddVoice({{10, 2}, {10, 4, 0.5, 0.5, 100, 1}, {80, 8}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_CopySelectedDataPoints(graph());
  SG_PasteDataPointsAtEnd(graph());
  ExpectNear(Starts(v), {0, 10, 20, 100});
  ExpectNear(Durations(v), {10, 10, 80, 0});
  EXPECT_NEAR(SG_TotalScheduleDuration, 100, 1e-9);
  EXPECT_CONSISTENT();
}

TEST_F(ClipboardTest, LeftmostSelectedPointOfTheVisibleVoices) {
  SG_Voice *a = AddVoice({{50, 1}, {50, 2, 0.5, 0.5, 100, 1}});       // selected at 50 s
  SG_Voice *b = AddVoice({{70, 1}, {30, 2, 0.5, 0.5, 100, 1}});       // selected at 70 s
  SG_Voice *hidden = AddVoice({{10, 1}, {90, 2, 0.5, 0.5, 100, 1}});  // at 10 s, hidden
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  EXPECT_EQ(SG_GetLeftmostSelectedDP(), PointAt(a, 1)) << "a last point counts";
  PointAt(a, 1)->state = 0;
  EXPECT_EQ(SG_GetLeftmostSelectedDP(), PointAt(b, 1));
  SG_DeselectDataPoints();
  EXPECT_EQ(SG_GetLeftmostSelectedDP(), nullptr);
}

TEST_F(ClipboardTest, EditUndoUndoBringsTheEditBack) {
  // Beat view, 4 points of 10 s: P1 at (150, 150).
  SG_Voice *v = AddVoice({{10, 2}, {10, 4}, {10, 6}, {10, 8}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  Drag(150, 150, 225, 180);  // P1 to 15 s, 3.2 Hz
  ExpectNear(Durations(v), {15, 5, 10, 10});

  SG_RestoreDataPoints(graph(), 0);
  v = SG_FirstVoice;
  ExpectNear(Durations(v), {10, 10, 10, 10});
  EXPECT_NEAR(PointAt(v, 1)->beatfreq, 4, 1e-9);
  EXPECT_CONSISTENT();

  SG_RestoreDataPoints(graph(), 0);
  v = SG_FirstVoice;
  ExpectNear(Durations(v), {15, 5, 10, 10});
  EXPECT_NEAR(PointAt(v, 1)->beatfreq, 3.2, 1e-9);
  EXPECT_CONSISTENT();

  // A new edit after an undo replaces the redo state.
  SG_RestoreDataPoints(graph(), 0);
  Press(2, PointAt(SG_FirstVoice, 3)->x, PointAt(SG_FirstVoice, 3)->y);
  ExpectNear(Durations(SG_FirstVoice), {10, 10, 20});
  SG_RestoreDataPoints(graph(), 0);
  ExpectNear(Durations(SG_FirstVoice), {10, 10, 10, 10});
  EXPECT_CONSISTENT();
}

}  // namespace
}  // namespace edittest
