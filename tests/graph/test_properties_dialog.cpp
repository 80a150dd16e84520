// The data-point properties dialog of the right button, answered through the module's run hook:
// what it shows for one point and for the selection (values, empty entries, time readouts),
// what each answer stores, and the question box.
#include "../app/DialogScript.h"
#include "EditFixture.h"

namespace {

using namespace edittest;
namespace ds = dialogscript;

// Opens the properties dialog and the question box with scripted answers and compares what they
// showed and stored. A test queues answers with ds::Expect, then opens the dialog by a right press
// or a direct call, and reads the record in ds::Shown and the points themselves. The fixture puts
// ds::Run into SG_DialogRunFunc for this, and its teardown fails a test in which an unexpected
// dialog opened. The labels here come first in the properties dialog, and Readouts returns those
// after them.
const std::vector<std::string> kEditLabels = {
    "Event Duration (sec.):",       "STARTING VALUES:",
    "Beat Frequency (hz):",         "Base Frequency (hz):",
    "Volume Left (range 0 - 1.0):", "Volume Right (range 0 - 1.0):"};

// The labels after the editable part.
std::vector<std::string> Readouts(const ds::Seen &seen) {
  // Needs at least six labels; with fewer, the start of the range would lie past its end.
  return std::vector<std::string>(seen.labels.begin() + kEditLabels.size(), seen.labels.end());
}

class PropertiesTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    ds::Reset();
    SG_DialogRunFunc = ds::Run;
  }
  void TearDown() override {
    EXPECT_EQ(ds::Unexpected(), 0) << "a dialog opened that the test did not expect";
    EditTest::TearDown();
  }
};

