// The edit commands in the real window, reached from their menu handlers (those with a key run
// through the key table), with the number dialogs answered by the run hook: each command's
// title, prompt and remembered number, what an answer does to a known graph, and the edge
// cases of refused, cancelled and unreadable answers.
#include <cmath>
#include <cstring>

#include "DialogScript.h"
#include "WindowFixture.h"

namespace {

using namespace windowtest;
namespace ds = dialogscript;
using Points = std::vector<PointState>;

// Lists the flags in the order of Graph(), voice by voice, so that one comparison covers the whole
// selection and a failure shows which point differs.
std::vector<int> Selection(const Points &g) {
  std::vector<int> out;
  for (const PointState &p : g) out.push_back(p.selected);
  return out;
}

// Reads the undo buffer itself: a point count of 0 means that no command has stored a graph since
// the buffer was last emptied.
bool HasSnapshot() { return SG_UndoRedo.TotalDataPointCount > 0; }

class EditCommandsTest : public ScriptedWindowTest {
 protected:
  // The entry the last dialog showed.
  static std::string LastShown() {
    // Both checks are needed before back() and [0], since there may have been no dialog or one
    // without an entry. The text returned instead matches no expected number and explains itself
    // in a failure message.
    return ds::Shown().empty() || ds::Shown().back().entries.empty()
               ? std::string("<no dialog>")
               : ds::Shown().back().entries[0];
  }
};

// The points of the known graph, in order: voice 0 has 0..3 (1 and 2 selected; 10 s each,
// beats 4, 3, 2, 8), voice 1 has 4 and 5 (20 s each, beats 2, 3).
struct NumberCase {
  const char *handler;
  const char *title, *prompt;
  const char *initial;  // what the first dialog shows
  const char *typed;    // the accepted answer
  // Gets the graph from before the accepted command as well, for the checks that compare points
  // which must not move.
  std::function<void(const Points &before, const Points &after)> check;
};

const std::vector<NumberCase> &NumberCases() {
  static const std::vector<NumberCase> cases = {
      {"on_menuitem_SelectProximity_singlepoint_activate", "Select by X,Y Proximity (pixels)",
       "Proximity Threshold:", "1", "5000",
       [](const Points &, const Points &a) {
         // 5000 pixels reach from the selected points 1 and 2 to all the others, those of voice 1
         // included.
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 1, 1, 1}));
       }},
      {"on_menuitem_SelectProximity_all_activate", "Select by X,Y Proximity (pixels)",
       "Proximity Threshold:", "1", "5000",
       [](const Points &, const Points &a) {
         // The row before has accepted 5000, yet this one still expects 1 at first: the two
         // proximity commands must not share their remembered number.
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 1, 1, 1}));
       }},
      {"on_menuitem_SelectDuration_activate", "Select by Duration (sec.)",
       "Selection Threshold (positive for above, negative for below):", "1", "15",
       [](const Points &, const Points &a) {
         // Above 15 s are only the 20 s points 4 and 5. Points 1 and 2 last 10 s and stay
         // selected, so the command adds to the selection and does not replace it.
         EXPECT_EQ(Selection(a), (std::vector<int>{0, 1, 1, 0, 1, 1}));
       }},
      {"on_menuitem_TruncateSchedule_activate", "Truncate (or Grow) Schedule",
       "Schedule End Time (sec.):", "60", "25",
       [](const Points &, const Points &a) {
         // Voice 0 has points starting at 0, 10, 20 and 30 s. A cut at 25 shortens the third to 5
         // s and drops the fourth; voice 1 becomes 20 + 5 s and keeps both, which leaves 5 of 6
         // points.
         EXPECT_DOUBLE_EQ(VoiceLength(a, 0), 25);
         EXPECT_DOUBLE_EQ(VoiceLength(a, 1), 25);
         EXPECT_EQ(a.size(), 5u) << "the last point of voice 0 is cut off";
       }},
      {"on_menuitem_SelectNeighbor_activate", "Select Next Datapoints",
       "Deselect currently selected? (1=yes, 0=no):", "0", "1",
       [](const Points &, const Points &a) {
         // The points after 1 and 2 are 2 and 3. Point 1 loses its selection because the answer
         // was 1, while point 2 keeps it as the neighbour of point 1.
         EXPECT_EQ(Selection(a), (std::vector<int>{0, 0, 1, 1, 0, 0}));
       }},
      {"on_menuitem_SelectInterval_activate", "Select Interval", "Select at this interval:", "2",
       "2",
       [](const Points &, const Points &a) {
         // An interval of 2 picks points 0, 2 and 4; point 1 is there because it was selected
         // before.
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 0, 1, 0}));
       }},
      {"on_menuitem_AddRandomToX_activate", "Add Randomness to Durations",
       "+/- range of seconds to add to selected points:", "0", "5",
       [](const Points &b, const Points &a) {
         ASSERT_EQ(a.size(), b.size());
         // A random amount may happen to be zero for one point, so a change in either of the two
         // is enough.
         EXPECT_TRUE(a[1].duration != 10 || a[2].duration != 10) << "selected durations vary";
         // The range is 5 s to both sides, so 5 to 15 s are allowed; the tiny extra covers
         // rounding.
         for (int i : {1, 2}) EXPECT_NEAR(a[i].duration, 10, 5 + 1e-9) << i;
         for (int i : {0, 4, 5}) EXPECT_EQ(a[i].duration, b[i].duration) << i;
       }},
      {"on_menuitem_AddRandomToY_activate", "Add Randomness to Y",
       "+/- range of random number to add to selected points:", "0", "20",
       [](const Points &b, const Points &a) {
         ASSERT_EQ(a.size(), b.size());
         EXPECT_TRUE(a[1].beat != 3 || a[2].beat != 2) << "selected heights vary";
         for (int i : {0, 3, 4, 5}) EXPECT_EQ(a[i].beat, b[i].beat) << i;
       }},
      {"on_menuitem_ScaleY_activate", "Scale Y",
       "Number to scale Y values of selected points by:", "1", "2",
       [](const Points &, const Points &a) {
         // Beats 3 and 2 double to 6 and 4, while the unselected point 3 stays at 8.
         EXPECT_NEAR(a[1].beat, 6, 1e-9);
         EXPECT_NEAR(a[2].beat, 4, 1e-9);
         EXPECT_NEAR(a[3].beat, 8, 1e-9);
       }},
      {"on_menuitem_ScaleTime_activate", "Time Scale",
       "Number to scale duration of selected points by:", "1", "2",
       [](const Points &, const Points &a) {
         EXPECT_DOUBLE_EQ(a[1].duration, 20);
         EXPECT_DOUBLE_EQ(a[2].duration, 20);
         EXPECT_DOUBLE_EQ(a[0].duration, 10);
       }},
  };
  return cases;
}

