// The graph area's keyboard, views, adjustment sliders and timer in the real window: the key
// table as one table of keys and the change each makes to a known graph, one undo snapshot
// per held movement key, Ctrl+w's views, the sliders' steps and snap-back, and the timer's
// reload that makes an edit audible.
#include <functional>

#include "DialogAnswers.h"
#include "WindowFixture.h"
#include "files/SonaxisFiles.h"

namespace {

using namespace windowtest;

// One key event in the argument order of main_EventToKeypress: modifier mask first, then key
// value. The table rows are brace-initialised, so swapping the fields would still compile and send
// wrong keys.
struct Key {
  unsigned state, keyval;
};
constexpr unsigned C = GDK_CONTROL_MASK;
constexpr unsigned S = GDK_SHIFT_MASK;

using Points = std::vector<PointState>;
struct KeyCase {
  // Becomes the suffix of the GoogleTest test name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char *name;
  // Pressed in order with a release after each one, so two movement keys in a row count as two
  // presses, not as one held key.
  std::vector<Key> keys;
  bool snapshot;  // an undo snapshot was taken
  // Gets copies of the graph taken before the first key and after the last release. Rows about the
  // clipboard read SG_CopyPaste directly, as it is not part of Points.
  std::function<void(const Points &before, const Points &after)> check;
};

// The points of the known graph, in order: voice 0 has 0..3 (1 and 2 selected), voice 1 has
// 4 and 5.
void ExpectMovedBy(const Points &before, const Points &after, double dx, double dy) {
  // The size must match before after[i] is indexed. ASSERT leaves only this helper, so the calling
  // test runs on after a failure.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // Whether a point should move is decided by its selection before the key. The unselected
    // points are checked too and must stay where they were.
    const bool moves = before[i].selected;
    EXPECT_NEAR(after[i].x, before[i].x + (moves ? dx : 0), 1e-6) << i;
    // Screen y grows downwards, so Up is a negative dy: a selected point at y 50 is expected at 40
    // after Shift+Up.
    EXPECT_NEAR(after[i].y, before[i].y + (moves ? dy : 0), 1e-6) << i;
  }
}

void Unchanged(const Points &before, const Points &after) { EXPECT_EQ(before, after); }

// Gives the selection as 0 or 1 per point in graph order, so rows can compare it with a literal
// list. The known graph starts as 0,1,1,0,0,0.
std::vector<int> Selection(const Points &g) {
  std::vector<int> out;
  for (const PointState &p : g) out.push_back(p.selected);
  return out;
}

