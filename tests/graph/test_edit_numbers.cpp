// Numbers that cannot be rendered: arguments that are not finite, or so large that the
// arithmetic of an edit overflows, and schedules whose values or lengths the engine cannot
// count. None may leave a value in the graph or the engine that is not a finite number.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "EditFixture.h"

namespace edittest {
namespace {

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();

// Every field of every point, compared exactly, to tell that an operation changed nothing.
struct PointImage {
  double x, y, duration, volume_left, volume_right, basefreq, beatfreq;
  int state;
  bool operator==(const PointImage &o) const {
    return x == o.x && y == o.y && duration == o.duration && volume_left == o.volume_left &&
           volume_right == o.volume_right && basefreq == o.basefreq && beatfreq == o.beatfreq &&
           state == o.state;
  }
};

std::vector<std::vector<PointImage>> Image() {
  std::vector<std::vector<PointImage>> out;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    out.emplace_back();
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      out.back().push_back({p->x, p->y, p->duration, p->volume_left, p->volume_right,
                            p->basefreq, p->beatfreq, p->state});
    }
  }
  return out;
}

// Every value of every point and the schedule limits are finite; durations within the limit.
void ExpectFiniteGraph() {
  EXPECT_TRUE(std::isfinite(SG_TotalScheduleDuration));
  EXPECT_TRUE(std::isfinite(SG_MaxScheduleBeatfrequency));
  EXPECT_TRUE(std::isfinite(SG_MaxScheduleBasefrequency));
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      const double values[] = {p->x, p->y, p->duration, p->volume_left, p->volume_right,
                               p->basefreq, p->beatfreq};
      for (double value : values) EXPECT_TRUE(std::isfinite(value)) << "voice " << v->ID;
      EXPECT_LE(p->duration, SG_MAX_DURATION) << "voice " << v->ID;
    }
  }
}

// The engine's copy holds finite values only, and no pass longer than its counters hold.
void ExpectFiniteEngine() {
  EXPECT_TRUE(std::isfinite(BB_TotalDuration.load()));
  EXPECT_LE(BB_TotalDuration.load(), BB_MAX_PASS_SECONDS);
  for (int i = 0; i < BB_VoiceCount; ++i) {
    const BB_VoiceRecord &v = BB_Voice[i];
    for (int j = 0; j < v.entry_count; ++j) {
      const BB_EntryRecord &e = v.entry[j];
      const double values[] = {e.duration,       e.volume_left,         e.volume_left_spread,
                               e.volume_right,   e.volume_right_spread, e.basefreq,
                               e.basefreq_spread, e.beatfreq_half,      e.beatfreq_half_spread};
      for (double value : values) EXPECT_TRUE(std::isfinite(value)) << "voice " << i;
      EXPECT_GE(e.duration, 0) << "voice " << i;
    }
  }
}

// What every edit must leave, however wild its numbers: the engine loads the graph, every voice
// keeps a point starting at 0, no value is negative or not finite, x never decreases along a
// voice. (The engine may cut a voice longer than one pass holds, so its durations are not
// compared with the graph's.)
void ExpectPlayable() {
  graphtest::ExpectConsistentLinks();
  int voices = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++voices) {
    ASSERT_NE(v->FirstDataPoint, nullptr);
    EXPECT_EQ(v->FirstDataPoint->x, 0) << "voice " << v->ID;
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      const double values[] = {p->duration, p->volume_left, p->volume_right, p->basefreq,
                               p->beatfreq};
      for (double value : values) {
        EXPECT_TRUE(std::isfinite(value) && value >= 0)
            << "voice " << v->ID << " point at " << StartTime(p) << " s: " << value;
      }
      EXPECT_TRUE(std::isfinite(p->x) && std::isfinite(p->y)) << "voice " << v->ID;
      EXPECT_LE(p->duration, SG_MAX_DURATION) << "voice " << v->ID;
      if (p->PrevDataPoint) {
        EXPECT_GE(p->x, p->PrevDataPoint->x) << "voice " << v->ID << " runs backwards";
      }
    }
  }
  EXPECT_TRUE(std::isfinite(SG_TotalScheduleDuration));
  EXPECT_TRUE(std::isfinite(SG_MaxScheduleBeatfrequency));
  EXPECT_TRUE(std::isfinite(SG_MaxScheduleBasefrequency));

  main_LoadBinauralBeatSoundEngine();
  ASSERT_EQ(BB_VoiceCount, voices);
  EXPECT_EQ(BB_PauseFlag.load(), 0);
  int i = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++i) {
    ASSERT_EQ(BB_Voice[i].entry_count, CountPoints(v)) << "voice " << v->ID;
  }
  ExpectFiniteEngine();
}