TEST_F(EditCommandsTest, EveryNumberCommandAsksRemembersAndActs) {
  for (const NumberCase &c : NumberCases()) {
    SCOPED_TRACE(c.handler);
    // Each row needs a fresh graph and an empty undo buffer, since the row before has changed the
    // points and left a snapshot that the check after the cancelled dialog would find.
    KnownGraph();
    ds::Reset();
    const Points before = Graph();

    // Cancelled: nothing changes, no snapshot, and the number stays.
    ds::Expect({GTK_RESPONSE_REJECT, {"777"}});
    ActivateMenuItem(c.handler);
    ASSERT_EQ(ds::Shown().size(), 1u);
    EXPECT_EQ(ds::Shown()[0].title, c.title);
    ASSERT_FALSE(ds::Shown()[0].labels.empty());
    EXPECT_EQ(ds::Shown()[0].labels[0], c.prompt);
    EXPECT_EQ(LastShown(), c.initial);
    EXPECT_TRUE(ds::Shown()[0].transientForMain);
    EXPECT_EQ(Graph(), before);
    EXPECT_FALSE(HasSnapshot());

    // Accepted: a snapshot, then the operation.
    ds::Expect({GTK_RESPONSE_ACCEPT, {c.typed}});
    ActivateMenuItem(c.handler);
    EXPECT_EQ(LastShown(), c.initial) << "a cancelled answer is not remembered";
    EXPECT_TRUE(HasSnapshot());
    // The checks run inside a lambda, where a failed ASSERT leaves only the lambda; the steps
    // below still follow.
    c.check(before, Graph());

    // The next time the dialog starts from the accepted number; cancelled again.
    ds::Expect({GTK_RESPONSE_REJECT, {}});
    // This cancelled run also guards the undo below: had it stored a snapshot, the undo would
    // return the graph already changed by the command.
    ActivateMenuItem(c.handler);
    EXPECT_EQ(LastShown(), c.typed);

    // One undo returns the graph of before the command.
    main_EventToKeypress(GDK_CONTROL_MASK, GDK_z);
    EXPECT_EQ(Graph(), before);
  }
}