// The table is built once, on first call, and handed out by reference. The suite size, the test
// names and the test bodies therefore all index the same rows.
const std::vector<KeyCase> &KeyCases() {
  static const std::vector<KeyCase> cases = {
      {"CtrlA_SelectsAll",
       {{C, GDK_a}},
       false,
       [](const Points &, const Points &a) {
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 1, 1, 1}));
       }},
      {"ShiftA_DeselectsAll",
       {{S, GDK_A}},
       false,
       [](const Points &, const Points &a) { EXPECT_EQ(Selected(a), 0); }},
      {"CtrlI_InvertsAll",
       {{C, GDK_i}},
       false,
       [](const Points &, const Points &a) {
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 0, 0, 1, 1, 1}));
       }},
      {"CtrlE_SelectsTheSelectedVoice",
       {{C, GDK_e}},
       false,
       [](const Points &, const Points &a) {
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 1, 1, 1, 0, 0}));
       }},
      {"ShiftE_DeselectsTheSelectedVoice",
       {{S, GDK_E}},
       false,
       [](const Points &, const Points &a) { EXPECT_EQ(Selected(a), 0); }},
      {"ShiftI_InvertsTheSelectedVoice",
       {{S, GDK_I}},
       false,
       [](const Points &, const Points &a) {
         EXPECT_EQ(Selection(a), (std::vector<int>{1, 0, 0, 1, 0, 0}));
       }},
      {"Right_OnePixel",
       {{0, GDK_Right}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 1, 0); }},
      {"Left_OnePixel",
       {{0, GDK_Left}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, -1, 0); }},
      {"Up_OnePixel",
       {{0, GDK_Up}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 0, -1); }},
      {"Down_OnePixel",
       {{0, GDK_Down}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 0, 1); }},
      {"ShiftRight_TenPixels",
       {{S, GDK_Right}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 10, 0); }},
      {"ShiftLeft_TenPixels",
       {{S, GDK_Left}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, -10, 0); }},
      {"ShiftUp_TenPixels",
       {{S, GDK_Up}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 0, -10); }},
      {"ShiftDown_TenPixels",
       {{S, GDK_Down}},
       true,
       [](const Points &b, const Points &a) { ExpectMovedBy(b, a, 0, 10); }},
      {"Delete_KeepsTheVoiceLength",
       {{0, GDK_Delete}},
       true,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a.size(), b.size() - 2);
         // Two points go but voice 0 still lasts 40, so the time they covered has to remain in the
         // voice. Shift+Delete drops that time as well and leaves 20.
         EXPECT_DOUBLE_EQ(VoiceLength(a, 0), 40);
       }},
      {"ShiftDelete_ShortensTheVoice",
       {{S, GDK_Delete}},
       true,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a.size(), b.size() - 2);
         EXPECT_DOUBLE_EQ(VoiceLength(a, 0), 20);
       }},
      {"CtrlShiftDelete_DoesNothing", {{C | S, GDK_Delete}}, false, Unchanged},
      {"CtrlX_CutsKeepingTheLength",
       {{C, GDK_x}},
       true,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a.size(), b.size() - 2);
         EXPECT_DOUBLE_EQ(VoiceLength(a, 0), 40);
         // The clipboard holds exactly the two selected points, although the graph has already
         // lost them.
         EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
       }},
      {"ShiftX_CutsWithTheTime",
       {{S, GDK_X}},
       true,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a.size(), b.size() - 2);
         EXPECT_DOUBLE_EQ(VoiceLength(a, 0), 20);
         EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
       }},
      {"CtrlC_CopiesOnly",
       {{C, GDK_c}},
       false,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a, b);
         EXPECT_EQ(SG_CopyPaste.TotalDataPointCount, 2);
       }},
      {"CtrlCThenCtrlV_PastesSelected",
       {{C, GDK_c}, {C, GDK_v}},
       true,
       [](const Points &b, const Points &a) {
         EXPECT_EQ(a.size(), b.size() + 2);
         // Six points become eight, yet two are selected rather than four: the copied points and
         // the pasted ones must not both stay selected.
         EXPECT_EQ(Selected(a), 2);
       }},
      {"CtrlZ_UndoesAMove", {{0, GDK_Up}, {C, GDK_z}}, true, Unchanged},
      {"CtrlY_IsTheSameUndo", {{S, GDK_Down}, {C, GDK_y}}, true, Unchanged},
      {"CtrlUpperCaseA_DoesNothing", {{C, GDK_A}}, false, Unchanged},
      {"CtrlUpperCaseX_DoesNothing", {{C | S, GDK_X}}, false, Unchanged},
      {"CtrlF_H_N_DoNothing", {{C, GDK_f}, {C, GDK_h}, {C, GDK_n}}, false, Unchanged},
      {"ShiftOther_DoesNothing", {{S, GDK_Q}}, false, Unchanged},
      {"PlainLetter_DoesNothing", {{0, GDK_a}}, false, Unchanged},
      {"CtrlL_AlignsBetweenTheSelectedPoints",
       {{C, GDK_l}},
       false,
       [](const Points &b, const Points &a) {
         // Points 1 and 2 are neighbours: nothing lies between them to align.
         EXPECT_EQ(a, b);
       }},
  };
  return cases;
}

// The parameter is a row index rather than the row itself, which lets the name generator and the
// test look up the same entry.
class KeyTable : public WindowTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(KeyTable, KeyChangesTheGraphAsTheTableSays) {
  const KeyCase &c = KeyCases()[GetParam()];
  const Points before = Graph();
  for (const Key &key : c.keys) {
    // The return value is 0 for every row, also for those keys that are expected to do nothing.
    EXPECT_EQ(main_EventToKeypress(key.state, key.keyval), 0);
    // The release ends the held key. Without it, a following movement key would count as a repeat
    // and take no snapshot of its own.
    main_key_release_event();
  }
  const Points after = Graph();
  // A filled undo buffer stands for a taken snapshot. It is still expected to be filled after an
  // undo, which is why the Ctrl+Z and Ctrl+Y rows say true with an unchanged graph.
  EXPECT_EQ(SG_UndoRedo.TotalDataPointCount > 0, c.snapshot) << c.name;
  c.check(before, after);
}