// Two voices in the beat view, some points selected, voice 1 selected: 600 px for 60 s.
SG_Voice *TwoVoices() {
  AddVoice({{10, 4, 0.5, 0.5, 100, 1}, {20, 8, 0.4, 0.6, 200, 1}, {30, 2, 0.6, 0.3, 150}});
  return AddVoice({{25, 3, 0.2, 0.2, 120, 1}, {35, 5, 0.7, 0.7, 300}});
}

class NumbersTest : public EditTest {
 protected:
  void TearDown() override {
    BB_CleanupVoices();
    BB_TotalDuration = 0;
    BB_PauseFlag = 1;
    EditTest::TearDown();
  }

  // Every operation of the graph that takes a number, given that number.
  struct NumberOp {
    const char *name;
    std::function<void(double)> run;
  };
  std::vector<NumberOp> NumberOps() {
    GtkWidget *g = graph();
    return {
        {"SG_SelectDuration", [g](double a) { SG_SelectDuration(g, a); }},
        {"SG_SelectProximity_SingleDP",
         [](double a) { SG_SelectProximity_SingleDP(PointAt(VoiceAt(1), 1), a); }},
        {"SG_SelectProximity_All", [](double a) { SG_SelectProximity_All(a); }},
        {"SG_AddRandomToDataPoints heights", [g](double a) { SG_AddRandomToDataPoints(g, a, 0, 1); }},
        {"SG_AddRandomToDataPoints durations",
         [g](double a) { SG_AddRandomToDataPoints(g, a, 1, 0); }},
        {"SG_ScaleDataPoints_Y", [g](double a) { SG_ScaleDataPoints_Y(g, a); }},
        {"SG_ScaleDataPoints_Time", [g](double a) { SG_ScaleDataPoints_Time(g, a); }},
        {"SG_RoundValues_Voice", [g](double a) { SG_RoundValues_Voice(g, VoiceAt(0), a, 3); }},
        {"SG_RoundValues_All", [g](double a) { SG_RoundValues_All(g, a, 0); }},
        {"SG_TruncateSchedule", [g](double a) { SG_TruncateSchedule(g, a); }},
        {"SG_MoveSelectedDataPoints dx", [g](double a) { SG_MoveSelectedDataPoints(g, a, 0); }},
        {"SG_MoveSelectedDataPoints dy", [g](double a) { SG_MoveSelectedDataPoints(g, 0, a); }},
        {"SG_InsertNewDataPointXY x",
         [g](double a) { SG_InsertNewDataPointXY(g, VoiceAt(0), a, 100); }},
        {"SG_InsertNewDataPointXY y",
         [g](double a) { SG_InsertNewDataPointXY(g, VoiceAt(0), 150, a); }},
    };
  }
};

TEST_F(NumbersTest, ANumberThatIsNotFiniteChangesNothingAndSaysSo) {
  for (const NumberOp &op : NumberOps()) {
    for (double arg : {kNaN, kInf, -kInf}) {
      SCOPED_TRACE(std::string(op.name) + " with " + Num(arg));
      Restart();
      TwoVoices();
      Show(SG_GRAPHTYPE_BEATFREQ);
      const auto before = Image();
      testing::internal::CaptureStderr();
      op.run(arg);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(Image(), before);
      EXPECT_EQ(SG_DataHasChanged, 0);
      EXPECT_NE(err.find("ScheduleGUI: #Error# "), std::string::npos) << err;
    }
  }
}

TEST_F(NumbersTest, HugeAndTinyNumbersLeaveAPlayableGraph) {
  const double huge[] = {1e308, -1e308, DBL_MAX, -DBL_MAX, kDenormal, -kDenormal, 0, -1};
  for (int view : {SG_GRAPHTYPE_BEATFREQ, SG_GRAPHTYPE_VOLUME, SG_GRAPHTYPE_BALANCE}) {
    for (const NumberOp &op : NumberOps()) {
      for (double arg : huge) {
        SCOPED_TRACE(std::string(op.name) + " with " + Num(arg) + " in view " +
                     std::to_string(view));
        Restart();
        TwoVoices();
        Show(view);
        op.run(arg);
        ExpectPlayable();
      }
    }
  }
}

