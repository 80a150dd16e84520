// Numbers that cannot be rendered: arguments that are not finite, or so large that the
// arithmetic of an edit overflows, and schedules whose values or lengths the engine cannot
// count. None may leave a value in the graph or the engine that is not a finite number.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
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
      out.back().push_back({p->x, p->y, p->duration, p->volume_left, p->volume_right, p->basefreq,
                            p->beatfreq, p->state});
    }
  }
  return out;
}

// The engine's copy holds finite values only, and no pass longer than its counters hold.
void ExpectFiniteEngine() {
  // Up to rounding: the engine lengthens shorter voices by a difference of sums.
  EXPECT_LE(BB_TotalDuration.load(), BB_MAX_PASS_SECONDS + 1e-6);
  const uint32_t lastFrame = static_cast<uint32_t>(BB_MAX_PASS_SECONDS * 44100);
  for (int i = 0; i < BB_VoiceCount; ++i) {
    const BB_VoiceRecord &v = BB_Voice[i];
    for (int j = 0; j < v.entry_count; ++j) {
      const BB_EntryRecord &e = v.entry[j];
      EXPECT_LE(e.end_sample, lastFrame) << "voice " << i;
      const double values[] = {e.duration,        e.volume_left,         e.volume_left_spread,
                               e.volume_right,    e.volume_right_spread, e.basefreq,
                               e.basefreq_spread, e.beatfreq_half,       e.beatfreq_half_spread};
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
        {"SG_AddRandomToDataPoints heights",
         [g](double a) { SG_AddRandomToDataPoints(g, a, 0, 1); }},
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
        testing::internal::CaptureStderr();  // the limits reached are reported; not checked here
        op.run(arg);
        ExpectPlayable();
        testing::internal::GetCapturedStderr();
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

TEST_F(NumbersTest, InvertingAPointARoundingStepAboveTheTopGivesZeroNotLess) {
  SG_Voice *v = AddVoice({{10, 3, 0.5, 0.5, 100, 1}, {10, 7}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  v->FirstDataPoint->y = -1e-9;
  SG_InvertY(graph());
  EXPECT_EQ(v->FirstDataPoint->beatfreq, 0);
}

TEST_F(NumbersTest, APointInsertedOutsideTheGraphTakesValuesWithinIt) {
  const struct {
    const char *name;
    double x, y;
    double beat, base;
  } cases[] = {
      // Beyond the right edge the values are those of the edge (the first point's again).
      {"far right", 1e12, 150, 5, 100},
      // Below the bottom the height is 0 Hz, above the top the maximum.
      {"below", 150, 1e6, 0, 150},
      {"above", 150, -1e6, 10, 150},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SG_Voice *v = AddVoice({{30, 5, 0.5, 0.5, 100}, {30, 10, 0.5, 0.5, 200}});
    Show(SG_GRAPHTYPE_BEATFREQ);
    SG_DataPoint *p = SG_InsertNewDataPointXY(graph(), v, c.x, c.y);
    ASSERT_NE(p, nullptr);
    SG_ConvertYToData_SelectedPoints(graph());
    EXPECT_NEAR(p->beatfreq, c.beat, 1e-9);
    EXPECT_NEAR(p->basefreq, c.base, 1e-9);
    ExpectPlayable();
  }
}

TEST_F(NumbersTest, AFileWithAHugeDurationIsClampedAndSurvivesAClick) {
  // Staged as the file reader does: the record keys are the file's voice numbers plus one.
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 2, 3), 1);
  const struct {
    intptr_t key;
    double duration, beat, base, left, right;
  } records[] = {
      {1, 1e308, 4, 200, 0.5, 0.5}, {1, 1e308, kNaN, 300, 0.5, -kInf}, {2, 5, 2, 100, 0.1, 0.1}};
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
  testing::internal::CaptureStderr();  // the engine reports cutting the voice
  Click(PointAt(v, 1)->x, PointAt(v, 1)->y);
  ExpectPlayable();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("#Error#"), std::string::npos);
}

TEST_F(NumbersTest, TheEngineCutsAVoiceItsCountersCannotHoldAndPlaysNonFiniteValuesAsZero) {
  // As a file reader that checks nothing leaves it: three points of 60000 s and wild values.
  SG_Voice *v = AddVoice(
      {{60000, 4, 0.5, 0.5, 200}, {60000, kInf, kNaN, 1e308, -1e308}, {kNaN, 2, 0.5, 0.5, 100}});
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
  ExpectPlayable();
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

// Every editing, selection and clipboard operation (and the pointer, the views, the voice
// commands and undo) in random order, fed wild numbers, for a few thousand steps; after each
// step the graph must still be playable. The seed is fixed, so a failure repeats on every run;
// SONAXIS_NUMBERS_SEED tries another one.
TEST_F(NumbersTest, RandomEditsWithWildNumbersKeepTheGraphPlayable) {
  unsigned seed = 20261221;
  if (const char *given = std::getenv("SONAXIS_NUMBERS_SEED")) {
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  SCOPED_TRACE("seed " + std::to_string(seed) + " (SONAXIS_NUMBERS_SEED=" + std::to_string(seed) +
               " repeats this run)");
  std::mt19937 rng(seed);
  BB_SeedRand(seed, seed >> 11);

  const double wild[] = {kNaN,      kInf,       -kInf,   1e308, -1e308, DBL_MAX, -DBL_MAX,
                         kDenormal, -kDenormal, DBL_MIN, 0,     -0.0,   -1,      -5,
                         -1e6,      0.5,        1,       2,     10,     100,     1e6};
  const int ints[] = {INT_MIN, -1, 0, 1, 2, 3, 5, INT_MAX};
  auto pick = [&rng](auto &table) {
    return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(rng)];
  };
  auto chance = [&rng](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  // Half the numbers are ordinary, so the operations also do their ordinary work in between.
  auto number = [&](double lo, double hi) {
    return chance(50) ? pick(wild) : std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  auto integer = [&]() { return chance(70) ? pick(ints) : static_cast<int>(rng() % 700); };
  auto voice = [&]() -> SG_Voice * {
    return VoiceAt(static_cast<int>(rng() % static_cast<unsigned>(SG_VoiceCount() + 1)));
  };
  auto point = [&]() -> SG_DataPoint * {
    const int voices = SG_VoiceCount();
    SG_Voice *v = voices > 0 ? VoiceAt(static_cast<int>(rng() % unsigned(voices))) : nullptr;
    if (!v) return nullptr;
    return PointAt(v, static_cast<int>(rng() % static_cast<unsigned>(CountPoints(v))));
  };

  // The properties dialog answers with what no dialog should hand over: numbers that are not
  // finite or out of range, or -1 for an entry left empty. (Negative numbers a user typed are
  // the user's choice and are kept, so they are not among them.)
  static std::mt19937 *dialogRng;
  dialogRng = &rng;
  SG_DataPointPropertiesDialogFunc = [](GtkWidget *, SG_DataPoint *subject) {
    const double answers[] = {kNaN, kInf, -kInf, 1e308, DBL_MAX, kDenormal, 0, -1, 7};
    for (double *field : {&subject->duration, &subject->volume_left, &subject->volume_right,
                          &subject->basefreq, &subject->beatfreq}) {
      *field = answers[(*dialogRng)() % std::size(answers)];
    }
    return static_cast<int>((*dialogRng)() % 2);
  };

  GtkWidget *g = graph();
  const struct {
    const char *name;
    std::function<void()> run;
  } ops[] = {
      {"SG_DeselectDataPoints", [] { SG_DeselectDataPoints(); }},
      {"SG_SelectDataPoints_All", [&] { SG_SelectDataPoints_All(integer()); }},
      {"SG_SelectDataPoints_Voice", [&] { SG_SelectDataPoints_Voice(voice(), integer()); }},
      {"SG_SelectInvertDataPoints_Voice", [&] { SG_SelectInvertDataPoints_Voice(voice()); }},
      {"SG_SelectInvertDataPoints_All", [] { SG_SelectInvertDataPoints_All(); }},
      {"SG_SelectDataPoints",
       [&] { SG_SelectDataPoints(integer(), integer(), integer(), integer(), integer()); }},
      {"SG_SelectNeighboringDataPoints",
       [&] { SG_SelectNeighboringDataPoints(integer(), integer()); }},
      {"SG_SelectIntervalDataPoints_Voice",
       [&] { SG_SelectIntervalDataPoints_Voice(voice(), integer(), integer(), integer()); }},
      {"SG_SelectIntervalDataPoints_All",
       [&] { SG_SelectIntervalDataPoints_All(integer(), integer(), integer()); }},
      {"SG_SelectLastDP", [&] { SG_SelectLastDP(voice()); }},
      {"SG_SelectLastDP_All", [] { SG_SelectLastDP_All(); }},
      {"SG_SelectFirstDP_All", [] { SG_SelectFirstDP_All(); }},
      {"SG_SelectDuration", [&] { SG_SelectDuration(g, number(-60, 60)); }},
      {"SG_SelectProximity_SingleDP",
       [&] { SG_SelectProximity_SingleDP(point(), number(0, 100)); }},
      {"SG_SelectProximity_All", [&] { SG_SelectProximity_All(number(0, 100)); }},
      {"SG_ReverseVoice", [&] { SG_ReverseVoice(g); }},
      {"SG_InvertY", [&] { SG_InvertY(g); }},
      {"SG_AlignDataPoints", [&] { SG_AlignDataPoints(g); }},
      {"SG_AddRandomToDataPoints",
       [&] { SG_AddRandomToDataPoints(g, number(0, 100), integer(), integer()); }},
      {"SG_ScaleDataPoints_Y", [&] { SG_ScaleDataPoints_Y(g, number(-2, 3)); }},
      {"SG_ScaleDataPoints_Time", [&] { SG_ScaleDataPoints_Time(g, number(-2, 3)); }},
      {"SG_RoundValues_Voice",
       [&] { SG_RoundValues_Voice(g, voice(), number(0, 100), integer()); }},
      {"SG_RoundValues_All", [&] { SG_RoundValues_All(g, number(0, 100), integer()); }},
      {"SG_TruncateSchedule", [&] { SG_TruncateSchedule(g, number(0, 200)); }},
      {"SG_DeleteDataPoints", [&] { SG_DeleteDataPoints(g, integer(), integer()); }},
      {"SG_DeleteDuplicateDataPoints", [] { SG_DeleteDuplicateDataPoints(); }},
      {"SG_DeleteDataPoint",
       [&] {
         SG_DeleteDataPoint(point(), integer());
         SG_ConvertDataToXY(g);
       }},
      {"SG_CopySelectedDataPoints", [&] { SG_CopySelectedDataPoints(g); }},
      {"SG_PasteSelectedDataPoints", [&] { SG_PasteSelectedDataPoints(g, integer()); }},
      {"SG_PasteDataPoints undo snapshot", [&] { SG_PasteDataPoints(g, &SG_UndoRedo, integer()); }},
      {"SG_PasteDataPointsAtEnd", [&] { SG_PasteDataPointsAtEnd(g); }},
      {"SG_GetLeftmostSelectedDP", [] { SG_GetLeftmostSelectedDP(); }},
      {"SG_BackupDataPoints", [&] { SG_BackupDataPoints(g); }},
      {"SG_RestoreDataPoints",
       [&] { SG_RestoreDataPoints(g, SG_VoiceCount() < 4 ? integer() & 1 : 0); }},
      {"SG_DuplicateSelectedVoice",
       [&] {
         if (SG_VoiceCount() < 5) SG_DuplicateSelectedVoice();
         SG_ConvertDataToXY(g);
       }},
      {"SG_DeleteVoice", [&] { SG_DeleteVoice(voice()); }},
      {"SG_MoveSelectedDataPoints",
       [&] {
         SG_MoveSelectedDataPoints(g, number(-700, 700), number(-400, 400));
         SG_ConvertYToData_SelectedPoints(g);
         SG_ConvertXToDuration_AllPoints(g);
         SG_ConvertDataToXY(g);
       }},
      {"SG_InsertNewDataPointXY",
       [&] {
         SG_InsertNewDataPointXY(g, voice(), number(-50, 650), number(-50, 350));
         SG_ConvertYToData_SelectedPoints(g);
       }},
      {"pointer",
       [&] {
         const guint button = 1 + rng() % 3;
         const guint state =
             (chance(30) ? GDK_SHIFT_MASK : 0) | (chance(20) ? GDK_CONTROL_MASK : 0);
         const double x = number(-50, 650), y = number(-50, 350);
         Press(button, x, y, state, chance(20) ? GDK_2BUTTON_PRESS : GDK_BUTTON_PRESS);
         Move(number(-50, 650), number(-50, 350), state);
         Release(button, number(-50, 650), number(-50, 350), state | GDK_BUTTON1_MASK);
       }},
      {"view",
       [&] {
         const int views[] = {SG_GRAPHTYPE_BEATFREQ, SG_GRAPHTYPE_BASEFREQ, SG_GRAPHTYPE_VOLUME,
                              SG_GRAPHTYPE_BALANCE};
         SG_GraphType = pick(views);
         SG_ConvertDataToXY(g);
       }},
  };

  TwoVoices();
  Show(SG_GRAPHTYPE_BEATFREQ);
  testing::internal::CaptureStderr();  // the refusals' error lines, thousands of them
  for (int step = 0; step < 3000; ++step) {
    const auto &op = pick(ops);
    op.run();
    // Keep the graph small enough that a step stays quick: paste and insert keep adding.
    int points = 0;
    SG_CountAllData(nullptr, nullptr, &points, nullptr);
    if (points > 200) SG_DeleteDataPoints(g, 0, 0);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + op.name);
    ExpectPlayable();
    if (HasFailure()) break;
  }
  testing::internal::GetCapturedStderr();
}

TEST(FiniteNumberParse, ReadsAsAtofButRefusesWhatIsNotFinite) {
  const struct {
    const char *text;
    int ok;
    double value;
  } cases[] = {
      {"12abc", 1, 12},   {"abc", 1, 0},         {"  0.5", 1, 0.5},   {"-3", 1, -3},
      {"", 1, 0},         {"1e-320", 1, 1e-320}, {"1e308", 1, 1e308}, {"nan", 0, 7},
      {"NaN", 0, 7},      {"-nan", 0, 7},        {"inf", 0, 7},       {"-inf", 0, 7},
      {"Infinity", 0, 7}, {"1e999", 0, 7},       {"-1e999", 0, 7},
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