// The end of Range is exclusive, so the indices run from 0 to size minus 1 and a new table row is
// tested without any change here.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::Range<size_t>(0, KeyCases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           return std::string(KeyCases()[info.param].name);
                         });

TEST_F(WindowTest, AHeldMovementKeyTakesOneSnapshotAndOneUndoReturns) {
  const Points before = Graph();
  // Key repeat: presses without releases in between.
  for (int i = 0; i < 5; ++i) main_EventToKeypress(0, GDK_Right);
  // Five repeats of one pixel each make 5. The single undo below must take back all five, so the
  // snapshot has to date from the first press.
  ExpectMovedBy(before, Graph(), 5, 0);
  main_key_release_event();
  main_EventToKeypress(C, GDK_z);
  EXPECT_EQ(Graph(), before);
  // A second press after a release is a new undo step.
  main_EventToKeypress(0, GDK_Right);
  main_key_release_event();
  main_EventToKeypress(0, GDK_Right);
  main_key_release_event();
  main_EventToKeypress(C, GDK_z);
  // Two released presses moved the points by 2. The undo takes back only the second, leaving them
  // 1 pixel right of the start.
  ExpectMovedBy(before, Graph(), 1, 0);
}

TEST_F(WindowTest, MovementKeysMarkTheGraphForTheEngineAndThePanel) {
  main_EventToKeypress(0, GDK_Up);
  // Read straight after the press, with no timer tick in between, because main_UpdateGUI clears
  // this flag once the edit has been passed on.
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
}

TEST_F(WindowTest, CtrlWStepsThroughFourViewsWithoutTouchingTheRadioButtons) {
  // Beat is activated first so that activating Freq is a real change: GTK emits no toggled signal
  // when a button is already active.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewBeat), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewFreq), TRUE);
  ASSERT_EQ(SG_GraphType, SG_GRAPHTYPE_BASEFREQ);
  // The cycle starts from the base frequency view, so the fourth step must arrive back where it
  // began.
  const int expected[] = {SG_GRAPHTYPE_VOLUME, SG_GRAPHTYPE_BALANCE, SG_GRAPHTYPE_BEATFREQ,
                          SG_GRAPHTYPE_BASEFREQ};
  for (int view : expected) {
    main_EventToKeypress(C, GDK_w);
    EXPECT_EQ(SG_GraphType, view);
    // The Freq button stays active while other views are shown, so after Ctrl+w the radio buttons
    // do not tell which view is current; SG_GraphType does.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewFreq)));
  }
}

TEST_F(WindowTest, ViewRadioButtonsAndMenuItemsSelectTheView) {
  const struct {
    GtkWidget *const *button;
    int view;
    const char *menuHandler;
  } rows[] = {
      {&main_togglebuttonViewVol, SG_GRAPHTYPE_VOLUME, "on_view_volume_activate"},
      {&main_togglebuttonViewBal, SG_GRAPHTYPE_BALANCE, "on_view_stereo_activate"},
      {&main_togglebuttonViewFreq, SG_GRAPHTYPE_BASEFREQ, "on_view_frequency_activate"},
      {&main_togglebuttonViewBeat, SG_GRAPHTYPE_BEATFREQ, "on_view_beat_activate"},
  };
  for (const auto &row : rows) {
    ActivateMenuItem(row.menuHandler);
    EXPECT_EQ(SG_GraphType, row.view) << row.menuHandler;
    // Unlike Ctrl+w, a menu item must also move the radio button to its view.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(*row.button)));
  }
  // The points are placed for the view shown: in the volume view at their volume.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewVol), TRUE);
  const double h = main_drawing_area->allocation.height;
  // The first point has volume 0.5, and y counts from the top: in an area 200 high it belongs at
  // 100, give or take a pixel.
  EXPECT_NEAR(SG_FirstVoice->FirstDataPoint->y, h * (1 - 0.5), 1.0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewBeat), TRUE);
}

// ---- Adjustment sliders --------------------------------------------------------------------