TEST_F(EditCommandsTest, RoundAsksForTheValueThenTheFractionAndTheSecondCancelKeepsTheGraph) {
  // Point 1 is one of the selected ones, and 3.14159 has enough digits to show a rounding.
  SG_FirstVoice->FirstDataPoint->NextDataPoint->beatfreq = 3.14159;
  // The frequency was set directly in the data, so the drawing coordinates are computed again
  // before the graph is recorded for comparison.
  SG_ConvertDataToXY(main_drawing_area);
  const Points before = Graph();
  // First dialog accepted, second cancelled: the graph stays, the parameter is kept.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"4"}});
  ds::Expect({GTK_RESPONSE_REJECT, {"10"}});
  ActivateMenuItem("on_menuitem_RoundValues_activate");
  ASSERT_EQ(ds::Shown().size(), 2u);
  EXPECT_EQ(ds::Shown()[0].title, "Round Selected DPs");
  EXPECT_EQ(ds::Shown()[0].labels[0],
            "Round which parameter?\n0: duration\n1: volume_left\n2: volume_right\n3: basefreq\n"
            "4: beatfreq");
  EXPECT_EQ(ds::Shown()[0].entries[0], "0");
  EXPECT_EQ(ds::Shown()[1].title, "Round Selected DPs");
  EXPECT_EQ(ds::Shown()[1].labels[0], "Rounding value:\n1=1th\n10=10th\n100=100th");
  EXPECT_EQ(ds::Shown()[1].entries[0], "100");
  EXPECT_EQ(Graph(), before);
  EXPECT_FALSE(HasSnapshot());

  // The first cancelled: no second dialog.
  ds::Expect({GTK_RESPONSE_REJECT, {}});
  // Shown() keeps the dialogs of the whole test, so one more dialog makes three; a second question
  // would have made four.
  ActivateMenuItem("on_menuitem_RoundValues_activate");
  EXPECT_EQ(ds::Shown().size(), 3u);
  EXPECT_EQ(ds::Shown()[2].entries[0], "4") << "the parameter entered before is kept";

  // Both accepted: beat frequencies (4.9 typed, truncated to 4) to tenths.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"4.9"}});
  // 10 stands for tenths: 3.14159 * 10 = 31.4159, rounded to 31, gives 3.1. Had 4.9 been rounded
  // up instead, the parameter would be 5, which the prompt does not offer.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"10"}});
  ActivateMenuItem("on_menuitem_RoundValues_activate");
  EXPECT_TRUE(HasSnapshot());
  const Points after = Graph();
  EXPECT_NEAR(after[1].beat, 3.1, 1e-9);
  // Durations are parameter 0, so they have to stay when parameter 4 is rounded.
  EXPECT_EQ(after[1].duration, before[1].duration);
}

TEST_F(EditCommandsTest, ANegativeThresholdOrEndTimeDoesNothingButIsShownNextTime) {
  // Unlike a cancelled dialog, an accepted negative number is remembered even though the command
  // then does nothing. Select by Duration is not in this list, because there a negative threshold
  // has a meaning of its own.
  for (const char *handler :
       {"on_menuitem_SelectProximity_singlepoint_activate",
        "on_menuitem_SelectProximity_all_activate", "on_menuitem_TruncateSchedule_activate"}) {
    SCOPED_TRACE(handler);
    KnownGraph();
    const Points before = Graph();
    ds::Expect({GTK_RESPONSE_ACCEPT, {"-5"}});
    ActivateMenuItem(handler);
    EXPECT_EQ(Graph(), before);
    // The check comes before any snapshot, so undo does not gain a step for a command without
    // effect.
    EXPECT_FALSE(HasSnapshot());
    ds::Expect({GTK_RESPONSE_REJECT, {}});
    ActivateMenuItem(handler);
    EXPECT_EQ(LastShown(), "-5");
  }
}

TEST_F(EditCommandsTest, TextThatIsNoNumberIsTakenAsZero) {
  ds::Expect({GTK_RESPONSE_ACCEPT, {"abc"}});
  // The factor 0 reaches the selected beats 3 and 2 only; point 0 is not selected and keeps its 4.
  ActivateMenuItem("on_menuitem_ScaleY_activate");
  Points after = Graph();
  EXPECT_EQ(after[1].beat, 0) << "a scale factor of 0";
  EXPECT_EQ(after[2].beat, 0);
  EXPECT_EQ(after[0].beat, 4);

  KnownGraph();
  ds::Expect({GTK_RESPONSE_ACCEPT, {"abc"}});
  ActivateMenuItem("on_menuitem_TruncateSchedule_activate");
  after = Graph();
  EXPECT_EQ(VoiceLength(after, 0), 0) << "a truncation to 0 seconds";
  EXPECT_EQ(VoiceLength(after, 1), 0);
  // A schedule of no length must still load: both voices have to arrive in the engine although
  // they last 0 seconds.
  main_LoadBinauralBeatSoundEngine();
  EXPECT_EQ(BB_VoiceCount, 2);
}

