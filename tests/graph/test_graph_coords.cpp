// Graph coordinates: values to positions and back in the four views, clamping, and durations
// written back from horizontal positions.
#include <string>

#include "GraphFixture.h"

using namespace graphtest;

namespace {

// Adds nothing to its base; it names the suite of the plain tests and serves as common base for
// the two parameterised fixtures below.
class GraphCoords : public GraphAreaTest {};

TEST_F(GraphCoords, HorizontalPositionsScaleStartTimesToTheLongestVoice) {
  Open(600, 300);
  // The longest voice lasts 60 seconds, so 600 pixels give 10 per second, and starts at 0, 10 and
  // 30 seconds land on 0, 100 and 300. The shorter voice shares that scale: its second point
  // starts at 15 seconds and lands on 150, where a scale of its own 20 seconds would give 450.
  SG_Voice *longer = AddVoice({{10}, {20}, {30}});
  SG_Voice *shorter = AddVoice({{15}, {5}});
  shorter->hide = 1;  // hidden voices are positioned too: showing one needs no conversion
  // Cleared so that the 1 expected afterwards can only come from the conversion.
  SG_GraphHasChanged = 0;
  SG_ConvertDataToXY(graph());
  EXPECT_EQ(SG_TotalScheduleDuration, 60);
  EXPECT_DOUBLE_EQ(PointAt(longer, 0)->x, 0);
  EXPECT_DOUBLE_EQ(PointAt(longer, 1)->x, 100);
  EXPECT_DOUBLE_EQ(PointAt(longer, 2)->x, 300);
  EXPECT_DOUBLE_EQ(PointAt(shorter, 1)->x, 150);
  EXPECT_EQ(SG_GraphHasChanged, 1);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

struct ViewCase {
  // Becomes part of the generated test name, so it must be unique in the list and hold only
  // characters GoogleTest accepts there, which excludes spaces.
  const char *name;
  int view;
  Pt values;
  double y;  // expected position for H = 300, beat maximum 20 Hz, base maximum 400 Hz
};

// WithParamInterface adds just the parameter. The test base already comes through GraphCoords, and
// TestWithParam would bring in a second one.
class GraphViewRoundTrip : public GraphCoords, public testing::WithParamInterface<ViewCase> {};

TEST_P(GraphViewRoundTrip, PositionAndBackKeepTheValues) {
  const ViewCase &c = GetParam();
  Open(600, 300);
  SG_GraphType = c.view;
  // Without this voice the tested point would set the maxima itself, and 5 Hz would sit at the top
  // instead of at 225.
  AddVoice({{10, 20, 0.5, 0.5, 400}});  // sets the frequency maxima
  SG_Voice *voice = AddVoice({c.values});
  SG_ConvertDataToXY(graph());
  SG_DataPoint *p = voice->FirstDataPoint;
  EXPECT_DOUBLE_EQ(p->y, c.y);

  // The way back handles only selected points. All four values are compared whichever view is
  // active, so the conversion must also leave alone the quantities its view does not show.
  p->state = 1;
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_NEAR(p->beatfreq, c.values.beatfreq, 1e-9);
  EXPECT_NEAR(p->basefreq, c.values.basefreq, 1e-9);
  EXPECT_NEAR(p->volume_left, c.values.volume_left, 1e-12);
  EXPECT_NEAR(p->volume_right, c.values.volume_right, 1e-12);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

// Height 300 has zero at the bottom: 5 of 20 Hz gives 300 - 75 = 225, and so does 100 of 400 Hz.
// The volume view follows the louder channel, so 0.8 gives 300 - 240 = 60. In the balance view
// equal channels sit at 150. A louder left gives 150 * 0.2 / 0.8 = 37.5, and a louder right
// mirrors that to 300 - 37.5 = 262.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphViewRoundTrip,
    testing::Values(
        ViewCase{"BeatMiddle", SG_GRAPHTYPE_BEATFREQ, {10, 5, 0.5, 0.5, 100}, 225},
        ViewCase{"BeatTop", SG_GRAPHTYPE_BEATFREQ, {10, 20, 0.5, 0.5, 100}, 0},
        ViewCase{"BeatZero", SG_GRAPHTYPE_BEATFREQ, {10, 0, 0.5, 0.5, 100}, 300},
        ViewCase{"BaseQuarter", SG_GRAPHTYPE_BASEFREQ, {10, 3, 0.5, 0.5, 100}, 225},
        ViewCase{"VolumeLeftLouder", SG_GRAPHTYPE_VOLUME, {10, 3, 0.8, 0.2, 100}, 60},
        ViewCase{"VolumeRightLouder", SG_GRAPHTYPE_VOLUME, {10, 3, 0.25, 0.5, 100}, 150},
        ViewCase{"VolumeEqual", SG_GRAPHTYPE_VOLUME, {10, 3, 0.3, 0.3, 100}, 210},
        ViewCase{"BalanceLeftLouder", SG_GRAPHTYPE_BALANCE, {10, 3, 0.8, 0.2, 100}, 37.5},
        ViewCase{"BalanceRightLouder", SG_GRAPHTYPE_BALANCE, {10, 3, 0.2, 0.8, 100}, 262.5},
        ViewCase{"BalanceEqual", SG_GRAPHTYPE_BALANCE, {10, 3, 0.4, 0.4, 100}, 150},
        ViewCase{"BalanceRightOnly", SG_GRAPHTYPE_BALANCE, {10, 3, 0, 1, 100}, 300}),
    [](const testing::TestParamInfo<ViewCase> &i) { return std::string(i.param.name); });

TEST_F(GraphCoords, UnknownViewFallsBackToBeat) {
  Open(600, 300);
  SG_GraphType = 5;
  SG_Voice *voice = AddVoice({{10, 2, 0.5, 0.5, 100}, {10, 4, 0.5, 0.5, 100}});
  // The conversion replaces the stored type as well as using the beat scale: with a maximum of 4
  // Hz, 2 Hz lies at 150.
  SG_ConvertDataToXY(graph());
  EXPECT_EQ(SG_GraphType, SG_GRAPHTYPE_BEATFREQ);
  EXPECT_DOUBLE_EQ(voice->FirstDataPoint->y, 150);

  // Back from positions too: the point moved to the top takes the beat maximum.
  SG_GraphType = 0;
  voice->FirstDataPoint->state = 1;
  voice->FirstDataPoint->y = 0;
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_EQ(SG_GraphType, SG_GRAPHTYPE_BEATFREQ);
  EXPECT_DOUBLE_EQ(voice->FirstDataPoint->beatfreq, 4);
}

TEST_F(GraphCoords, BalanceMoveSetsTheQuieterChannel) {
  Open(600, 200);
  SG_GraphType = SG_GRAPHTYPE_BALANCE;
  SG_Voice *voice = AddVoice({{10, 0, 0.8, 0.2, 100, 1}});
  SG_ConvertDataToXY(graph());
  SG_DataPoint *p = voice->FirstDataPoint;
  EXPECT_DOUBLE_EQ(p->y, 25);
  // The middle is at 100, so 150 is in the lower half, where right is louder. The louder level 0.8
  // is kept and moves to the right channel; left becomes 0.8 * (200 - 150) / 100 = 0.4.
  p->y = 150;
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_DOUBLE_EQ(p->volume_right, 0.8);
  EXPECT_DOUBLE_EQ(p->volume_left, 0.4);
}

TEST_F(GraphCoords, SilentPointsComeBackToLife) {
  Open(600, 200);
  SG_Voice *voice = AddVoice({{10, 0, 0, 0, 100, 1}});
  SG_DataPoint *p = voice->FirstDataPoint;

  // Volume view: both silent, moved beyond the top edge, clamped, both become full volume.
  SG_GraphType = SG_GRAPHTYPE_VOLUME;
  // Two silent channels have no ratio to preserve, so both take the level of the new position.
  p->y = -40;
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_EQ(p->y, 0);
  EXPECT_DOUBLE_EQ(p->volume_left, 1);
  EXPECT_DOUBLE_EQ(p->volume_right, 1);

  // Balance view: a silent point sits in the middle; moving it up favours the left channel.
  p->volume_left = p->volume_right = 0;
  SG_GraphType = SG_GRAPHTYPE_BALANCE;
  SG_ConvertDataToXY(graph());
  EXPECT_DOUBLE_EQ(p->y, 100);
  p->y = 50;
  SG_ConvertYToData_SelectedPoints(graph());
  // The silent point gets a tiny level instead of zero, so that a ratio can be stored: at 50 of
  // 100 pixels the right channel has half the left. A check with an absolute tolerance such as
  // 1e-12 would also accept zero.
  EXPECT_EQ(p->volume_left, 1e-16);
  EXPECT_DOUBLE_EQ(p->volume_right, 0.5e-16);
}

TEST_F(GraphCoords, OnlySelectedPointsTakeValuesFromPositions) {
  Open(600, 300);
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  SG_Voice *voice = AddVoice({{10, 10, 0.5, 0.5, 100, 1}, {10, 5, 0.5, 0.5, 100, 0}});
  SG_Voice *hidden = AddVoice({{20, 2, 0.5, 0.5, 100, 1}});
  hidden->hide = 1;
  SG_ConvertDataToXY(graph());
  PointAt(voice, 0)->y = 150;
  PointAt(voice, 1)->y = 0;
  hidden->FirstDataPoint->y = 30;
  // The maximum must stay at 10 Hz throughout the call, even though the point that set it drops to
  // 5: the hidden point at y = 30 gets 270 / 300 * 10 = 9. The unselected point would become 10 if
  // its position were read.
  SG_ConvertYToData_SelectedPoints(graph());
  EXPECT_DOUBLE_EQ(PointAt(voice, 0)->beatfreq, 5);
  EXPECT_DOUBLE_EQ(PointAt(voice, 1)->beatfreq, 5);
  EXPECT_DOUBLE_EQ(hidden->FirstDataPoint->beatfreq, 9);  // selected points of hidden voices too
}

struct ClampCase {
  const char *name;
  double x, y, clampedX, clampedY;
};

class GraphClamp : public GraphCoords, public testing::WithParamInterface<ClampCase> {};

TEST_P(GraphClamp, KeepsPointsInsideTheGraph) {
  const ClampCase &c = GetParam();
  Open(600, 300);
  SG_Voice *voice = AddVoice({{1}});
  SG_DataPoint *p = voice->FirstDataPoint;
  p->x = c.x;
  p->y = c.y;
  SG_TestDataPointGraphLimits(graph(), p);
  EXPECT_EQ(p->x, c.clampedX);
  EXPECT_EQ(p->y, c.clampedY);
}

// Left, top and bottom are limits, and positions exactly on them are kept. The right edge is not:
// x = 700 stays although the graph is 600 wide.
INSTANTIATE_TEST_SUITE_P(Cases, GraphClamp,
                         testing::Values(ClampCase{"Inside", 10, 20, 10, 20},
                                         ClampCase{"AboveAndLeft", -5, -7, 0, 0},
                                         ClampCase{"BelowAndBeyondTheRight", 700, 301, 700, 300},
                                         ClampCase{"OnTheEdges", 0, 300, 0, 300}),
                         [](const testing::TestParamInfo<ClampCase> &i) {
                           return std::string(i.param.name);
                         });

TEST_F(GraphCoords, DurationsFromPositionsEndEveryVoiceAtTheScheduleEnd) {
  Open(600, 300);
  SG_Voice *a = AddVoice({{10}, {20}, {30}});
  SG_Voice *b = AddVoice({{5}, {5}});
  SG_ConvertDataToXY(graph());
  // A duration is the distance to the next point, so this move lengthens point 0 to 20 seconds and
  // shortens point 1 to 10. The last point of a voice has no successor and takes the rest of the
  // 60 seconds, which stretches the end of b from 5 to 55.
  PointAt(a, 1)->x = 200;  // dragged right by 100 pixels: 10 seconds
  SG_ConvertXToDuration_AllPoints(graph());
  EXPECT_EQ(Durations(a).size(), 3u);
  EXPECT_DOUBLE_EQ(PointAt(a, 0)->duration, 20);
  EXPECT_DOUBLE_EQ(PointAt(a, 1)->duration, 10);
  EXPECT_DOUBLE_EQ(PointAt(a, 2)->duration, 30);
  EXPECT_DOUBLE_EQ(PointAt(b, 0)->duration, 5);
  EXPECT_DOUBLE_EQ(PointAt(b, 1)->duration, 55);
  for (SG_Voice *v : {a, b}) {
    double total = 0;
    for (double d : Durations(v)) total += d;
    EXPECT_DOUBLE_EQ(total, SG_TotalScheduleDuration);
  }
}

}  // namespace