GtkRange *SliderByHandler(const char *handler) {
  // The sliders have no names the program needs; find them by class in the window.
  std::vector<GtkWidget *> stack = {main_window};
  // Walks the widget tree with an explicit stack and returns the first match. "X" means a
  // horizontal scale other than volume and balance, "Y" any vertical scale.
  while (!stack.empty()) {
    GtkWidget *w = stack.back();
    stack.pop_back();
    if ((std::string(handler) == "X" && GTK_IS_HSCALE(w) && w != main_hscaleVolume &&
         w != main_hscaleBalance) ||
        (std::string(handler) == "Y" && GTK_IS_VSCALE(w)))
      return GTK_RANGE(w);
    if (GTK_IS_CONTAINER(w)) {
      GList *children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList *c = children; c; c = c->next) stack.push_back(GTK_WIDGET(c->data));
      // Frees only the list nodes. The widgets still belong to their container, so the pointers on
      // the stack stay valid.
      g_list_free(children);
    }
  }
  // Reached when no scale matches or for a letter other than X and Y; callers assert on the result
  // before using it.
  return nullptr;
}

TEST_F(WindowTest, HeldYSliderMovesTheSelectionEveryTickAndSnapsBackOnRelease) {
  GtkRange *y = SliderByHandler("Y");
  ASSERT_NE(y, nullptr);
  const Points before = Graph();
  // The press has to come before the value is set, since a slider that is not held jumps back to 0
  // at once.
  main_vscale_Y_button_event(y, 1);
  gtk_range_set_value(y, 3);  // through the UI file's value_changed handler
  // The sign is turned round on the way in, so a positive deflection becomes a negative y step,
  // which is upwards on the screen.
  EXPECT_FLOAT_EQ(main_vscale_Y, -3);
  main_UpdateGUI();
  main_UpdateGUI();
  ExpectMovedBy(before, Graph(), 0, -6);  // three pixels up per tick
  EXPECT_EQ(SG_DataHasChanged, 1);
  main_vscale_Y_button_event(y, 0);
  EXPECT_EQ(gtk_range_get_value(y), 0);
  EXPECT_EQ(main_vscale_Y, 0);
  const Points released = Graph();
  main_UpdateGUI();
  // After the release a further tick must leave the points alone, so the movement does not carry
  // on from the old deflection.
  EXPECT_EQ(Graph(), released);
  // One undo step for the whole drag.
  main_EventToKeypress(C, GDK_z);
  EXPECT_EQ(Graph(), before);
}

TEST_F(WindowTest, HeldXSliderMovesTheSelectionLaterInTime) {
  GtkRange *x = SliderByHandler("X");
  ASSERT_NE(x, nullptr);
  const Points before = Graph();
  main_hscale_X_button_event(x, 1);
  gtk_range_set_value(x, 2);
  main_UpdateGUI();
  // One tick at deflection 2 gives 2 pixels to the right. The X value keeps its sign, unlike Y.
  ExpectMovedBy(before, Graph(), 2, 0);
  main_hscale_X_button_event(x, 0);
  EXPECT_EQ(gtk_range_get_value(x), 0);
}

TEST_F(WindowTest, SliderScaleModesMultiplyByATenthOfTheDeflectionPerTick) {
  GtkRange *y = SliderByHandler("Y");
  GtkRange *x = SliderByHandler("X");
  ASSERT_TRUE(x && y);
  const Points before = Graph();
  // With the flag at 1 a tick multiplies instead of moving. The factor is 1 plus a tenth of the
  // deflection: 2 gives 1.2, so a beat of 10 would become 12.
  main_vscale_Y_scaleflag = 1;
  main_vscale_Y_button_event(y, 1);
  gtk_range_set_value(y, 2);
  main_UpdateGUI();
  main_vscale_Y_button_event(y, 0);
  const Points scaled = Graph();
  EXPECT_NEAR(scaled[1].beat, before[1].beat * 1.2, 1e-6);
  EXPECT_NEAR(scaled[2].beat, before[2].beat * 1.2, 1e-6);
  EXPECT_DOUBLE_EQ(scaled[0].beat, before[0].beat);
  main_hscale_X_scaleflag = 1;
  main_hscale_X_button_event(x, 1);
  gtk_range_set_value(x, 5);
  main_UpdateGUI();
  main_hscale_X_button_event(x, 0);
  // One tick at deflection 5 gives a factor of 1.5, so a duration of 10 would become 15. Point 3
  // is not selected and keeps its own duration.
  const Points stretched = Graph();
  EXPECT_NEAR(stretched[1].duration, before[1].duration * 1.5, 1e-6);
  EXPECT_NEAR(stretched[2].duration, before[2].duration * 1.5, 1e-6);
  EXPECT_DOUBLE_EQ(stretched[3].duration, before[3].duration);
}