TEST_F(PropertiesTest, OnePointShowsItsValuesAndWhereItLies) {
  // A 600-second schedule on a 600-pixel graph: the second point lies at half the width.
  AddVoice({{300, 4, 0.25, 0.75, 200}, {300, 7.5, 0.5, 0.5, 123.456789}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  // Entries follow the dialog's order, with the base frequency before the volumes, unlike the
  // AddVoice lists. Point 1 starts after 300 seconds, hence 5 min. and x 300, and its base of
  // 123.456789 is shown with six digits as 123.457.
  const struct {
    int index;
    std::vector<std::string> entries, readouts;
  } cases[] = {
      {0,
       {"300", "4", "200", "0.25", "0.75"},
       {"\tStart time:\t0 min. \t0 sec.\t", "\tEnd time: \t5 min. \t0 sec.\t", "X:\t0"}},
      {1,
       {"300", "7.5", "123.457", "0.5", "0.5"},
       {"\tStart time:\t5 min. \t0 sec.\t", "\tEnd time: \t10 min. \t0 sec.\t", "X:\t300"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    // Drops the dialog of the previous case, so that Shown()[0] belongs to this one.
    ds::Reset();
    SG_DataPoint *p = PointAt(SG_FirstVoice, c.index);
    ds::Expect({GTK_RESPONSE_REJECT, {}});
    Press(3, p->x, p->y);
    ASSERT_EQ(ds::Shown().size(), 1u);
    const ds::Seen &seen = ds::Shown()[0];
    EXPECT_EQ(seen.title, "Properties: SG_DataPoint");
    ASSERT_GE(seen.labels.size(), kEditLabels.size());
    EXPECT_EQ(std::vector<std::string>(seen.labels.begin(), seen.labels.begin() + 6), kEditLabels);
    EXPECT_EQ(seen.entries, c.entries);
    // Then the height in pixels from the bottom and the voice.
    std::vector<std::string> readouts = c.readouts;
    char y[64];
    // The readout counts upwards from the bottom edge, while p->y counts down from the top.
    std::snprintf(y, sizeof y, "Y:\t%g", kH - p->y);
    readouts.push_back(y);
    readouts.push_back("SG_Voice ID# 0");
    EXPECT_EQ(Readouts(seen), readouts);
  }
}

TEST_F(PropertiesTest, OnePointAnswerIsStoredAsTheRulesSay) {
  SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100}, {10, 5, 0.5, 0.5, 100}, {10, 6}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  // The rows build on each other, as all of them edit the same point. The second expects the first
  // row's results, and in the third 1e999, nan and inf leave 7, 250 and -0.2 in place.
  const struct {
    const char *name;
    std::vector<const char *> typed;  // duration, beat, base, left, right
    double duration, beat, base, left, right;
  } cases[] = {
      {"typed values; volumes at most 1, below 0 as typed",
       {"12", "7", "250", "1.7", "-0.2"},
       12,
       7,
       250,
       1,
       -0.2},
      {"empty entries keep the point's values", {"", "", "", "", ""}, 12, 7, 250, 1, -0.2},
      {"a negative duration is 0; a number beyond a double keeps the value",
       {"-3", "1e999", "nan", "0.3", "inf"},
       0,
       7,
       250,
       0.3,
       -0.2},
      {"text that is no number is 0", {"abc", "abc", "abc", "abc", "abc"}, 0, 0, 0, 0, 0},
  };
  SG_DataPoint *p = PointAt(v, 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ds::Expect({GTK_RESPONSE_ACCEPT, c.typed});
    // Cleared for each row, so the flags checked below were set by this answer, even where it kept
    // every value.
    SG_DataHasChanged = SG_GraphHasChanged = 0;
    // Reads the position anew each time, because an accepted answer can move the point.
    Press(3, p->x, p->y);
    EXPECT_DOUBLE_EQ(p->duration, c.duration);
    EXPECT_DOUBLE_EQ(p->beatfreq, c.beat);
    EXPECT_DOUBLE_EQ(p->basefreq, c.base);
    EXPECT_DOUBLE_EQ(p->volume_left, c.left);
    EXPECT_DOUBLE_EQ(p->volume_right, c.right);
    EXPECT_EQ(SG_DataHasChanged, 1);
    EXPECT_EQ(SG_GraphHasChanged, 1);
    EXPECT_CONSISTENT();
  }
  EXPECT_EQ(ds::Shown().size(), 4u);
}

TEST_F(PropertiesTest, TheDialogItselfFillsTheSubjectOrLeavesItAlone) {
  SG_Voice *v = AddVoice({{10, 4, 0.5, 0.5, 100}, {10, 5, 0.5, 0.5, 100}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  // No answer is queued here: a null subject must return 0 without opening a dialog, or the
  // teardown would report it.
  EXPECT_EQ(SG_DataPointPropertiesDialog(graph(), nullptr), 0);
  // A copy outside the graph, so the checks see what the dialog itself writes into its subject.
  SG_DataPoint subject = *PointAt(v, 1);
  ds::Expect({GTK_RESPONSE_REJECT, {"99", "99", "99", "99", "99"}});
  EXPECT_EQ(SG_DataPointPropertiesDialog(graph(), &subject), 0);
  EXPECT_EQ(subject.duration, 10);
  EXPECT_EQ(subject.beatfreq, 5);
  EXPECT_EQ(SG_DataHasChanged, 0);
  // Closing the window counts as a refusal, like the reject answer above.
  ds::Expect({GTK_RESPONSE_DELETE_EVENT, {"99"}});
  EXPECT_EQ(SG_DataPointPropertiesDialog(graph(), &subject), 0);
  EXPECT_EQ(subject.duration, 10);
  // Accepted with an emptied entry: a point keeps its own value rather than taking -1.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"", "6"}});
  EXPECT_EQ(SG_DataPointPropertiesDialog(graph(), &subject), 1);
  EXPECT_EQ(subject.duration, 10);
  EXPECT_EQ(subject.beatfreq, 6);
}

TEST_F(PropertiesTest, TheSelectionShowsSharedValuesAndEmptyEntriesWhereTheyDiffer) {
  SG_Voice *a = AddVoice({{100, 4, 0.5, 0.5, 100, 1}, {100, 6, 0.5, 0.5, 200, 1}, {400, 8}});
  SG_Voice *b = AddVoice({{300, 4, 0.5, 0.5, 150, 1}, {300}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  ds::Expect({GTK_RESPONSE_REJECT, {}});
  Press(3, 590, 5);  // no point there
  ASSERT_EQ(ds::Shown().size(), 1u);
  const ds::Seen &seen = ds::Shown()[0];
  EXPECT_EQ(seen.title, "Properties: Selected DataPoints");
  // The selected points have durations 100, 100, 300, beats 4, 6, 4 and bases 100, 200, 150, so
  // these entries are empty. Both volumes are 0.5 throughout and are shown.
  EXPECT_EQ(seen.entries, (std::vector<std::string>{"", "", "", "0.5", "0.5"}));
  EXPECT_EQ(Readouts(seen), (std::vector<std::string>{
                                "Total Schedule Duration:\t10 min. \t0 sec.", "Total DataPoints: 5",
                                "Total Selected DataPoints: 3", "Total Voices: 2",
                                "\tTotal Voices with Selected DataPoints: 2\t"}));

  // The base frequency left empty keeps every point's own; the beat typed sets all of them.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"", "9", "", "1.7", ""}});
  Press(3, 590, 5);
  EXPECT_EQ(Values(a, &SG_DataPoint::basefreq), (std::vector<double>{100, 200, 100}));
  EXPECT_EQ(b->FirstDataPoint->basefreq, 150);
  // The third point is not selected and keeps its beat of 8.
  EXPECT_EQ(Beats(a), (std::vector<double>{9, 9, 8}));
  EXPECT_EQ(b->FirstDataPoint->beatfreq, 9);
  // The typed 1.7 is limited to 1 for the selected points, as in the dialog for one point.
  EXPECT_EQ(Values(a, &SG_DataPoint::volume_left), (std::vector<double>{1, 1, 0.5}));
  EXPECT_EQ(Durations(a), (std::vector<double>{100, 100, 400}));
  // Changing the selection stores the earlier graph first, so the edit can be undone.
  EXPECT_NE(SG_UndoRedo.DPdata, nullptr);
  EXPECT_CONSISTENT();
}

TEST_F(PropertiesTest, NoDialogWithoutASelectedPoint) {
  SG_Voice *v = AddVoice({{10, 4}, {10, 6}});
  Show(SG_GRAPHTYPE_BEATFREQ);
  SG_DataPoint tmpl = {};
  tmpl.duration = tmpl.beatfreq = -1;
  // The direct call with a template of -1 values and the press on an empty spot must end alike:
  // with no point selected, no dialog opens and nothing changes.
  EXPECT_EQ(SG_DataPointPropertiesDialog(graph(), &tmpl), 0);
  Press(3, 590, 5);
  EXPECT_TRUE(ds::Shown().empty());
  EXPECT_EQ(Durations(v), (std::vector<double>{10, 10}));
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(PropertiesTest, TheQuestionBoxIsOneOnlyWhenAccepted) {
  const struct {
    gint response;
    // Only the accept response gives 1; even GTK_RESPONSE_OK counts as a no.
    int expected;
  } rows[] = {{GTK_RESPONSE_ACCEPT, 1},
              {GTK_RESPONSE_REJECT, 0},
              {GTK_RESPONSE_DELETE_EVENT, 0},
              {GTK_RESPONSE_OK, 0}};
  for (const auto &row : rows) {
    ds::Reset();
    ds::Expect({row.response, {}});
    // The percent sign has to reach the label unchanged, so the text must not be taken as a format
    // string.
    EXPECT_EQ(SG_MessageBox("Really 100%?"), row.expected) << row.response;
    ASSERT_EQ(ds::Shown().size(), 1u);
    EXPECT_EQ(ds::Shown()[0].title, "A question for you...");
    EXPECT_EQ(ds::Shown()[0].labels, (std::vector<std::string>{"Really 100%?"}));
  }
}

}  // namespace
