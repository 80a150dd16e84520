// Bulk editing operations: reverse, invert, align, random variation, scaling, rounding,
// truncation, deletion and duplicates, each leaving a graph the engine can play.
#include <cmath>
#include <functional>

#include "EditFixture.h"

namespace edittest {
namespace {

using OpsTest = EditTest;

// The voice is mirrored in time, except that the first point keeps its place at the start. With
// durations 5, 10, 15 the points start at 0, 5 and 15 of 30 s; the last two mirror to 30 - 15 = 15
// and 30 - 5 = 25. The list then runs first, third, second with durations 15, 10, 5, so the
// durations reverse completely while the beats reverse only behind the first.
TEST_F(OpsTest, ReverseMirrorsTheSelectedVoiceBehindItsFirstPoint) {
  const struct {
    const char *name;
    std::vector<double> durations, reversedDurations, reversedBeats;
  } cases[] = {
      {"two points", {5, 15}, {15, 5}, {1, 2}},
      {"three points", {5, 10, 15}, {15, 10, 5}, {1, 3, 2}},
      {"five points", {2, 3, 4, 5, 6}, {6, 5, 4, 3, 2}, {1, 5, 4, 3, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::vector<Pt> points;
    // Beats 1, 2, 3 and so on number the points, so the beat list afterwards shows their new
    // order.
    for (size_t i = 0; i < c.durations.size(); ++i) points.push_back({c.durations[i], 1.0 + i});
    SG_Voice *other = AddVoice({{7, 1}, {3, 1}});
    SG_Voice *v = AddVoice(points);
    Show(SG_GRAPHTYPE_BEATFREQ);
    // Reversal works on the selected voice alone, and v is the second one added, so it has to be
    // selected explicitly.
    SG_SelectVoice(v);
    SG_ReverseVoice(graph());
    ExpectNear(Durations(v), c.reversedDurations);
    ExpectNear(Beats(v), c.reversedBeats);
    double total = 0;
    for (double d : c.durations) total += d;
    ExpectNear(Durations(other), {7, total - 7});  // re-timed to the end of the schedule
    EXPECT_EQ(SG_DataHasChanged, 1);
    // The reversal is checked on durations and beats first; positions are then derived again from
    // that data before the consistency check.
    SG_ConvertDataToXY(graph());
    EXPECT_CONSISTENT();
  }
}

// Two ways of having nothing to reverse: the only voice has a single point, or the voice with two
// points is hidden and none is selected.
TEST_F(OpsTest, ReverseWithoutAVoiceOfTwoPointsDoesNothing) {
  SG_Voice *v = AddVoice({{10, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_ReverseVoice(graph());
  EXPECT_EQ(SG_DataHasChanged, 0);
  EXPECT_EQ(SG_GraphHasChanged, 0);
  v->hide = 1;
  v->state = 0;
  // This voice would be long enough to reverse, but it is hidden, so its beats must still read 1,
  // 2 after the call.
  AddVoice({{10, 1}, {10, 2}})->hide = 1;
  SG_ReverseVoice(graph());
  EXPECT_EQ(SG_DataHasChanged, 0);
  ExpectNear(Beats(VoiceAt(1)), {1, 2});
}

// Which field is inverted depends on the view, and the other quantities must come through
// unchanged, which is why each case checks beat and both volumes.
TEST_F(OpsTest, InvertTurnsTheShownQuantityUpsideDown) {
  const struct {
    const char *name;
    int view;
    Pt before;
    double beat, left, right;
  } cases[] = {
      {"beat view: 3 of 10 Hz becomes 7",
       SG_GRAPHTYPE_BEATFREQ,
       {10, 3, 0.3, 0.3, 100, 1},
       7,
       0.3,
       0.3},
      {"volume view: louder 0.3 becomes 0.7, ratio kept",
       SG_GRAPHTYPE_VOLUME,
       {10, 3, 0.3, 0.15, 100, 1},
       3,
       0.7,
       0.35},
      {"balance view: channels swap", SG_GRAPHTYPE_BALANCE, {10, 3, 0.8, 0.2, 100, 1}, 3, 0.2, 0.8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // The first point is not selected and its 10 Hz is the top of the beat scale, so 3 Hz mirrors
    // to 10 - 3 = 7. In the volume view the louder channel goes from 0.3 to 1 - 0.3 = 0.7, and the
    // quieter one follows by the same factor: 0.15 * 0.7 / 0.3 = 0.35.
    SG_Voice *v = AddVoice({{10, 10, 1, 1}, c.before});
    Show(c.view);
    SG_InvertY(graph());
    SG_DataPoint *p = PointAt(v, 1);
    EXPECT_NEAR(p->beatfreq, c.beat, 1e-9);
    EXPECT_NEAR(p->volume_left, c.left, 1e-9);
    EXPECT_NEAR(p->volume_right, c.right, 1e-9);
    EXPECT_DOUBLE_EQ(PointAt(v, 0)->beatfreq, 10);
    EXPECT_EQ(SG_DataHasChanged, 1);
    SG_ConvertDataToXY(graph());
    EXPECT_CONSISTENT();
  }
}

TEST_F(OpsTest, AlignPutsPointsBetweenOnTheLine) {
  // 1 px per second; beat view with a maximum of 30 Hz: 10 px per Hz.
  // Points at (0, 100), (50, 80), (100, 0), then one more at 150 s.
  SG_Voice *v =
      AddVoice({{50, 20, 0.5, 0.5, 100, 1}, {50, 22}, {50, 30, 0.5, 0.5, 100, 1}, {450, 10}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_AlignDataPoints(graph());
  // The line runs from (0, 100) to (100, 0), so at x 50 its height is 50, which is (300 - 50) / 10
  // = 25 Hz.
  EXPECT_DOUBLE_EQ(PointAt(v, 1)->y, 50);
  EXPECT_NEAR(PointAt(v, 1)->beatfreq, 25, 1e-9);
  EXPECT_EQ(States(v), (std::vector<int>{1, 0, 1, 0}));
  // Alignment moves points only vertically; their times stay, and so does the selection.
  ExpectNear(Durations(v), {50, 50, 50, 450});
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

TEST_F(OpsTest, AlignBetweenEndsAtTheSameTimeLeavesThePointsBetween) {
  // The first two selected points of the first voice are both at 50 s.
  SG_Voice *v =
      AddVoice({{50, 20}, {0, 22, 0.5, 0.5, 100, 1}, {0, 25}, {550, 30, 0.5, 0.5, 100, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_AlignDataPoints(graph());
  // The durations 50, 0, 0 put the second, third and fourth points all at 50 s. A line between two
  // ends with the same x gives no height for the point between them, so it keeps its 25 Hz. The
  // call still counts as a change.
  EXPECT_NEAR(PointAt(v, 2)->beatfreq, 25, 1e-9);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();
}

// The first voice has only one selected point and is passed over, even though the voice used
// instead is hidden.
TEST_F(OpsTest, AlignUsesTheFirstVoiceWithTwoSelectedPointsHiddenOrNot) {
  SG_Voice *single = AddVoice({{10, 5, 0.5, 0.5, 100, 1}, {10, 8}});
  SG_Voice *hidden = AddVoice({{5, 2, 0.5, 0.5, 100, 1}, {5, 9}, {10, 6, 0.5, 0.5, 100, 1}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_AlignDataPoints(graph());
  // The ends are 2 Hz at 0 s and 6 Hz at 10 s, so the point at 5 s lands halfway, at 4 Hz.
  EXPECT_NEAR(PointAt(hidden, 1)->beatfreq, 4, 1e-9);
  // The voice that was passed over loses its selection.
  EXPECT_EQ(States(single), (std::vector<int>{0, 0}));

  Restart();
  AddVoice({{10, 5, 0.5, 0.5, 100, 1}, {10, 8}});
  // Two points are selected in all, but in different voices, and selections are not added up
  // across voices.
  AddVoice({{10, 5}, {10, 8, 0.5, 0.5, 100, 1}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_AlignDataPoints(graph());
  EXPECT_EQ(SG_DataHasChanged, 0) << "no voice with two selected points";
  EXPECT_EQ(SG_GraphHasChanged, 0);
}

TEST_F(OpsTest, RandomVariationStaysWithinItsRange) {
  // A fixed seed makes the draws repeatable, which matters for the check that at least one point
  // really moved.
  BB_SeedRand(12345, 67890);
  SG_Voice *v = AddVoice(
      {{10, 5, 0.5, 0.5, 100, 1}, {0.5, 6, 0.5, 0.5, 100, 1}, {10, 7, 0.5, 0.5, 100, 1}, {20, 10}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  // With a range of 0 nothing may move, even with both time and value variation switched on.
  SG_AddRandomToDataPoints(graph(), 0, 1, 1);
  ExpectNear(Durations(v), {10, 0.5, 10, 20});
  ExpectNear(Beats(v), {5, 6, 7, 10});

  const std::vector<double> beats = Beats(v);
  SG_AddRandomToDataPoints(graph(), 30, 0, 1);  // 30 px is 1 Hz at 10 Hz over 300 px
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(std::fabs(PointAt(v, i)->beatfreq - beats[i]), 1 + 1e-9) << i;
    // A single draw may happen to be 0, so one changed point among the three is enough.
    changed = changed || PointAt(v, i)->beatfreq != beats[i];
  }
  EXPECT_TRUE(changed);
  EXPECT_DOUBLE_EQ(PointAt(v, 3)->beatfreq, 10);
  for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
    EXPECT_LE(p->beatfreq, SG_MaxScheduleBeatfrequency) << "the scale follows a raised point";
  }

  // The range is in seconds when durations vary, here up to 4. The 0.5 s point is there for the
  // lower limit: a draw below -0.5 would make it negative, so it has to stop at 0. Repeated rounds
  // give this many chances to occur, and each round is measured against the durations just before
  // it.
  for (int round = 0; round < 20; ++round) {
    const std::vector<double> before = Durations(v);
    SG_AddRandomToDataPoints(graph(), 4, 1, 0);
    for (int i = 0; i < 3; ++i) {
      const double d = PointAt(v, i)->duration;
      EXPECT_GE(d, 0);
      EXPECT_LE(std::fabs(d - before[i]), 4 + 1e-9);
    }
    EXPECT_DOUBLE_EQ(PointAt(v, 3)->duration, before[3]);
  }
  EXPECT_CONSISTENT();
}

TEST_F(OpsTest, ScaleYMultipliesTheShownValues) {
  const struct {
    const char *name;
    double factor;
    std::vector<double> beats;
    double maximum;
  } cases[] = {{"doubling, the maximum follows", 2, {8, 12, 10}, 12},
               {"halving", 0.5, {2, 3, 10}, 10},
               {"negative factor gives 0", -1, {0, 0, 10}, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Only the first two points are selected. The third holds the scale maximum at 10 Hz unless a
    // scaled point passes it, as 6 * 2 = 12 does.
    SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100, 1}, {10, 6, 0.5, 0.5, 100, 1}, {10, 10}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_ScaleDataPoints_Y(graph(), c.factor);
    ExpectNear(Beats(v), c.beats);
    EXPECT_NEAR(SG_MaxScheduleBeatfrequency, c.maximum, 1e-9);
    EXPECT_CONSISTENT();
  }
}

// Only selected durations are multiplied, so the last point always adds its 10 s: factor 0.5 gives
// 5 + 10 + 10 = 25. A negative factor gives durations of 0, not negative ones.
TEST_F(OpsTest, ScaleTimeMultipliesTheSelectedDurations) {
  const struct {
    double factor;
    std::vector<double> durations;
    double total;
  } cases[] = {{0.5, {5, 10, 10}, 25}, {2, {20, 40, 10}, 70}, {-1, {0, 0, 10}, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.factor);
    Restart();
    SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100, 1}, {20, 6, 0.5, 0.5, 100, 1}, {10, 10}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_ScaleDataPoints_Time(graph(), c.factor);
    ExpectNear(Durations(v), c.durations);
    EXPECT_NEAR(SG_TotalScheduleDuration, c.total, 1e-9);
    EXPECT_CONSISTENT();
  }
}

// The rounding dialog's field numbers.
constexpr double SG_DataPoint::*kRoundedFields[] = {
    &SG_DataPoint::duration, &SG_DataPoint::volume_left, &SG_DataPoint::volume_right,
    &SG_DataPoint::basefreq, &SG_DataPoint::beatfreq};

TEST_F(OpsTest, RoundingToMultiplesOfOneOverQ) {
  const struct {
    const char *name;
    int field;
    // q is the number of steps per unit, not the step size: 7.25 * 10 = 72.5 rounds to 73, giving
    // 7.3, and 0.3 * 2 = 0.6 rounds to 1, giving 0.5. For q 0 there is no step 1/q, so nothing is
    // rounded.
    double q, value, rounded;
    bool changes;
  } cases[] = {
      {"beat 7.25 to tenths", 4, 10, 7.25, 7.3, true},
      {"beat 7.24 to tenths", 4, 10, 7.24, 7.2, true},
      {"beat -0.3 becomes 0", 4, 10, -0.3, 0, true},
      {"duration to whole seconds", 0, 1, 10.5, 11, true},
      {"left volume to hundredths", 1, 100, 0.123, 0.12, true},
      {"right volume to halves", 2, 2, 0.3, 0.5, true},
      {"base to whole Hz", 3, 1, 99.5, 100, true},
      {"field 5 changes nothing", 5, 10, 7.25, 7.25, false},
      {"field -1 changes nothing", -1, 10, 7.25, 7.25, false},
      {"q 0 changes nothing", 4, 0, 7.25, 7.25, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *v = AddVoice({{10, 1, 0.5, 0.5, 100, 1}, {10, 1, 0.5, 0.5, 100, 0}});
    SG_DataPoint *sel = PointAt(v, 0), *unsel = PointAt(v, 1);
    // A field number out of range is watched on the beat frequency.
    const auto field = kRoundedFields[c.field >= 0 && c.field <= 4 ? c.field : 4];
    // Both points get the same value, so afterwards only the selection can make them differ.
    sel->*field = unsel->*field = c.value;
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_RoundValues_Voice(graph(), v, c.q, c.field);
    EXPECT_DOUBLE_EQ(sel->*field, c.rounded);
    EXPECT_DOUBLE_EQ(unsel->*field, c.value) << "only selected points are rounded";
    EXPECT_EQ(SG_DataHasChanged, c.changes ? 1 : 0);
    EXPECT_EQ(SG_GraphHasChanged, c.changes ? 1 : 0);
    EXPECT_CONSISTENT();
  }
}

TEST_F(OpsTest, RoundingAllSkipsHiddenVoices) {
  SG_Voice *v = AddVoice({{10, 7.25, 0.5, 0.5, 100, 1}});
  SG_Voice *hidden = AddVoice({{10, 7.25, 0.5, 0.5, 100, 1}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_RoundValues_All(graph(), 10, 4);
  EXPECT_DOUBLE_EQ(v->FirstDataPoint->beatfreq, 7.3);
  EXPECT_DOUBLE_EQ(hidden->FirstDataPoint->beatfreq, 7.25);

  // The rounding above changed a point, so the flags are cleared to show only what the call
  // without a voice does.
  SG_DataHasChanged = SG_GraphHasChanged = 0;
  SG_RoundValues_Voice(graph(), nullptr, 10, 4);
  EXPECT_EQ(SG_DataHasChanged, 0) << "no voice, nothing to round";
  EXPECT_EQ(SG_GraphHasChanged, 0);
  EXPECT_CONSISTENT();
}

TEST_F(OpsTest, TruncateCutsOrGrowsEveryVoiceToTheEndTime) {
  const struct {
    const char *name;
    double end;
    // A point that starts at or after the end is dropped, and the last one left is cut or
    // stretched to reach it. With starts 0, 10, 20 an end of 15 leaves 10 + 5, and an end of 20
    // drops the point starting exactly there. The first point always stays, if need be with
    // duration 0.
    std::vector<double> three, single;
  } cases[] = {
      {"15 s", 15, {10, 5}, {15}},
      {"exactly at a point's end", 20, {10, 10}, {20}},
      {"0 s", 0, {0}, {0}},
      {"negative end is 0", -5, {0}, {0}},
      {"beyond every voice", 40, {10, 10, 20}, {40}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *three = AddVoice({{10, 1}, {10, 2}, {10, 3}});
    SG_Voice *single = AddVoice({{10, 1}});
    single->hide = 1;  // hidden voices are cut too
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_TruncateSchedule(graph(), c.end);
    ExpectNear(Durations(three), c.three);
    ExpectNear(Durations(single), c.single);
    EXPECT_EQ(SG_DataHasChanged, 1);
    EXPECT_CONSISTENT();
  }
}

TEST_F(OpsTest, DeleteAllOrSelectedPoints) {
  const struct {
    const char *name;
    // Mode 0 deletes everything but the first point, mode 1 the selected points. Without dropTime
    // the point before a deleted one takes over its time, so removing the middle of 5, 10, 20
    // gives 5 + 10 = 15. A deleted first point has none before it, so its 5 s are lost either way.
    int dropTime, mode;
    std::vector<int> states;
    std::vector<double> durations;
    std::vector<double> beats;
    bool changes;
  } cases[] = {
      {"all, keeping time", 0, 0, {0, 0, 0}, {35}, {1}, true},
      {"all, dropping time", 1, 0, {0, 0, 0}, {5}, {1}, true},
      {"selected first point", 0, 1, {1, 0, 0}, {10, 20}, {2, 3}, true},
      {"selected middle, keeping time", 0, 1, {0, 1, 0}, {15, 20}, {1, 3}, true},
      {"selected middle, dropping time", 1, 1, {0, 1, 0}, {5, 20}, {1, 3}, true},
      {"every point selected leaves the first", 0, 1, {1, 1, 1}, {35}, {1}, true},
      {"nothing selected", 0, 1, {0, 0, 0}, {5, 10, 20}, {1, 2, 3}, true},
      {"unknown mode", 0, 2, {1, 1, 1}, {5, 10, 20}, {1, 2, 3}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *v = AddVoice({{5, 1, 0.5, 0.5, 100, c.states[0]},
                            {10, 2, 0.5, 0.5, 100, c.states[1]},
                            {20, 3, 0.5, 0.5, 100, c.states[2]}});
    // None of its points is selected, so mode 1 has nothing to delete here.
    SG_Voice *hidden = AddVoice({{5, 1}, {10, 2}});
    hidden->hide = 1;
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_DeleteDataPoints(graph(), c.dropTime, c.mode);
    ExpectNear(Durations(v), c.durations);
    ExpectNear(Beats(v), c.beats);
    EXPECT_EQ(CountPoints(hidden), c.mode == 0 ? 1 : 2) << "mode 0 reaches hidden voices";
    EXPECT_EQ(SG_DataHasChanged, c.changes ? 1 : 0);
    EXPECT_CONSISTENT();
  }
}

TEST_F(OpsTest, DuplicatesCollapseIntoOnePoint) {
  // The first four points all start at 0 s, since the first three last 0 s. The three with 3 Hz
  // are equal in time and value and collapse; the fourth shares their time but not their value.
  SG_Voice *v = AddVoice({{0, 3}, {0, 3}, {0, 3}, {10, 4}, {10, 4}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_DeleteDuplicateDataPoints();
  // The equal pair at the end differs in x, so both stay.
  ExpectNear(Beats(v), {3, 4, 4});
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_CONSISTENT();

  Show(SG_GRAPHTYPE_BEATFREQ);
  // A second pass finds nothing left to collapse, so it must not report a change.
  SG_DeleteDuplicateDataPoints();
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(OpsTest, WithNothingSelectedOnlySomeOperationsReportAChange) {
  const struct {
    const char *name;
    std::function<void(GtkWidget *)> op;
    int changed;
  } cases[] = {
      {"invert", [](GtkWidget *g) { SG_InvertY(g); }, 1},
      {"scale y", [](GtkWidget *g) { SG_ScaleDataPoints_Y(g, 2); }, 1},
      {"scale time", [](GtkWidget *g) { SG_ScaleDataPoints_Time(g, 2); }, 1},
      {"random", [](GtkWidget *g) { SG_AddRandomToDataPoints(g, 5, 1, 1); }, 1},
      {"delete selected", [](GtkWidget *g) { SG_DeleteDataPoints(g, 0, 1); }, 1},
      {"align", [](GtkWidget *g) { SG_AlignDataPoints(g); }, 0},
  };
  // All cases share this one voice without a restart, so an operation that altered a point would
  // also upset the cases after it.
  SG_Voice *v = AddVoice({{10, 4}, {20, 6}, {10, 10}});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Show(SG_GRAPHTYPE_BEATFREQ);
    c.op(graph());
    // Align comes last and expects 0 after operations that leave 1, so it also shows that the
    // flags start afresh for each case.
    EXPECT_EQ(SG_DataHasChanged, c.changed);
    EXPECT_EQ(SG_GraphHasChanged, c.changed);
    ExpectNear(Durations(v), {10, 20, 10});
    ExpectNear(Beats(v), {4, 6, 10});
  }
}

TEST_F(OpsTest, AnEmptyScheduleGoesThroughEveryEditUnharmed) {
  // Before any schedule is loaded the graph has no voice at all; nothing may reach for one.
  const struct {
    const char *name;
    std::function<void()> op;
  } cases[] = {
      {"click", [this] { Click(300, 150); }},
      {"drag a box", [this] { Drag(100, 100, 200, 200); }},
      {"double click", [this] { DoubleClick(300, 150); }},
      {"middle click", [this] { Press(2, 300, 150); }},
      {"right click", [this] { Press(3, 300, 150); }},
      {"move", [this] { SG_MoveSelectedDataPoints(graph(), 30, -400); }},
      {"reverse", [this] { SG_ReverseVoice(graph()); }},
      {"invert", [this] { SG_InvertY(graph()); }},
      {"align", [this] { SG_AlignDataPoints(graph()); }},
      {"random", [this] { SG_AddRandomToDataPoints(graph(), 5, 1, 1); }},
      {"scale", [this] { SG_ScaleDataPoints_Y(graph(), 2); }},
      {"scale time", [this] { SG_ScaleDataPoints_Time(graph(), 2); }},
      {"round", [this] { SG_RoundValues_All(graph(), 10, 4); }},
      {"truncate", [this] { SG_TruncateSchedule(graph(), 10); }},
      {"delete", [this] { SG_DeleteDataPoints(graph(), 0, 0); }},
      {"duplicates", [] { SG_DeleteDuplicateDataPoints(); }},
      {"select",
       [this] {
         SG_SelectDataPoints_All(0);
         SG_SelectNeighboringDataPoints(1, 1);
         SG_SelectIntervalDataPoints_All(2, 1, 1);
         SG_SelectLastDP_All();
         SG_SelectFirstDP_All();
         SG_SelectDuration(graph(), 1);
         SG_SelectProximity_All(5);
       }},
      {"copy and paste",
       [this] {
         // With no selection the copy leaves the buffer empty, so both pastes run with nothing to
         // insert.
         SG_CopySelectedDataPoints(graph());
         SG_PasteSelectedDataPoints(graph(), 1);
         SG_PasteDataPointsAtEnd(graph());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    c.op();
    // Clicking, inserting and pasting must not create a voice of their own either.
    EXPECT_EQ(SG_FirstVoice, nullptr);
    EXPECT_EQ(SG_GetLeftmostSelectedDP(), nullptr);
    EXPECT_EQ(SG_CopyPaste.DPdata, nullptr);
  }
}

}  // namespace
}  // namespace edittest