TEST_F(WindowTest, AMovedSliderNotHeldReturnsToRest) {
  GtkRange *y = SliderByHandler("Y");
  ASSERT_NE(y, nullptr);
  // No press was reported first, so the value is reset while it is being set, without waiting for
  // a timer tick.
  gtk_range_set_value(y, 4);
  EXPECT_EQ(gtk_range_get_value(y), 0);
  EXPECT_EQ(main_vscale_Y, 0);
}

// ---- The timer carries edits to the engine ------------------------------------------------

TEST_F(WindowTest, AnEditReachesTheEngineWithinFourTicks) {
  main_EventToKeypress(S, GDK_Up);
  main_key_release_event();
  ASSERT_EQ(SG_DataHasChanged, 1);
  const SG_DataPoint *edited = SG_FirstVoice->FirstDataPoint->NextDataPoint;
  // Makes sure the engine still holds the old value; otherwise the comparison after the ticks
  // would prove nothing.
  ASSERT_NE(BB_Voice[0].entry[1].beatfreq_half, edited->beatfreq * 0.5);
  // Stops at the first tick that clears the flag. If four ticks are not enough, the next check
  // fails.
  for (int tick = 0; tick < 4 && SG_DataHasChanged; ++tick) main_UpdateGUI();
  EXPECT_EQ(SG_DataHasChanged, 0);
  int i = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++i) {
    int j = 0;
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint, ++j) {
      // Guards the array read below: the graph is a linked list, while the engine keeps a counted
      // array for each voice, in the same order.
      ASSERT_LT(j, BB_Voice[i].entry_count);
      // The engine stores half the beat frequency, so a point with a beat of 8 must show up as 4.
      EXPECT_DOUBLE_EQ(BB_Voice[i].entry[j].beatfreq_half, p->beatfreq * 0.5);
      EXPECT_DOUBLE_EQ(BB_Voice[i].entry[j].duration, p->duration);
    }
  }
}

TEST_F(WindowTest, CtrlSWritesTheEditedScheduleToTheCurrentFile) {
  // mkdtemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char dir[] = "/tmp/sonaxis-keys.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/k.sonaxis";
  main_sCurrentSonaxisFilenameAndPath = file;
  // The edit makes the saved schedule differ from the known graph, so reading back the expected
  // beats shows that the edit was written.
  main_EventToKeypress(S, GDK_Up);
  main_EventToKeypress(C, GDK_s);
  const Points saved = Graph();
  // Puts the unedited graph back before loading, so that the edited beats can only come from the
  // file.
  KnownGraph();
  ASSERT_EQ(main_XMLReadFile(file.c_str(), main_drawing_area, 0), 0);
  const Points read = Graph();
  ASSERT_EQ(read.size(), saved.size());
  for (size_t k = 0; k < read.size(); ++k) EXPECT_NEAR(read[k].beat, saved[k].beat, 1e-4) << k;
  std::remove(file.c_str());
  rmdir(dir);
}

TEST_F(WindowTest, NewMakesAOnePassDefaultScheduleNamedUntitled) {
  // Three loops are set beforehand so that finding 1 afterwards shows that New resets the count.
  main_SetLoops(3);
  main_sPathSonaxis = "/some/dir";
  // New asks for the schedule information first.
  AnsweredDialogs dialogs;
  // The answer is queued before the call because the dialog opens inside main_NewGraph and needs
  // its reply there.
  Answers().push_back(Respond(GTK_RESPONSE_ACCEPT));
  main_NewGraph(1);
  EXPECT_EQ(Shown().back().title, "Edit Schedule Info");
  EXPECT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(BB_Loops.load(), 1);
  // The new schedule is marked as changed, the same flag an edit sets for the timer to pass it to
  // the engine.
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, "/some/dir/untitled.sonaxis");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelFileName)),
               "File: /some/dir/untitled.sonaxis");
}

}  // namespace