TEST_F(NumbersTest, ScalingTimeByAHugeFactorHoldsDurationsAtTheLimit) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_ScaleDataPoints_Time(graph(), 1e308);
  ExpectNear(Durations(v), {SG_MAX_DURATION, 35});
  ExpectNear(Durations(SG_FirstVoice), {SG_MAX_DURATION, SG_MAX_DURATION, 30});
  EXPECT_TRUE(std::isfinite(SG_FirstVoice->FirstDataPoint->NextDataPoint->x));
}

TEST_F(NumbersTest, RoundingByAHugeQLeavesValuesThatAreAlreadyMultiples) {
  // To the nearest 1e-308 every value is already rounded; 150 * 1e308 overflows on the way.
  SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 150.25, 1}, {10, 4, 0.5, 0.5, 0.125, 1}});
  Show(SG_GRAPHTYPE_BASEFREQ);
  SG_RoundValues_Voice(graph(), v, 1e308, 3);
  ExpectNear(Values(v, &SG_DataPoint::basefreq), {150.25, 0.125});
  SG_RoundValues_Voice(graph(), v, 1e308, 0);
  ExpectNear(Durations(v), {10, 10});
}

TEST_F(NumbersTest, DurationsFromPositionsNeverGoBelowZero) {
  // A point a rounding step left of its predecessor (as mirroring at the width can leave it)
  // lasts 0 s, wherever it is in its voice.
  SG_Voice *v = AddVoice({{10}, {10}, {10}, {30}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  PointAt(v, 2)->x = std::nextafter(PointAt(v, 1)->x, 0.0);
  SG_ConvertXToDuration_AllPoints(graph());
  for (double d : Durations(v)) EXPECT_GE(d, 0);
  EXPECT_EQ(PointAt(v, 1)->duration, 0);
}

TEST_F(NumbersTest, MirroringAtTheWidthKeepsTheSecondPointAtOrAfterTheFirst) {
  // The last of these points starts a rounding step past the width: mirrored, it must not land
  // before time 0.
  SG_Voice *v = AddVoice({{0.1}, {0.2}, {0.7}, {0}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  const double W = kW;
  PointAt(v, 3)->x = std::nextafter(W, 2 * W);
  SG_ReverseVoice(graph());
  for (const SG_DataPoint *p = v->FirstDataPoint->NextDataPoint; p; p = p->NextDataPoint)
    EXPECT_GE(p->x, p->PrevDataPoint->x);
  for (double d : Durations(v)) EXPECT_GE(d, 0);
}

TEST_F(NumbersTest, AFileWithAHugeDurationIsClampedAndSurvivesAClick) {
  // Staged as the file reader does: the record keys are the file's voice numbers plus one.
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 2, 3), 1);
  const struct {
    intptr_t key;
    double duration, beat, base, left, right;
  } records[] = {{1, 1e308, 4, 200, 0.5, 0.5}, {1, 1e308, kNaN, 300, 0.5, -kInf}, {2, 5, 2, 100, 0.1, 0.1}};
  for (int i = 0; i < 3; ++i) {
    SG_DataPoint &p = SG_UndoRedo.DPdata[i];
    p.parent = reinterpret_cast<SG_Voice *>(records[i].key);
    p.duration = records[i].duration;
    p.beatfreq = records[i].beat;
    p.basefreq = records[i].base;
    p.volume_left = records[i].left;
    p.volume_right = records[i].right;
  }
  SG_RestoreDataPoints(graph(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SG_ClampDataPoints(graph()), 4);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ScheduleGUI: #Error# "), std::string::npos) << err;
  SG_Voice *v = SG_FirstVoice;
  ExpectNear(Durations(v), {SG_MAX_DURATION, SG_MAX_DURATION});
  EXPECT_EQ(PointAt(v, 1)->beatfreq, 0);
  EXPECT_EQ(PointAt(v, 1)->volume_right, 0);
  EXPECT_EQ(SG_ClampDataPoints(graph()), 0) << "a clamped graph is left as it is";

  Show(SG_GRAPHTYPE_BEATFREQ);
  Click(PointAt(v, 1)->x, PointAt(v, 1)->y);
  ExpectPlayable();
}

TEST_F(NumbersTest, TheEngineCutsAVoiceItsCountersCannotHoldAndPlaysNonFiniteValuesAsZero) {
  // As a file reader that checks nothing leaves it: three points of 60000 s and wild values.
  SG_Voice *v = AddVoice({{60000, 4, 0.5, 0.5, 200}, {60000, kInf, kNaN, 1e308, -1e308},
                          {kNaN, 2, 0.5, 0.5, 100}});
  AddVoice({{1e308, 1, 0.1, 0.1, 50}, {1e308, 1, 0.1, 0.1, 50}}, 1);
  testing::internal::CaptureStderr();
  main_LoadBinauralBeatSoundEngine();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(BB_VoiceCount, 2);
  ExpectFiniteEngine();
  EXPECT_EQ(BB_TotalDuration.load(), BB_MAX_PASS_SECONDS);
  ASSERT_EQ(BB_Voice[0].entry_count, 3);
  EXPECT_EQ(BB_Voice[0].entry[0].duration, 60000);
  EXPECT_EQ(BB_Voice[0].entry[1].duration, BB_MAX_PASS_SECONDS - 60000);
  EXPECT_EQ(BB_Voice[0].entry[2].duration, 0);
  EXPECT_EQ(BB_Voice[0].entry[1].beatfreq_half, 0);
  EXPECT_EQ(BB_Voice[0].entry[1].volume_left, 0);
  EXPECT_LT(BB_Voice[0].entry[2].end_sample, UINT32_MAX - 44100u);
  EXPECT_EQ(BB_Voice[1].entry[0].duration, BB_MAX_PASS_SECONDS);
  EXPECT_NE(err.find("#Error#"), std::string::npos) << err;
  EXPECT_EQ(PointAt(v, 1)->duration, 60000) << "the graph keeps its values";
}

TEST_F(NumbersTest, ADialogAnswerThatIsNotFiniteKeepsThePointsValue) {
  SG_Voice *v = TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_DataPointPropertiesDialogFunc = [](GtkWidget *, SG_DataPoint *subject) {
    subject->duration = kNaN;
    subject->basefreq = kInf;
    subject->volume_left = -kInf;
    subject->beatfreq = 1e308;
    return 1;
  };
  SG_DataPoint *p = PointAt(v, 1);
  testing::internal::CaptureStderr();
  Press(3, p->x, p->y);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p->duration, 35);
  EXPECT_EQ(p->basefreq, 300);
  EXPECT_EQ(p->volume_left, 0.7);
  EXPECT_EQ(p->beatfreq, SG_MAX_VALUE);
  EXPECT_NE(err.find("ScheduleGUI: #Error# "), std::string::npos) << err;
  ExpectFiniteGraph();
  EXPECT_CONSISTENT();
}

TEST_F(NumbersTest, PointerEventsAtPositionsThatAreNoNumbersAreIgnored) {
  TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  const auto before = Image();
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(Num(bad));
    for (guint button : {1u, 2u, 3u}) Press(button, bad, 50);
    Press(1, 50, bad, 0, GDK_2BUTTON_PRESS);
    EXPECT_EQ(SG_SelectionBox, 0);
    EXPECT_EQ(Image(), before);
  }
  // A drag from a real point to nowhere moves nothing.
  SG_DataPoint *p = PointAt(VoiceAt(1), 1);
  const double x = p->x, y = p->y;
  Press(1, x, y);
  for (double bad : {kNaN, kInf, -kInf}) {
    Move(bad, y);
    Move(x, bad);
  }
  EXPECT_EQ(p->x, x);
  EXPECT_EQ(p->y, y);
}

TEST(FiniteNumberParse, ReadsAsAtofButRefusesWhatIsNotFinite) {
  const struct {
    const char *text;
    int ok;
    double value;
  } cases[] = {
      {"12abc", 1, 12},  {"abc", 1, 0},        {"  0.5", 1, 0.5}, {"-3", 1, -3},
      {"", 1, 0},        {"1e-320", 1, 1e-320}, {"1e308", 1, 1e308},
      {"nan", 0, 7},     {"NaN", 0, 7},        {"-nan", 0, 7},    {"inf", 0, 7},
      {"-inf", 0, 7},    {"Infinity", 0, 7},   {"1e999", 0, 7},   {"-1e999", 0, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    double value = 7;
    EXPECT_EQ(SG_ParseFiniteNumber(c.text, &value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace edittest