TEST_F(EditCommandsTest, ProximityWithNoSelectedPointInAVisibleVoiceTakesNoSnapshot) {
  // The only selected points are in voice 0, which is hidden.
  SG_FirstVoice->hide = 1;
  const Points before = Graph();
  ds::Expect({GTK_RESPONSE_ACCEPT, {"5000"}});
  ActivateMenuItem("on_menuitem_SelectProximity_singlepoint_activate");
  // The question is still asked; the search for a usable selected point ends the command
  // afterwards.
  EXPECT_EQ(ds::Shown().size(), 1u);
  EXPECT_EQ(Graph(), before);
  EXPECT_FALSE(HasSnapshot());
}

// Commands without a dialog: a snapshot, then the operation.
TEST_F(EditCommandsTest, CommandsWithoutANumberTakeASnapshotAndAct) {
  // prepare runs on the fresh graph before the comparison copy is taken, so whatever it changes
  // does not count as the command's doing.
  const struct {
    const char *handler;
    std::function<void()> prepare;
    std::function<void(const Points &before, const Points &after)> check;
  } cases[] = {
      {"on_menuitem_InvertY_activate", [] {},
       [](const Points &b, const Points &a) {
         EXPECT_NE(a[1].beat, b[1].beat);
         EXPECT_EQ(a[0].beat, b[0].beat);
       }},
      {"on_menuitem_ReverseVoice_activate", [] {},
       [](const Points &, const Points &a) {
         // The beats 4, 3, 2, 8 must show 8 in second place and 3 in fourth. Turning round the
         // whole list would put 2 and 4 there, so the first point does not take part.
         EXPECT_EQ(a[1].beat, 8);
         EXPECT_EQ(a[3].beat, 3);
       }},
      {"on_EditDP_paste_at_end_activate", [] { SG_CopySelectedDataPoints(main_drawing_area); },
       [](const Points &b, const Points &a) {
         // Two points were selected and copied, so two are added, and voice 0 grows beyond its 40
         // s.
         EXPECT_EQ(a.size(), b.size() + 2);
         EXPECT_GT(VoiceLength(a, 0), 40);
       }},
      {"on_menuitem_SelectFirst_activate", [] {},
       [](const Points &, const Points &a) {
         // The first points of both voices, 0 and 4, join the selected 1 and 2.
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 0, 1, 0}));
       }},
      {"on_menuitem_SelectLast_activate", [] {},
       [](const Points &, const Points &a) {
         EXPECT_EQ(Selection(a), (std::vector<int>{0, 1, 1, 1, 0, 1}));
       }},
      {"on_EditDP_clear_activate", [] {},
       [](const Points &, const Points &a) {
         ASSERT_EQ(a.size(), 2u) << "every voice keeps its first point only";
         EXPECT_EQ(a[0].voice, 0);
         EXPECT_EQ(a[0].duration, 10) << "with its own duration";
         EXPECT_EQ(a[0].beat, 4);
         EXPECT_EQ(a[1].voice, 1);
         EXPECT_EQ(a[1].duration, 20);
         EXPECT_EQ(Selected(a), 0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.handler);
    KnownGraph();
    c.prepare();
    const Points before = Graph();
    ActivateMenuItem(c.handler);
    EXPECT_TRUE(HasSnapshot());
    c.check(before, Graph());
    EXPECT_TRUE(ds::Shown().empty());
  }
}

TEST_F(EditCommandsTest, ClearOnOnePointVoicesChangesNothingButStillSnapshots) {
  // The first Clear serves to bring every voice down to one point.
  ActivateMenuItem("on_EditDP_clear_activate");
  // Empties the undo buffer after that Clear, so that the snapshot found at the end can only come
  // from the second one.
  SG_CleanupBackupData(&SG_UndoRedo);
  const Points before = Graph();
  ActivateMenuItem("on_EditDP_clear_activate");
  EXPECT_EQ(Graph(), before);
  EXPECT_TRUE(HasSnapshot());
}

}  // namespace
