// Pointer editing: hit test, selecting, dragging with the edge rules, rubber band, double-click
// insertion, middle-click deletion and the properties dialog, all through the event handlers.
#include <cmath>

#include "EditFixture.h"

namespace edittest {
namespace {

using PointerTest = EditTest;

// Beat view, one voice of 10 s + 10 s: P0 at (0, 0), P1 at (300, 150); P0's copy at (600, 0).
void TwoPointVoice() { AddVoice({{10, 10}, {10, 5}}); }

// Beat view, four 10-second points of beat 2, 4, 6, 8 Hz: 15 px/s, 37.5 px/Hz, at
// (0, 225), (150, 150), (300, 75), (450, 0).
void FourPointVoice() { AddVoice({{10, 2}, {10, 4}, {10, 6}, {10, 8}}); }

struct HitCase {
  const char *name;
  double x, y;
  int expected;  // point index, or -1 for no hit
};

TEST_F(PointerTest, HitSquareIsStrictlyWithinSixPixels) {
  const HitCase cases[] = {
      {"right 5.9", 305.9, 150, 1},
      {"right 6", 306, 150, -1},
      {"left 5.9", 294.1, 150, 1},
      {"left 6", 294, 150, -1},
      {"below 5.9", 300, 155.9, 1},
      {"below 6", 300, 156, -1},
      {"above 5.9", 300, 144.1, 1},
      {"above 6", 300, 144, -1},
      {"first point", 5.9, 5.9, 0},
      {"right-edge copy of first", 597, 3, 0},
      {"copy, 6 short of the edge", 594, 0, -1},
  };
  for (const HitCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    TwoPointVoice();
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_Voice *v = SG_FirstVoice;
    SG_DataPoint *want = c.expected < 0 ? nullptr : PointAt(v, c.expected);
    EXPECT_EQ(SG_TestXYForDataPoint(c.x, c.y, kW), want);

    // The press handler agrees: a hit grabs and selects the point, a miss starts a box.
    Press(1, c.x, c.y);
    EXPECT_EQ(SG_CurrentDataPoint, want);
    EXPECT_EQ(SG_SelectionBox, want ? 0 : 1);
    if (want) {
      EXPECT_EQ(want->state, 1);
    }
    Release(1, c.x, c.y, GDK_BUTTON1_MASK);
    EXPECT_EQ(SG_SelectionBox, 0);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, HiddenVoicesAreNeverHit) {
  SG_Voice *hidden = AddVoice({{10, 10}, {10, 5}});
  SG_Voice *shown = AddVoice({{10, 10}, {10, 5}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  EXPECT_EQ(SG_TestXYForDataPoint(300, 150, kW), PointAt(shown, 1));
  shown->hide = 1;
  EXPECT_EQ(SG_TestXYForDataPoint(300, 150, kW), nullptr);
}

struct ClickCase {
  const char *name;
  int p1Before;  // P1's state before the press (P0 is always selected)
  guint modifiers;
  int p0After, p1After;
};

TEST_F(PointerTest, PressOnPointSelectsWithShiftAndControlRules) {
  const ClickCase cases[] = {
      {"plain click replaces the selection", 0, 0, 0, 1},
      {"shift click adds", 0, GDK_SHIFT_MASK, 1, 1},
      {"control click on a selected point removes it", 1, GDK_CONTROL_MASK, 1, 0},
      {"plain click on a selected point keeps the selection", 1, 0, 1, 1},
  };
  for (const ClickCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    AddVoice({{5}});
    SG_Voice *v = AddVoice({{10, 10, 0.5, 0.5, 100, 1}, {10, 5, 0.5, 0.5, 100, c.p1Before}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    ASSERT_EQ(SG_FirstVoice->state, 1);

    Press(1, 300, 150, c.modifiers);
    EXPECT_EQ(States(v), (std::vector<int>{c.p0After, c.p1After}));
    EXPECT_EQ(v->state, 1) << "the point's voice becomes the selected voice";
    EXPECT_EQ(SG_FirstVoice->state, 0);
    EXPECT_EQ(SG_UndoRedo.TotalDataPointCount, 3) << "a press on a point takes a snapshot";
    Release(1, 300, 150, GDK_BUTTON1_MASK);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, PressOnEmptySpaceSnapshotsAndDeselectsOnlyWithoutModifiers) {
  const struct {
    const char *name;
    guint modifiers;
    bool snapshot;
  } cases[] = {
      {"plain", 0, true}, {"shift", GDK_SHIFT_MASK, false}, {"control", GDK_CONTROL_MASK, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    AddVoice({{10, 10, 0.5, 0.5, 100, 1}, {10, 5, 0.5, 0.5, 100, 1}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    Press(1, 450, 250, c.modifiers);
    EXPECT_EQ(SG_UndoRedo.DPdata != nullptr, c.snapshot);
    EXPECT_EQ(States(SG_FirstVoice),
              (c.snapshot ? std::vector<int>{0, 0} : std::vector<int>{1, 1}));
    EXPECT_EQ(SG_SelectionBox, 1);
    Release(1, 450, 250, GDK_BUTTON1_MASK);
    EXPECT_EQ(SG_SelectionBox, 0);
  }
}

struct DragCase {
  const char *name;
  int grab;                // index of the dragged point
  double toX, toY;         // pointer position at the end of the drag
  std::vector<int> order;  // original indices of the points afterwards, in list order
  std::vector<double> durations;
  double beat;   // the dragged point's beat frequency afterwards
  double total;  // schedule length afterwards
};

TEST_F(PointerTest, DraggingAPointWritesPositionsBackIntoTimesAndValues) {
  const DragCase cases[] = {
      {"within its segment", 1, 225, 180, {0, 1, 2, 3}, {15, 5, 10, 10}, 3.2, 40},
      {"first point stays at time 0", 0, 100, 180, {0, 1, 2, 3}, {10, 10, 10, 10}, 3.2, 40},
      {"below the bottom stops at 0 Hz", 1, 150, 350, {0, 1, 2, 3}, {10, 10, 10, 10}, 0, 40},
      {"left past a neighbour", 2, 105, 75, {0, 2, 1, 3}, {7, 3, 20, 10}, 6, 40},
      {"right past a neighbour", 1, 405, 150, {0, 2, 1, 3}, {20, 7, 3, 10}, 4, 40},
      {"30 px beyond the right edge", 3, 630, 0, {0, 1, 2, 3}, {10, 10, 22, 0}, 8, 42},
  };
  for (const DragCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FourPointVoice();
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_Voice *v = SG_FirstVoice;
    std::vector<SG_DataPoint *> original;
    for (int i = 0; i < 4; ++i) original.push_back(PointAt(v, i));
    SG_DataPoint *grabbed = original[c.grab];

    Drag(grabbed->x, grabbed->y, c.toX, c.toY);
    std::vector<SG_DataPoint *> now;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) now.push_back(p);
    ASSERT_EQ(now.size(), c.order.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], original[c.order[i]]) << i;
    ExpectNear(Durations(v), c.durations);
    EXPECT_NEAR(grabbed->beatfreq, c.beat, 1e-9);
    EXPECT_NEAR(SG_TotalScheduleDuration, c.total, 1e-9);
    EXPECT_EQ(SG_CurrentDataPoint, nullptr);
    EXPECT_EQ(SG_DataHasChanged, 1);
    EXPECT_EQ(SG_GraphHasChanged, 1);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, DragAboveTheTopGrowsTheFrequencyScale) {
  // Base view, bases 100, 50, 80, 60 Hz: 3 px/Hz; P1 sits at (150, 150).
  AddVoice({{10, 0, 0.5, 0.5, 100},
            {10, 0, 0.5, 0.5, 50},
            {10, 0, 0.5, 0.5, 80},
            {10, 0, 0.5, 0.5, 60}});
  Show(SG_GRAPHTYPE_BASEFREQ);
  SG_Voice *v = SG_FirstVoice;
  Press(1, 150, 150);
  Move(150, -20.5);  // the handler rounds to the pixel: y -20, 20 px above the top
  // During the drag already the highest point sits on the top edge of the grown scale.
  EXPECT_NEAR(SG_MaxScheduleBasefrequency, 100 + 20.0 / 3, 1e-9);
  EXPECT_NEAR(PointAt(v, 1)->y, 0, 1e-9);
  Release(1, 150, -20, GDK_BUTTON1_MASK);
  EXPECT_NEAR(PointAt(v, 1)->basefreq, 100 + 20.0 / 3, 1e-9);
  EXPECT_NEAR(PointAt(v, 1)->y, 0, 1e-9);
  EXPECT_DOUBLE_EQ(PointAt(v, 0)->basefreq, 100);
  EXPECT_DOUBLE_EQ(PointAt(v, 2)->basefreq, 80);
  EXPECT_DOUBLE_EQ(PointAt(v, 3)->basefreq, 60);
  EXPECT_NEAR(SG_MaxScheduleBasefrequency, 100 + 20.0 / 3, 1e-9);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, VolumeViewStopsAtTopAndBottom) {
  const struct {
    const char *name;
    double toY, volume;
  } cases[] = {{"above the top", -50, 1.0}, {"below the bottom", 400, 0.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Volumes 0.2, 0.4 (left louder: the ratio is kept), 0.6.
    AddVoice({{10, 0, 0.2, 0.2}, {10, 0, 0.4, 0.2}, {10, 0, 0.6, 0.6}});
    Show(SG_GRAPHTYPE_VOLUME);
    SG_DataPoint *p = PointAt(SG_FirstVoice, 1);
    Drag(p->x, p->y, p->x, c.toY);
    EXPECT_NEAR(p->volume_left, c.volume, 1e-9);
    EXPECT_NEAR(p->volume_right, c.volume / 2, 1e-9);
    EXPECT_DOUBLE_EQ(PointAt(SG_FirstVoice, 2)->volume_left, 0.6);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, PlainClickStretchesShorterVoicesToTheEnd) {
  AddVoice({{10, 10}, {10, 5}});
  SG_Voice *shorter = AddVoice({{5, 3}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  Click(0, 0);
  EXPECT_NEAR(shorter->FirstDataPoint->duration, 20, 1e-9);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, DraggingASelectionMovesItAsOneShape) {
  // Points of FourPointVoice at x 0, 150, 300, 450; the grabbed point is already selected, so
  // the press keeps the selection for the drag.
  const struct {
    const char *name;
    std::vector<int> selection;
    int grab;
    double toX, toY;
    std::vector<int> order;  // original indices afterwards, in list order
    std::vector<double> durations;
    std::vector<double> beats;  // in list order
  } cases[] = {
      {"within the segments", {1, 2}, 2, 360, 105, {0, 1, 2, 3}, {14, 10, 6, 10}, {2, 3.2, 5.2, 8}},
      {"right past a neighbour, the run in order",
       {1, 2},
       1,
       375,
       150,
       {0, 1, 3, 2},
       {25, 5, 5, 5},
       {2, 4, 8, 6}},
      {"left past a neighbour, the run in order",
       {2, 3},
       3,
       225,
       0,
       {0, 2, 1, 3},
       {5, 5, 5, 25},
       {2, 6, 4, 8}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FourPointVoice();
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_Voice *v = SG_FirstVoice;
    std::vector<SG_DataPoint *> original;
    for (int i = 0; i < 4; ++i) original.push_back(PointAt(v, i));
    for (int i : c.selection) original[i]->state = 1;
    Drag(original[c.grab]->x, original[c.grab]->y, c.toX, c.toY);
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(PointAt(v, i), original[c.order[i]]) << i;
    for (int i : c.selection) EXPECT_EQ(original[i]->state, 1) << "still selected: " << i;
    ExpectNear(Durations(v), c.durations);
    ExpectNear(Beats(v), c.beats);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, DragByAFirstPointMovesTheSelectionByThePointerMovement) {
  // P0 and P2 selected, P0 grabbed. P0 stays at time 0, so over several motion events the rest
  // of the selection must follow the pointer's movement, not its distance from time 0 (nor
  // from the right edge, where P0's copy is drawn).
  const struct {
    const char *name;
    double pressX, step;  // where P0 is taken, and the pointer's movement per motion event
  } cases[] = {{"by the point itself", 0, 5}, {"by its right-edge copy", kW, -5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FourPointVoice();
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_Voice *v = SG_FirstVoice;
    SG_DataPoint *p0 = PointAt(v, 0), *p2 = PointAt(v, 2);
    p0->state = p2->state = 1;
    Press(1, c.pressX, 225);
    ASSERT_EQ(SG_CurrentDataPoint, p0);
    for (int i = 1; i <= 3; ++i) Move(c.pressX + i * c.step, 225 - 10 * i);
    EXPECT_DOUBLE_EQ(p0->x, 0);
    EXPECT_DOUBLE_EQ(p0->y, 195);
    EXPECT_DOUBLE_EQ(p2->x, 300 + 3 * c.step);
    EXPECT_DOUBLE_EQ(p2->y, 45);
    Release(1, c.pressX + 3 * c.step, 195, GDK_BUTTON1_MASK);
    EXPECT_NEAR(SG_TotalScheduleDuration, 40, 1e-9);
    EXPECT_NEAR(StartTime(p2), (300 + 3 * c.step) / 15, 1e-9);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, AGrabbedPointDeletedDuringTheDragIsLetGo) {
  FourPointVoice();
  Show(SG_GRAPHTYPE_BEATFREQ);
  Press(1, 150, 150);  // grabs P1
  PointAt(SG_FirstVoice, 2)->state = 1;
  // The middle button deletes P1 while the left one is still down.
  Press(2, 150, 150, GDK_BUTTON1_MASK);
  EXPECT_EQ(SG_CurrentDataPoint, nullptr);
  Move(200, 100);
  EXPECT_DOUBLE_EQ(PointAt(SG_FirstVoice, 1)->x, 300) << "nothing is dragged any more";
  EXPECT_DOUBLE_EQ(PointAt(SG_FirstVoice, 1)->y, 75);
  Release(1, 200, 100, GDK_BUTTON1_MASK);
  EXPECT_CONSISTENT();

  // Undo during a drag replaces every point, the grabbed one included.
  Press(1, 300, 75);
  ASSERT_NE(SG_CurrentDataPoint, nullptr);
  SG_RestoreDataPoints(graph(), 0);
  EXPECT_EQ(SG_CurrentDataPoint, nullptr);
  Move(350, 100);
  Release(1, 350, 100, GDK_BUTTON1_MASK);
  ExpectNear(Durations(SG_FirstVoice), {20, 10, 10});
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, RubberBandOnlyAddsOrWithControlRemoves) {
  FourPointVoice();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_Voice *v = SG_FirstVoice;
  Press(1, 100, 50);
  Move(350, 200);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 0}));
  area_->Capture();
  EXPECT_EQ(area_->At(100, 50), (graphtest::Rgb{0, 0, 0})) << "the box's corner is drawn";
  Move(200, 200);  // shrinking the box leaves P2 selected
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 0}));
  Release(1, 200, 200, GDK_BUTTON1_MASK);
  EXPECT_EQ(SG_SelectionBox, 0);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 0}));
  area_->Capture();
  EXPECT_EQ(area_->At(100, 50), graphtest::From16(65000, 65000, 65000)) << "the box is erased";

  SG_SelectDataPoints_All(1);
  Drag(100, 50, 350, 200, GDK_CONTROL_MASK);
  EXPECT_EQ(States(v), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, MotionDragsOnlyWhileTheLeftButtonIsHeld) {
  const struct {
    const char *name;
    guint state;
    bool hint;
  } cases[] = {
      {"no button", 0, false},
      {"the middle button", GDK_BUTTON2_MASK, false},
      // A hint only says that the pointer moved: the window's own state decides, and on the X
      // server no button is held, whatever the event claims.
      {"a hint claiming the left button", GDK_BUTTON1_MASK, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FourPointVoice();
    Show(SG_GRAPHTYPE_BEATFREQ);
    Press(1, 150, 150);
    Motion(200, 20, c.state, c.hint);
    EXPECT_DOUBLE_EQ(PointAt(SG_FirstVoice, 1)->x, 150);
    EXPECT_DOUBLE_EQ(PointAt(SG_FirstVoice, 1)->y, 150);
  }
}

TEST_F(PointerTest, HandlersDoNothingWithoutAPixmap) {
  FourPointVoice();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_Init(nullptr);
  Press(2, 150, 150);
  EXPECT_EQ(CountPoints(SG_FirstVoice), 4);
  Press(1, 150, 150);
  EXPECT_EQ(SG_CurrentDataPoint, nullptr);
  EXPECT_EQ(PointAt(SG_FirstVoice, 1)->state, 0);
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  Press(1, 450, 250);
  EXPECT_EQ(SG_SelectionBox, 0);
}

TEST_F(PointerTest, DoubleClickInsertsInterpolatedPointAtPointerHeight) {
  // Beat view, max 10 Hz: P0 (0, 0) base 100 Hz, P1 (300, 180) base 200 Hz.
  AddVoice({{10, 10, 0.5, 0.5, 100}, {10, 4, 0.5, 0.5, 200}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_Voice *v = SG_FirstVoice;
  DoubleClick(150, 119.5);  // the handler adds half a pixel: y 120 is 6 Hz
  ASSERT_EQ(CountPoints(v), 3);
  SG_DataPoint *added = PointAt(v, 1);
  EXPECT_EQ(SG_CurrentDataPoint, added);
  EXPECT_NEAR(added->basefreq, 150, 1e-9);
  EXPECT_NEAR(added->beatfreq, 6, 1e-9);
  EXPECT_NEAR(added->volume_left, 0.5, 1e-9);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 0}));
  ExpectNear(Durations(v), {5, 5, 10});
  EXPECT_EQ(SG_UndoRedo.TotalDataPointCount, 2) << "the snapshot holds the graph before";
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, DoubleClickWithoutASelectableVoiceInsertsNothing) {
  SG_Voice *v = AddVoice({{10, 10}, {10, 4}});
  v->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  v->state = 0;
  DoubleClick(150, 100);
  EXPECT_EQ(CountPoints(v), 2);
  EXPECT_EQ(SG_SelectionBox, 0);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, DoubleClickAfterTheEndOfAShorterVoiceGivesDurationZero) {
  AddVoice({{10, 10}, {10, 5}});
  SG_Voice *shorter = AddVoice({{5, 3}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_SelectVoice(shorter);
  DoubleClick(450, 200);  // 15 s, 10 s after the shorter voice ends
  ASSERT_EQ(CountPoints(shorter), 2);
  EXPECT_NEAR(StartTime(PointAt(shorter, 1)), 15, 1e-9);
  EXPECT_NEAR(PointAt(shorter, 1)->duration, 0, 1e-9);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, MiddleClickDeletesKeepingOrDroppingTime) {
  const struct {
    const char *name;
    guint modifiers;
    std::vector<double> durations;
  } cases[] = {{"plain keeps later times", 0, {20, 10}},
               {"shift pulls later points earlier", GDK_SHIFT_MASK, {10, 10}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    AddVoice({{10, 10}, {10, 5}, {10, 5}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    Press(2, 200, 150, c.modifiers);
    EXPECT_EQ(Durations(SG_FirstVoice), c.durations);
    EXPECT_EQ(SG_UndoRedo.TotalDataPointCount, 3);
    EXPECT_EQ(SG_DataHasChanged, 1);
    EXPECT_EQ(SG_GraphHasChanged, 1);
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, MiddleClickIgnoresHiddenVoicesAndKeepsAVoicesOnlyPoint) {
  SG_Voice *hidden = AddVoice({{10, 10}, {10, 5}, {10, 5}});  // P1 at (200, 150)
  hidden->hide = 1;
  SG_Voice *single = AddVoice({{30, 5}});  // at (0, 150)
  Show(SG_GRAPHTYPE_BEATFREQ);
  Press(2, 200, 150);
  EXPECT_EQ(CountPoints(hidden), 3);
  Press(2, 0, 150);
  EXPECT_EQ(CountPoints(single), 1);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, MiddleClickOnTheRightEdgeCopyDeletesTheFirstPoint) {
  AddVoice({{10, 10}, {10, 5}, {10, 5}});
  SG_Voice *single = AddVoice({{30, 10}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_DataPoint *second = PointAt(SG_FirstVoice, 1);
  Press(2, 597, 3);
  EXPECT_EQ(SG_FirstVoice->FirstDataPoint, second);
  EXPECT_EQ(Durations(SG_FirstVoice), (std::vector<double>{10, 10}));
  EXPECT_CONSISTENT();

  // A voice's only point is never deleted, so nothing is changed or recorded.
  SG_FirstVoice->hide = 1;
  SG_CleanupBackupData(&SG_UndoRedo);
  SG_DataHasChanged = 0;
  Press(2, 597, 3);
  EXPECT_EQ(CountPoints(single), 1);
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

// The dialog stand-in: remembers what it was handed and answers as told.
struct DialogScript {
  int calls = 0;
  SG_DataPoint seen = {};
  bool snapshotBefore = false;
  SG_DataPoint answer = {};
  int result = 0;
};
DialogScript g_dialog;

SG_DataPoint Answer(double duration, double left, double right, double base, double beat) {
  SG_DataPoint p = {};
  p.duration = duration;
  p.volume_left = left;
  p.volume_right = right;
  p.basefreq = base;
  p.beatfreq = beat;
  return p;
}

int ScriptedDialog(GtkWidget *, SG_DataPoint *subject) {
  ++g_dialog.calls;
  g_dialog.seen = *subject;
  g_dialog.snapshotBefore = SG_UndoRedo.DPdata != nullptr;
  if (g_dialog.result == 1) {
    subject->duration = g_dialog.answer.duration;
    subject->volume_left = g_dialog.answer.volume_left;
    subject->volume_right = g_dialog.answer.volume_right;
    subject->basefreq = g_dialog.answer.basefreq;
    subject->beatfreq = g_dialog.answer.beatfreq;
  }
  return g_dialog.result;
}

TEST_F(PointerTest, RightClickOnAPointEditsItAndKeepsEmptiedFields) {
  AddVoice({{10, 10, 0.5, 0.5, 100}, {10, 5, 0.5, 0.5, 100}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  g_dialog = DialogScript{};
  g_dialog.result = 1;
  g_dialog.answer = Answer(-1, 0.3, 0.2, 120, 7);  // the duration entry left empty
  SG_DataPointPropertiesDialogFunc = ScriptedDialog;
  Press(3, 300, 150);
  ASSERT_EQ(g_dialog.calls, 1);
  EXPECT_NE(g_dialog.seen.parent, nullptr);
  EXPECT_TRUE(g_dialog.snapshotBefore) << "the snapshot comes before the dialog";
  SG_DataPoint *p = PointAt(SG_FirstVoice, 1);
  EXPECT_DOUBLE_EQ(p->beatfreq, 7);
  EXPECT_DOUBLE_EQ(p->basefreq, 120);
  EXPECT_DOUBLE_EQ(p->volume_left, 0.3);
  EXPECT_DOUBLE_EQ(p->duration, 10) << "an emptied entry keeps the value";
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();

  // Cancelled: the values stay, the positions are recomputed and the flags set all the same.
  g_dialog.result = 0;
  SG_DataHasChanged = 0;
  Press(3, 300, p->y);
  EXPECT_EQ(g_dialog.calls, 2);
  EXPECT_DOUBLE_EQ(p->beatfreq, 7);
  EXPECT_EQ(SG_DataHasChanged, 1);
}

TEST_F(PointerTest, RightClickOnEmptySpaceEditsTheSelectionThroughATemplate) {
  SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100, 1}, {10, 6, 0.5, 0.5, 100, 1}, {20, 8}});
  SG_Voice *hidden = AddVoice({{40, 3, 0.5, 0.5, 90, 1}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_DataPointPropertiesDialogFunc = ScriptedDialog;

  g_dialog = DialogScript{};
  g_dialog.result = 0;
  Press(3, 500, 290);
  ASSERT_EQ(g_dialog.calls, 1);
  EXPECT_EQ(g_dialog.seen.parent, nullptr);
  EXPECT_DOUBLE_EQ(g_dialog.seen.duration, 10) << "the hidden voice's point does not count";
  EXPECT_DOUBLE_EQ(g_dialog.seen.beatfreq, -1) << "differing values are -1";
  EXPECT_DOUBLE_EQ(g_dialog.seen.basefreq, 100);
  EXPECT_DOUBLE_EQ(g_dialog.seen.volume_left, 0.5);
  EXPECT_FALSE(g_dialog.snapshotBefore);
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr) << "cancel takes no snapshot";
  EXPECT_EQ(SG_DataHasChanged, 0);

  g_dialog.result = 1;
  g_dialog.answer = Answer(5, -1, 0.25, -1, -1);  // only duration and right volume entered
  Press(3, 500, 290);
  EXPECT_NE(SG_UndoRedo.DPdata, nullptr);
  EXPECT_EQ(Durations(v), (std::vector<double>{5, 5, 20}));
  EXPECT_DOUBLE_EQ(PointAt(v, 0)->beatfreq, 4);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->beatfreq, 6);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->volume_right, 0.25);
  EXPECT_DOUBLE_EQ(PointAt(v, 2)->volume_right, 0.5);
  EXPECT_DOUBLE_EQ(hidden->FirstDataPoint->duration, 40);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, TheRealDialogCancelledChangesNothing) {
  SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100, 1}, {10, 6, 0.5, 0.5, 100, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  static int runs;
  runs = 0;
  SG_DialogRunFunc = [](GtkDialog *) {
    ++runs;
    return gint(GTK_RESPONSE_REJECT);
  };
  Press(3, 500, 290);
  EXPECT_EQ(runs, 1) << "the right button opens the properties dialog";
  EXPECT_EQ(Durations(v), (std::vector<double>{10, 10}));
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(PointerTest, MoveKeepsTheSelectionsShapeAtTheEdges) {
  // Two selected points 70 px apart (heights set by hand) are moved vertically past an edge:
  // the whole selection is pushed back, so the gap stays.
  const struct {
    const char *name;
    int view;
    double ay, by, dy;
    double ayAfter, byAfter;
  } cases[] = {
      {"volume view, over the top", SG_GRAPHTYPE_VOLUME, 30, 100, -50, 0, 70},
      {"volume view, over the bottom", SG_GRAPHTYPE_VOLUME, 200, 270, 50, 230, 300},
      {"beat view, over the bottom", SG_GRAPHTYPE_BEATFREQ, 200, 270, 50, 230, 300},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    FourPointVoice();
    Show(c.view);
    SG_DataPoint *a = PointAt(SG_FirstVoice, 1), *b = PointAt(SG_FirstVoice, 2);
    a->state = b->state = 1;
    a->y = c.ay;
    b->y = c.by;
    SG_MoveSelectedDataPoints(graph(), 0, c.dy);
    EXPECT_DOUBLE_EQ(a->y, c.ayAfter);
    EXPECT_DOUBLE_EQ(b->y, c.byAfter);
  }

  // 50 px over the left edge: pushed right as a whole, in the same order.
  SG_Voice *v = SG_FirstVoice;
  SG_DataPoint *a = PointAt(v, 1), *b = PointAt(v, 2);
  SG_MoveSelectedDataPoints(graph(), -200, 0);
  EXPECT_DOUBLE_EQ(a->x, 0);
  EXPECT_DOUBLE_EQ(b->x, 150);
  EXPECT_EQ(PointAt(v, 1), a);
  EXPECT_EQ(PointAt(v, 2), b);
}

TEST_F(PointerTest, MoveReordersSelectedPointsAmongTheOthers) {
  // Six 10-second points at x 0, 100, ..., 500 (10 px per second), all at one height.
  const struct {
    const char *name;
    std::vector<int> selection;
    double dx;
    std::vector<int> order;  // original indices afterwards, in list order
  } cases[] = {
      {"right: each selected point lets the passed ones in front", {1, 3}, 250, {0, 2, 1, 4, 5, 3}},
      {"right: a run falls in among the others by time", {1, 2}, 250, {0, 3, 1, 4, 2, 5}},
      {"left: pushed back at time 0, never before the first point",
       {2, 4},
       -250,
       {0, 2, 1, 4, 3, 5}},
      {"left: a run falls in among the others by time", {3, 4}, -250, {0, 3, 1, 4, 2, 5}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    AddVoice({{10, 5}, {10, 5}, {10, 5}, {10, 5}, {10, 5}, {10, 5}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_Voice *v = SG_FirstVoice;
    std::vector<SG_DataPoint *> original;
    for (int i = 0; i < 6; ++i) original.push_back(PointAt(v, i));
    for (int i : c.selection) original[i]->state = 1;
    SG_MoveSelectedDataPoints(graph(), c.dx, 0);
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(PointAt(v, i), original[c.order[i]]) << i;
    SG_ConvertXToDuration_AllPoints(graph());
    SG_ConvertDataToXY(graph());
    EXPECT_CONSISTENT();
  }
}

TEST_F(PointerTest, MoveOfASelectionTallerThanTheGraphSettlesAtTheEdges) {
  // Volumes outside 0..1 put the two points 510 px apart in a 300 px volume view: the
  // push-back cannot fit them, so each stops at the edge it crossed.
  AddVoice({{10, 0, 1.5, 1.5, 100, 1}, {10, 0, -0.2, -0.2, 100, 1}});
  Show(SG_GRAPHTYPE_VOLUME);
  SG_Voice *v = SG_FirstVoice;
  SG_MoveSelectedDataPoints(graph(), 0, 10);
  EXPECT_DOUBLE_EQ(PointAt(v, 0)->y, 0);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->y, kH);
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_DOUBLE_EQ(PointAt(v, 0)->volume_left, 1);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->volume_left, 0);

  // The same through a drag: it ends, and every value is back in range.
  Restart();
  AddVoice({{10, 0, 1.5, 1.5, 100, 1}, {10, 0, -0.2, -0.2, 100, 1}});
  Show(SG_GRAPHTYPE_VOLUME);
  v = SG_FirstVoice;
  Drag(300, 360, 400, 380);
  EXPECT_DOUBLE_EQ(PointAt(v, 0)->volume_left, 1);
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->volume_left, 0);
  EXPECT_NEAR(StartTime(PointAt(v, 1)), 400.0 / 30, 1e-9);
  EXPECT_CONSISTENT();
}

TEST_F(PointerTest, InsertSplitsTimeAndInterpolatesTowardsTheNextPoint) {
  AddVoice({{10, 10, 0.2, 0.4, 100}, {10, 4, 0.6, 0.8, 200}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_Voice *v = SG_FirstVoice;
  // In the last segment the values glide back towards the first point.
  SG_DataPoint *late = SG_InsertNewDataPointXY(graph(), v, 450, 10);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(PointAt(v, 2), late);
  EXPECT_DOUBLE_EQ(late->x, 450);
  EXPECT_DOUBLE_EQ(late->y, 10);
  EXPECT_EQ(late->state, 1);
  EXPECT_EQ(late->parent, v);
  EXPECT_NEAR(late->basefreq, 150, 1e-9);
  EXPECT_NEAR(late->beatfreq, 7, 1e-9);
  EXPECT_NEAR(late->volume_left, 0.4, 1e-9);
  EXPECT_NEAR(late->volume_right, 0.6, 1e-9);
  EXPECT_EQ(Durations(v), (std::vector<double>{10, 5, 5}));
  EXPECT_EQ(SG_InsertNewDataPointXY(graph(), nullptr, 10, 10), nullptr);
  EXPECT_CONSISTENT();

  // Left of the graph is time 0: the point starts the first segment, which it takes over.
  SG_DataPoint *early = SG_InsertNewDataPointXY(graph(), v, -20, 10);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(PointAt(v, 1), early);
  EXPECT_DOUBLE_EQ(early->x, 0);
  EXPECT_NEAR(early->basefreq, 100, 1e-9);
  EXPECT_EQ(Durations(v), (std::vector<double>{0, 10, 5, 5}));
  EXPECT_CONSISTENT();
}

}  // namespace
}  // namespace edittest
