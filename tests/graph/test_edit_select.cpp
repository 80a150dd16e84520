// Selection operations: which points each one selects or clears, in which voices, and whether it
// reports a changed graph.
#include <functional>

#include "EditFixture.h"

namespace edittest {
namespace {

using SelectTest = EditTest;

// A voice of 10-second points with the given selection states.
SG_Voice *VoiceWithStates(const std::vector<int> &states) {
  // Only the state differs between points, so the checks can depend on nothing but index and
  // selection. The sixth value of Pt is the state: {0, 1} gives two points with the second one
  // selected.
  std::vector<Pt> points;
  for (int s : states) points.push_back({10, 5, 0.5, 0.5, 100, s});
  return AddVoice(points);
}

TEST_F(SelectTest, IntervalSelectsTheFirstAndEveryNthPoint) {
  // Point i belongs to the chosen set when i is a multiple of the interval, so seven points at
  // interval 3 choose 0, 3 and 6. Chosen points become selected only when select is 1; any other
  // value clears them. With setOthers at 1 the remaining points get the opposite state, otherwise
  // they keep theirs: select 5 at interval 2 clears 0, 2, 4, 6 and sets 1, 3, 5. Interval 0 must
  // act like 1, with no point left over to count as an other.
  const struct {
    const char *name;
    int interval, select, setOthers;
    std::vector<int> before, after;
  } cases[] = {
      {"every third, others cleared", 3, 1, 1, {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 1}},
      {"every third, others kept", 3, 1, 0, {0, 1, 1, 0, 1, 0, 0}, {1, 1, 1, 1, 1, 0, 1}},
      {"every third deselected, others set", 3, 0, 1, {1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 1, 1, 0}},
      {"select value other than 1 clears", 2, 5, 1, {0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1, 0}},
      {"interval 1 is the whole voice", 1, 1, 0, {0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}},
      {"interval 0 clears the whole voice", 0, 0, 1, {1, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *v = VoiceWithStates(c.before);
    SG_Voice *hidden = VoiceWithStates(c.before);
    hidden->hide = 1;
    SG_Voice *other = VoiceWithStates(c.before);
    Show(SG_GRAPHTYPE_BEATFREQ);
    // The single-voice call comes first, so that the unchanged second voice proves it stays within
    // its argument. The call for all voices then has to bring that second voice to the same
    // result.
    SG_SelectIntervalDataPoints_Voice(v, c.interval, c.select, c.setOthers);
    EXPECT_EQ(States(v), c.after);
    EXPECT_EQ(States(other), c.before);
    SG_SelectIntervalDataPoints_All(c.interval, c.select, c.setOthers);
    EXPECT_EQ(States(other), c.after);
    EXPECT_EQ(States(hidden), c.before) << "hidden voices are left alone";
  }
}

TEST_F(SelectTest, NeighboursSpreadOrShiftTheSelectionByOnePoint) {
  // Each call works from the selection as it was before it. Moving {0, 1, 1, 0, 0} later passes 1
  // to 2 and 2 to 3, so point 2 stays selected although it hands its own state on. In the last row
  // a point just selected must not pass the selection further, or the runs at 0 and 2 would spread
  // to the end instead of stopping at 3.
  const struct {
    const char *name;
    int towardsEnd, deselect;
    std::vector<int> before, after;
  } cases[] = {
      {"later, moving", 1, 1, {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}},
      {"later, growing", 1, 0, {0, 1, 1, 0, 0}, {0, 1, 1, 1, 0}},
      {"earlier, moving", 0, 1, {0, 1, 1, 0, 0}, {1, 1, 0, 0, 0}},
      {"earlier, growing", 0, 0, {0, 1, 1, 0, 0}, {1, 1, 1, 0, 0}},
      {"last point moves off the end", 1, 1, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}},
      {"first point moves off the start", 0, 1, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"two runs each grow", 1, 0, {1, 0, 1, 0, 0}, {1, 1, 1, 1, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *v = VoiceWithStates(c.before);
    SG_Voice *hidden = VoiceWithStates(c.before);
    hidden->hide = 1;
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_SelectNeighboringDataPoints(c.towardsEnd, c.deselect);
    EXPECT_EQ(States(v), c.after);
    EXPECT_EQ(States(hidden), c.before);
  }
}

TEST_F(SelectTest, DurationThresholdSelectsLongerOrShorterPoints) {
  // The sign of the threshold picks the direction and its size the limit, which is included both
  // ways. Against durations 5, 10, 15, 10, a threshold of 10 takes points of at least 10 seconds
  // and -10 those of at most 10. Zero acts as a minimum and so takes every point.
  const struct {
    double threshold;
    std::vector<int> after;
  } cases[] = {{10, {0, 1, 1, 1}}, {-10, {1, 1, 0, 1}}, {0, {1, 1, 1, 1}}, {20, {0, 0, 0, 0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.threshold);
    Restart();
    SG_Voice *v = AddVoice({{5, 2}, {10, 4}, {15, 6}, {10, 8}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_SelectDuration(graph(), c.threshold);
    EXPECT_EQ(States(v), c.after);
    // The selected points' values are rewritten from their heights: the round trip keeps them.
    EXPECT_NEAR(PointAt(v, 2)->beatfreq, 6, 1e-9);
    EXPECT_CONSISTENT();
  }
  // Points already selected stay selected.
  Restart();
  // The first point lasts 5 seconds and fails the threshold of 10, so its state can only survive
  // if the operation adds to the selection instead of rebuilding it.
  SG_Voice *v = AddVoice({{5, 2, 0.5, 0.5, 100, 1}, {10, 4}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_SelectDuration(graph(), 10);
  EXPECT_EQ(States(v), (std::vector<int>{1, 1}));
}

TEST_F(SelectTest, ProximityPairsPointsWithinTheDistanceAcrossVoices) {
  SG_Voice *a = AddVoice({{10}, {10}});
  SG_Voice *b = AddVoice({{10}, {10}});
  SG_Voice *hidden = AddVoice({{20}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  // Positions are written after Show, so that the distance checks see these pixel coordinates and
  // not ones derived from the data.
  auto place = [](SG_DataPoint *p, double x, double y) {
    p->x = x;
    p->y = y;
  };
  SG_DataPoint *a1 = PointAt(a, 1), *b1 = PointAt(b, 1), *a0 = PointAt(a, 0), *b0 = PointAt(b, 0);
  // a1 and b1 differ by 3 and 4 pixels, which makes their distance exactly 5. Every other pair of
  // visible points is over 140 pixels apart, so the small limits used here cannot reach it.
  place(a0, 0, 0);
  place(a1, 100, 100);
  place(b0, 0, 250);
  place(b1, 103, 104);                  // 5 px from a1
  place(hidden->FirstDataPoint, 0, 0);  // on top of a0, but hidden

  // A point is at distance 0 from itself, so the empty result also shows that it does not count as
  // its own neighbour.
  SG_SelectProximity_All(0);
  EXPECT_EQ(States(a), (std::vector<int>{0, 0})) << "a hidden neighbour does not count";
  EXPECT_EQ(SG_GraphHasChanged, 0);

  // With no partner in range, even the point passed in stays unselected. The limit is inclusive:
  // 4.9 misses the pair, and 5 selects both ends of it.
  SG_SelectProximity_SingleDP(b1, 4.9);
  EXPECT_EQ(b1->state, 0);
  EXPECT_EQ(SG_GraphHasChanged, 0);
  SG_SelectProximity_SingleDP(b1, 5);
  EXPECT_EQ(b1->state, 1);
  EXPECT_EQ(a1->state, 1);
  EXPECT_EQ(a0->state, 0);
  EXPECT_EQ(SG_GraphHasChanged, 1);

  // Over the whole graph: a0 and b0 share their x but lie 250 px apart, a1 and b1 5 px apart.
  SG_DeselectDataPoints();
  // Cleared after deselecting, which raises the flag as well; the 1 expected below must come from
  // the proximity search.
  SG_GraphHasChanged = 0;
  SG_SelectProximity_All(5);
  EXPECT_EQ(States(a), (std::vector<int>{0, 1}));
  EXPECT_EQ(States(b), (std::vector<int>{0, 1}));
  EXPECT_EQ(SG_GraphHasChanged, 1);
  // Points left selected by the previous search would otherwise hide that 4.9 finds nothing.
  SG_DeselectDataPoints();
  SG_SelectProximity_All(4.9);
  EXPECT_EQ(States(a), (std::vector<int>{0, 0}));
  EXPECT_EQ(States(b), (std::vector<int>{0, 0}));

  SG_DeselectDataPoints();
  place(b1, 100, 100);  // exactly on a1
  SG_SelectProximity_All(0);
  EXPECT_EQ(States(a), (std::vector<int>{0, 1}));
  EXPECT_EQ(States(b), (std::vector<int>{0, 1}));
}

TEST_F(SelectTest, RectangleSelectsOnlyPointsStrictlyInside) {
  // Beat view, 15 px/s, 37.5 px/Hz: points at (0, 225), (150, 150), (300, 75), (450, 0).
  SG_Voice *v = AddVoice({{10, 2}, {10, 4}, {10, 6}, {10, 8}});
  SG_Voice *hidden = AddVoice({{10, 2}, {10, 4}, {10, 6}, {10, 8}});
  hidden->hide = 1;
  Show(SG_GRAPHTYPE_BEATFREQ);
  // The point at (150, 150) lies exactly on the left edge and is therefore not taken.
  SG_SelectDataPoints(150, 100, 300, 200, 1);
  EXPECT_EQ(States(v), (std::vector<int>{0, 0, 0, 0})) << "points on the border are outside";
  // One pixel of margin puts (150, 150) and (300, 75) inside, while (0, 225) and (450, 0) stay
  // out.
  SG_SelectDataPoints(149, 74, 301, 151, 1);
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 0, 0, 0}));
  // Only (150, 150) lies in this small box. The point at (300, 75) keeps its selection, so points
  // outside the rectangle are left as they are.
  SG_SelectDataPoints(149, 149, 151, 151, 7);  // any value but 1 deselects
  EXPECT_EQ(States(v), (std::vector<int>{0, 0, 1, 0}));
}

TEST_F(SelectTest, WholeVoiceAllInvertFirstAndLast) {
  SG_Voice *v = VoiceWithStates({1, 0, 1});
  SG_Voice *hidden = VoiceWithStates({0, 1, 0});
  hidden->hide = 1;
  SG_Voice *w = VoiceWithStates({1, 1, 1});
  Show(SG_GRAPHTYPE_BEATFREQ);

  SG_SelectInvertDataPoints_Voice(w);
  EXPECT_EQ(States(w), (std::vector<int>{0, 0, 0})) << "inverting a fully selected voice";
  SG_SelectInvertDataPoints_All();
  EXPECT_EQ(States(v), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(States(w), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 1, 0}));

  SG_SelectDataPoints_Voice(v, 1);
  EXPECT_EQ(States(v), (std::vector<int>{1, 1, 1}));
  SG_SelectDataPoints_Voice(v, 2);
  EXPECT_EQ(States(v), (std::vector<int>{0, 0, 0}));

  SG_SelectDataPoints_All(1);  // keep: the hidden voice's point stays as it was
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(States(v), (std::vector<int>{1, 1, 1}));
  SG_SelectDataPoints_All(0);  // clearing reaches hidden voices too
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 0, 0}));

  SG_DeselectDataPoints();
  SG_SelectFirstDP_All();
  EXPECT_EQ(States(v), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 0, 0}));
  // Nothing is deselected between the two calls: w ends as {1, 0, 1} because choosing the last
  // points adds to the first points already selected.
  SG_SelectLastDP_All();
  EXPECT_EQ(States(w), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 0, 0}));
  // A hidden voice passed directly is changed, although the call for all voices passes over it.
  SG_SelectLastDP(hidden);
  EXPECT_EQ(States(hidden), (std::vector<int>{0, 0, 1}));
}

TEST_F(SelectTest, GraphChangeFlagOfEachOperation) {
  // The rows run in order on one shared voice, so each starts from the selection the previous one
  // left. The "voice" row finds all points selected already and still expects 1: the flag does not
  // depend on a state being different. The duration row also expects 1 although no 10-second point
  // reaches 100. The "neighbours" row starts with nothing selected, because "invert all" cleared a
  // full selection and the tiny rectangle holds no point. For proximity the flag depends on
  // finding a pair.
  const struct {
    const char *name;
    std::function<void(GtkWidget *)> op;
    int graphChanged;
  } cases[] = {
      {"deselect", [](GtkWidget *) { SG_DeselectDataPoints(); }, 1},
      {"all", [](GtkWidget *) { SG_SelectDataPoints_All(1); }, 1},
      {"voice", [](GtkWidget *) { SG_SelectDataPoints_Voice(SG_FirstVoice, 1); }, 1},
      {"voice NULL", [](GtkWidget *) { SG_SelectDataPoints_Voice(nullptr, 1); }, 0},
      {"invert voice NULL", [](GtkWidget *) { SG_SelectInvertDataPoints_Voice(nullptr); }, 0},
      {"invert all", [](GtkWidget *) { SG_SelectInvertDataPoints_All(); }, 1},
      {"rectangle", [](GtkWidget *) { SG_SelectDataPoints(0, 0, 1, 1, 1); }, 1},
      {"neighbours", [](GtkWidget *) { SG_SelectNeighboringDataPoints(1, 1); }, 0},
      {"interval", [](GtkWidget *) { SG_SelectIntervalDataPoints_Voice(SG_FirstVoice, 2, 1, 1); },
       1},
      {"interval NULL", [](GtkWidget *) { SG_SelectIntervalDataPoints_Voice(nullptr, 2, 1, 1); },
       0},
      {"interval all", [](GtkWidget *) { SG_SelectIntervalDataPoints_All(2, 1, 1); }, 1},
      {"last", [](GtkWidget *) { SG_SelectLastDP(SG_FirstVoice); }, 1},
      {"last NULL", [](GtkWidget *) { SG_SelectLastDP(nullptr); }, 0},
      {"last all", [](GtkWidget *) { SG_SelectLastDP_All(); }, 1},
      {"first all", [](GtkWidget *) { SG_SelectFirstDP_All(); }, 1},
      {"duration", [](GtkWidget *g) { SG_SelectDuration(g, 100); }, 1},
      {"proximity, nothing near", [](GtkWidget *) { SG_SelectProximity_All(1); }, 0},
      {"proximity of one, nothing near",
       [](GtkWidget *) { SG_SelectProximity_SingleDP(SG_FirstVoice->FirstDataPoint, 1); }, 0},
  };
  VoiceWithStates({0, 1, 0});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Rows expecting 0 come after rows that raise the flag, so the check relies on Show leaving it
    // at 0 before each operation.
    Show(SG_GRAPHTYPE_BEATFREQ);
    c.op(graph());
    EXPECT_EQ(SG_GraphHasChanged, c.graphChanged);
    EXPECT_EQ(SG_DataHasChanged, 0) << "selecting changes nothing the engine plays";
  }
}

}  // namespace
}  // namespace edittest
