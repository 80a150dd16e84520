// The voices panel in the real window: its header and row texts for a table of schedules, the
// view and mute boxes (mute heard at once), a click and a right click on a row, the Voice
// Properties dialog's four answers, and the voice commands with their undo.
#include <cstring>

#include "DialogScript.h"
#include "WindowFixture.h"

namespace {

using namespace windowtest;
namespace ds = dialogscript;
using Points = std::vector<PointState>;

// One row of the panel as the user sees it.
struct Row {
  bool view, mute;
  std::string text;    // the label's text
  std::string markup;  // what the label was given: the text, or it underlined as markup
  // Borrowed from the panel, not owned. A rebuild replaces the panel, so call ReadPanel again
  // before using these after one.
  GtkWidget *viewBox, *muteBox, *area;
};

struct Panel {
  std::string header;
  std::vector<Row> rows;
  int boxes = 0;  // panel boxes inside the container (one after every rebuild)
};

// Reads the texts and boxes back from the live widgets, not from the voice list, so the tests
// check what is displayed. gtk_container_get_children returns a new list each time, which the
// caller frees; the widgets in it stay with their container.
Panel ReadPanel() {
  Panel panel;
  GList *boxes = gtk_container_get_children(GTK_CONTAINER(main_vboxVoices));
  for (GList *b = boxes; b; b = b->next) {
    if (!GTK_IS_VBOX(b->data)) continue;
    ++panel.boxes;
    GList *lines = gtk_container_get_children(GTK_CONTAINER(b->data));
    for (GList *l = lines; l; l = l->next) {
      // The box holds one label, the header, next to the row containers. Each row container has
      // its view box, mute box and text area in that order, and the positions 0, 1 and 2 below
      // rely on it.
      if (GTK_IS_LABEL(l->data)) {
        panel.header = gtk_label_get_text(GTK_LABEL(l->data));
        continue;
      }
      GList *cells = gtk_container_get_children(GTK_CONTAINER(l->data));
      Row row{};
      row.viewBox = GTK_WIDGET(g_list_nth_data(cells, 0));
      row.muteBox = GTK_WIDGET(g_list_nth_data(cells, 1));
      row.area = GTK_WIDGET(g_list_nth_data(cells, 2));
      row.view = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(row.viewBox));
      row.mute = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(row.muteBox));
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(row.area));
      // The two getters differ for a label set from markup: get_text returns the bare text,
      // get_label the string with its tags. That is how an underlined row can be told from a plain
      // one.
      row.text = gtk_label_get_text(GTK_LABEL(label));
      row.markup = gtk_label_get_label(GTK_LABEL(label));
      g_list_free(cells);
      panel.rows.push_back(row);
    }
    g_list_free(lines);
  }
  g_list_free(boxes);
  return panel;
}

// Gives null for an index outside the list, so a test that dereferences the result must know that
// the voice exists.
SG_Voice *VoiceAt(int index) { return main_VoiceGetIndex(index); }

void Describe(int index, const char *text) {
  SG_StringAllocateAndCopy(&VoiceAt(index)->description, text);
}

// Counts the voices of the graph, hidden ones included. The engine's BB_VoiceCount is a separate
// number that follows only when the schedule is loaded.
int VoiceCount() {
  int n = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) ++n;
  return n;
}

// A press of `button` on a row's text, as the event box receives it.
void PressRow(const Row &row, guint button) {
  GdkEventButton event{};
  event.type = GDK_BUTTON_PRESS;
  event.button = button;
  event.window = row.area->window;
  // Starts as TRUE so that the FALSE expected below has to come from the signal's result.
  gboolean handled = TRUE;
  g_signal_emit_by_name(row.area, "button_press_event", &event, &handled);
  EXPECT_FALSE(handled) << "the row's handler lets the press go on";
}

class VoicesTest : public ScriptedWindowTest {
 protected:
  void SetUp() override {
    ScriptedWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // lines below would use voices that may not have been created.
    if (HasFatalFailure()) return;
    Describe(0, "Voice A");
    Describe(1, "Noise B");
    // The descriptions were changed directly in the voices, so the panel has to be rebuilt to show
    // them.
    main_UpdateGUI_Voices(main_vboxVoices);
  }
};

TEST_F(VoicesTest, HeaderAndRowsShowTheCountsTypesAndTheSelectedVoice) {
  // The header's first pair is all points and selected points, the second is voices with a
  // selected point and all voices. In the audio-file case 4 + 2 + 1 + 1 = 8 points with 2 + 1 = 3
  // selected, and the selected ones lie in two of four voices: (8,3) (2/4). A row's pair counts
  // its own points in the same way.
  const struct {
    const char *name;
    std::function<void()> prepare;
    const char *header;
    std::vector<std::string> rows;
    int underlined;  // row shown underlined, -1 none
    std::vector<bool> view;
  } cases[] = {
      {"the known graph",
       [] {},
       "View/Mute/Type/Description/Counts (6,2) (1/2)",
       {"0 [Binaural Beat] Voice A (4,2)", "1 [Pink Noise] Noise B (2,0)"},
       0,
       {true, true}},
      {"an audio-file voice and an unknown type",
       [] {
         SG_Voice *pcm = SG_AddNewVoiceToEnd(SG_FirstVoice, 2);
         SG_AddNewDataPointToEnd(nullptr, pcm, 40, 0, 0.5, 0.5, 0, 1);
         // The ampersand is deliberate test data: this voice becomes the selected one, whose text
         // is set as markup, where a bare & would be invalid.
         SG_StringAllocateAndCopy(&pcm->description, "/tmp/rain & wind.wav");
         SG_Voice *odd = SG_AddNewVoiceToEnd(SG_FirstVoice, 7);
         SG_AddNewDataPointToEnd(nullptr, odd, 40, 0, 0.5, 0.5, 0, 0);
         SG_StringAllocateAndCopy(&odd->description, "Odd");
         SG_SelectVoice(pcm);
       },
       "View/Mute/Type/Description/Counts (8,3) (2/4)",
       {"0 [Binaural Beat] Voice A (4,2)", "1 [Pink Noise] Noise B (2,0)",
        "2 [Audio File] /tmp/rain & wind.wav (1,1)", "3 [Odd (1,0)"},
       2,
       {true, true, true, true}},
      {"one voice of each of the later types",
       [] {
         const char *const names[] = {"Pulse", "Mono", "Hiss", "Rumble"};
         // Types 3 to 6 take their descriptions from names[0] to names[3], hence the type - 3
         // below.
         for (int type = 3; type <= 6; ++type) {
           SG_Voice *v = SG_AddNewVoiceToEnd(SG_FirstVoice, type);
           SG_AddNewDataPointToEnd(nullptr, v, 40, 10, 0.2, 0.2, 200, 0);
           SG_StringAllocateAndCopy(&v->description, names[type - 3]);
         }
       },
       "View/Mute/Type/Description/Counts (10,2) (1/6)",
       {"0 [Binaural Beat] Voice A (4,2)", "1 [Pink Noise] Noise B (2,0)",
        "2 [Isochronic Tone] Pulse (1,0)", "3 [Monaural Beat] Mono (1,0)",
        "4 [White Noise] Hiss (1,0)", "5 [Brown Noise] Rumble (1,0)"},
       0,
       {true, true, true, true, true, true}},
      {"a hidden voice",
       [] {
         VoiceAt(0)->hide = 1;
         // Setting the field alone moves nothing; this call takes the selection away from the
         // hidden voice and gives it to a visible one.
         SG_VoiceTestLegalSelection();
       },
       // Hiding deselects the hidden voice's points; hidden voices still count.
       "View/Mute/Type/Description/Counts (6,0) (0/2)",
       {"0 [Binaural Beat] Voice A (4,0)", "1 [Pink Noise] Noise B (2,0)"},
       1,
       {false, true}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the two-voice graph, which drops the voices and descriptions of
    // the previous case, so both descriptions are set anew.
    KnownGraph();
    Describe(0, "Voice A");
    Describe(1, "Noise B");
    c.prepare();
    main_UpdateGUI_Voices(main_vboxVoices);
    const Panel panel = ReadPanel();
    EXPECT_EQ(panel.boxes, 1) << "a rebuild replaces the panel";
    EXPECT_EQ(panel.header, c.header);
    // Fatal, because the loop below indexes the panel's rows by the expected count.
    ASSERT_EQ(panel.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(panel.rows[i].text, c.rows[i]) << i;
      EXPECT_EQ(panel.rows[i].view, c.view[i]) << i;
      EXPECT_FALSE(panel.rows[i].mute) << i;
      // The expected markup is built with GLib's own escaping, so "rain & wind" becomes "rain
      // &amp; wind" inside the tags. Rows that are not selected must carry the raw text unescaped.
      // The escaped string is newly allocated and freed here.
      gchar *escaped = g_markup_escape_text(c.rows[i].c_str(), -1);
      const std::string underlined = std::string("<u>") + escaped + "</u>";
      g_free(escaped);
      EXPECT_EQ(panel.rows[i].markup, int(i) == c.underlined ? underlined : c.rows[i]) << i;
    }
  }
}

TEST_F(VoicesTest, FormatterGivesAnEmptyTextForNoVoice) {
  // The shared text buffer is filled first, so the empty result has to come from the formatter and
  // not from an already empty buffer.
  std::strcpy(main_sTmp, "left over");
  main_VoiceInfoFormatter(nullptr);
  EXPECT_STREQ(main_sTmp, "");
  // With two voices the valid indices are 0 and 1; one past the end and a negative index both give
  // null.
  EXPECT_EQ(main_VoiceGetIndex(2), nullptr);
  EXPECT_EQ(main_VoiceGetIndex(-1), nullptr);
}

TEST_F(VoicesTest, UntickingViewOfTheSelectedVoiceHidesItAndMovesTheSelection) {
  Panel panel = ReadPanel();
  // Changing a toggle button from code emits its toggled signal, so the panel's own handler runs
  // just as for a click.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[0].viewBox), FALSE);
  SG_Voice *a = VoiceAt(0), *b = VoiceAt(1);
  EXPECT_EQ(a->hide, 1);
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(b->state, 1) << "the first visible voice becomes the selected one";
  EXPECT_EQ(Selected(Graph()), 0) << "a hidden voice keeps no selected point";
  EXPECT_EQ(SG_DataHasChanged, 0) << "hiding does not reload the engine";
  // View concerns the drawing only: the hidden voice remains one of the engine's two.
  EXPECT_EQ(BB_VoiceCount, 2);
  // The timer's rebuild, within four ticks, shows the new underline; and only once.
  for (int i = 0; i < 4; ++i) main_UpdateGUI();
  EXPECT_EQ(SG_GraphHasChanged, 0) << "a rebuild does not ask for another";
  // The timer has replaced the widgets, so the old row pointers are stale and the panel is read
  // again before its box is ticked below.
  panel = ReadPanel();
  EXPECT_EQ(panel.rows[1].markup, "<u>" + panel.rows[1].text + "</u>");
  EXPECT_FALSE(panel.rows[0].view);
  // Ticked again, the voice is drawn again.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[0].viewBox), TRUE);
  EXPECT_EQ(a->hide, 0);
}

// Frames of the engine from the start of the schedule.
std::vector<int16_t> Render(int frames) {
  // Two 16-bit channels per frame: two samples in the vector and four bytes in the engine's buffer
  // length, so 8192 frames are 16384 samples or 32768 bytes.
  std::vector<int16_t> out(size_t(frames) * 2);
  BB_CurrentSampleCount = 0;
  BB_MainLoop(out.data(), frames * 4);
  return out;
}

TEST_F(VoicesTest, MuteIsHeardAtOnceAndTheStreamIsTheScheduleWithoutTheVoice) {
  // Voice 0 (binaural) alone, as the engine plays it without voice 1.
  SG_Voice *noise = VoiceAt(1);
  noise->NextVoice = nullptr;
  // The noise voice is unlinked only while the engine loads. The local pointer keeps it, and it is
  // linked back before the second load; otherwise it would be lost to the graph.
  SG_FirstVoice->NextVoice = nullptr;
  main_LoadBinauralBeatSoundEngine();
  const std::vector<int16_t> alone = Render(8192);
  SG_FirstVoice->NextVoice = noise;
  main_LoadBinauralBeatSoundEngine();
  const std::vector<int16_t> both = Render(8192);
  // Without this difference the comparison after muting would prove nothing, as a silent noise
  // voice would pass it too.
  ASSERT_NE(both, alone) << "the noise voice is heard";

  // Loaded afresh, so the muted render starts from the same engine state as the reference render.
  // The later comparison is sample by sample and would show a shifted start.
  main_LoadBinauralBeatSoundEngine();
  main_UpdateGUI_Voices(main_vboxVoices);
  Panel panel = ReadPanel();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[1].muteBox), TRUE);
  EXPECT_EQ(noise->mute, 1);
  // The handler writes the mute to the graph's voice and to the engine's slot of the same index,
  // which is why no reload is needed.
  EXPECT_EQ(BB_Voice[1].mute.load(), 1);
  EXPECT_EQ(SG_DataHasChanged, 0) << "no reload needed";
  EXPECT_EQ(Render(8192), alone);

  // A rebuild shows the box ticked (and writes back the same value).
  main_UpdateGUI_Voices(main_vboxVoices);
  panel = ReadPanel();
  EXPECT_TRUE(panel.rows[1].mute);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[1].muteBox), FALSE);
  EXPECT_EQ(noise->mute, 0);
  EXPECT_EQ(BB_Voice[1].mute.load(), 0);
}

TEST_F(VoicesTest, MuteOfAVoiceTheEngineDoesNotHaveYetChangesNothing) {
  // Added to the graph without loading the engine, so the graph has three voices and the engine
  // still two.
  SG_Voice *extra = SG_AddNewVoiceToEnd(SG_FirstVoice, 0);
  SG_AddNewDataPointToEnd(nullptr, extra, 40, 1, 0.1, 0.1, 300, 0);
  main_UpdateGUI_Voices(main_vboxVoices);
  const Panel panel = ReadPanel();
  ASSERT_EQ(panel.rows.size(), 3u);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[2].muteBox), TRUE);
  // There is no engine slot 2 to mute, and the graph's own flag stays 0 as well, so the two do not
  // disagree.
  EXPECT_EQ(extra->mute, 0);
  EXPECT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_Voice[0].mute.load(), 0);
  EXPECT_EQ(BB_Voice[1].mute.load(), 0);
}

TEST_F(VoicesTest, ALeftClickSelectsTheVoiceAndARightClickOnAHiddenVoiceOpensItsDialog) {
  Panel panel = ReadPanel();
  PressRow(panel.rows[1], 1);
  EXPECT_EQ(VoiceAt(1)->state, 1);
  EXPECT_EQ(VoiceAt(0)->state, 0);
  EXPECT_TRUE(ds::Shown().empty()) << "the left button opens no dialog";
  panel = ReadPanel();
  EXPECT_EQ(panel.boxes, 1);
  EXPECT_EQ(panel.rows[1].markup, "<u>" + panel.rows[1].text + "</u>");

  // Voice 0 hidden; the right button on its row: the selection stays on a visible voice, the
  // dialog shows the clicked voice.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(panel.rows[0].viewBox), FALSE);
  // The answer has to be queued before the press, because the dialog opens and is answered while
  // the press is still being handled.
  ds::Expect({GTK_RESPONSE_CANCEL, {}});
  PressRow(panel.rows[0], 3);
  ASSERT_EQ(ds::Shown().size(), 1u);
  EXPECT_EQ(ds::Shown()[0].title, "Voice Properties");
  ASSERT_EQ(ds::Shown()[0].entries.size(), 1u);
  // The entry holds the clicked voice's description, not that of the selected voice 1.
  EXPECT_EQ(ds::Shown()[0].entries[0], "Voice A");
  EXPECT_EQ(ds::Shown()[0].comboActive, 0);
  EXPECT_EQ(VoiceAt(0)->state, 0);
  EXPECT_EQ(VoiceAt(1)->state, 1);
}

TEST_F(VoicesTest, DialogOkChangesTypeAndDescriptionOfAnExistingVoice) {
  SG_Voice *noise = VoiceAt(1);
  // An answer is the response, the entry texts and the selector item to set: here the voice turns
  // from type 1 into type 2 with a new description.
  ds::Expect({GTK_RESPONSE_OK, {"/tmp/surf.wav"}, 2});
  EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, noise), GTK_RESPONSE_OK);
  ASSERT_EQ(ds::Shown().size(), 1u);
  const ds::Seen &seen = ds::Shown()[0];
  EXPECT_EQ(seen.labels, (std::vector<std::string>{
                             "Voice Type:", "Voice Description [or Filename if Audio File]:"}));
  // What is recorded is the dialog as it opened, before the answer was filled in: still item 1 and
  // the old description.
  EXPECT_EQ(seen.comboActive, 1);
  EXPECT_EQ(seen.comboText, "Pink Noise");
  EXPECT_EQ(seen.entries[0], "Noise B");
  EXPECT_EQ(noise->type, 2);
  EXPECT_STREQ(noise->description, "/tmp/surf.wav");
  EXPECT_EQ(noise->state, 1) << "the edited voice is selected";
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
  // Read without a timer tick in between, so OK itself has rebuilt the panel. The voice's two
  // points are kept and remain unselected.
  EXPECT_EQ(ReadPanel().rows[1].text, "1 [Audio File] /tmp/surf.wav (2,0)");
}

TEST_F(VoicesTest, DialogOkWithATypedTypeThatNamesNoTypeStoresBinauralBeat) {
  SG_Voice *noise = VoiceAt(1);
  ds::Answer answer{GTK_RESPONSE_OK, {}};
  // Typed text in place of a chosen item. The empty list of entries leaves the description as it
  // is.
  answer.comboTyped = "Thunder";
  ds::Expect(answer);
  EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, noise), GTK_RESPONSE_OK);
  EXPECT_EQ(noise->type, 0);
  main_LoadBinauralBeatSoundEngine();
  // The fallback type also reaches the engine, so the voice is still one that can be loaded.
  EXPECT_EQ(BB_Voice[1].type, 0);
}

TEST_F(VoicesTest, DialogOkForANewVoiceAddsOneSelectedPointLastingTheSchedule) {
  ds::Expect({GTK_RESPONSE_OK, {"Drone"}, 1});
  // Ctrl+j: the dialog of a new voice, which starts on the first type with an empty entry.
  EXPECT_EQ(main_EventToKeypress(GDK_CONTROL_MASK, GDK_j), 0);
  ASSERT_EQ(ds::Shown().size(), 1u);
  EXPECT_EQ(ds::Shown()[0].comboActive, 0);
  EXPECT_EQ(ds::Shown()[0].entries[0], "");
  ASSERT_EQ(VoiceCount(), 3);
  SG_Voice *drone = VoiceAt(2);
  // IDs start at 0, so the third voice gets 2, the number its row shows.
  EXPECT_EQ(drone->ID, 2);
  EXPECT_EQ(drone->type, 1);
  EXPECT_STREQ(drone->description, "Drone");
  EXPECT_EQ(drone->state, 1);
  ASSERT_NE(drone->FirstDataPoint, nullptr);
  const SG_DataPoint *p = drone->FirstDataPoint;
  EXPECT_EQ(p->NextDataPoint, nullptr);
  // The known graph lasts 40 s, so the new voice fills the schedule without making it longer.
  EXPECT_DOUBLE_EQ(p->duration, 40);
  EXPECT_EQ(p->beatfreq, 0);
  EXPECT_EQ(p->volume_left, 0.1);
  EXPECT_EQ(p->volume_right, 0.1);
  EXPECT_EQ(p->basefreq, 110);
  EXPECT_EQ(p->state, 1);
  EXPECT_EQ(p->x, 0) << "at the start of the graph";
  EXPECT_EQ(SG_DataHasChanged, 1);
  const Panel panel = ReadPanel();
  ASSERT_EQ(panel.rows.size(), 3u);
  EXPECT_EQ(panel.rows[2].text, "2 [Pink Noise] Drone (1,1)");
  // The dialog only raises the change flag; the engine gets its third voice at this load.
  main_LoadBinauralBeatSoundEngine();
  EXPECT_EQ(BB_VoiceCount, 3);
}

// Every item of the type selector makes a voice of its own type, which the row names and the
// engine receives; pulsed and monaural tones start with a beat, noises and the others without.
TEST_F(VoicesTest, DialogListsEveryTypeAndCreatesAVoiceOfEach) {
  // An item's position in the selector is also the type number, so `item` serves as the expected
  // type. The selector's label and the row's name are separate texts, and for item 0 they differ.
  const struct {
    int item;
    const char *label, *row;
    double beat;
  } cases[] = {
      {0, "Binaural Beat Freqency", "Binaural Beat] ", 0},
      {1, "Pink Noise", "Pink Noise] ", 0},
      {2, "Audio File", "Audio File] ", 0},
      {3, "Isochronic Tone", "Isochronic Tone] ", 10},
      {4, "Monaural Beat", "Monaural Beat] ", 10},
      {5, "White Noise", "White Noise] ", 0},
      {6, "Brown Noise", "Brown Noise] ", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    KnownGraph();
    // Clears the record of dialogs shown, so each case counts from none and the reopened dialog is
    // the second, at index 1.
    ds::Reset();
    ds::Answer answer{GTK_RESPONSE_OK, {"New one"}, c.item};
    ds::Expect(answer);
    ASSERT_EQ(main_VoicePropertiesDialog(main_drawing_area, nullptr), GTK_RESPONSE_OK);
    ASSERT_EQ(VoiceCount(), 3);
    SG_Voice *made = VoiceAt(2);
    EXPECT_EQ(made->type, c.item);
    EXPECT_EQ(made->state, 1);
    const SG_DataPoint *p = made->FirstDataPoint;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NextDataPoint, nullptr);
    EXPECT_DOUBLE_EQ(p->duration, 40);
    EXPECT_EQ(p->beatfreq, c.beat);
    EXPECT_EQ(p->basefreq, 110);
    EXPECT_EQ(p->volume_left, 0.1);
    EXPECT_EQ(p->volume_right, 0.1);
    EXPECT_EQ(ReadPanel().rows[2].text, std::string("2 [") + c.row + "New one (1,1)");
    if (c.item != BB_VOICETYPE_PCM) {  // an audio-file voice would try to open "New one"
      main_LoadBinauralBeatSoundEngine();
      ASSERT_EQ(BB_VoiceCount, 3);
      EXPECT_EQ(BB_Voice[2].type, c.item);
    }
    // Opened again, the dialog shows the voice's own type by its name.
    ds::Expect({GTK_RESPONSE_CANCEL, {}});
    main_VoicePropertiesDialog(main_drawing_area, made);
    ASSERT_EQ(ds::Shown().size(), 2u);
    EXPECT_EQ(ds::Shown()[1].comboActive, c.item);
    EXPECT_EQ(ds::Shown()[1].comboText, c.label);
  }
}

TEST_F(VoicesTest, DialogCancelAndClosedChangeNothing) {
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    const Points before = Graph();
    ds::Expect({response, {"changed"}, 2});
    // Cancel and closing the window both return 0 and not the GTK response, so a caller can treat
    // them alike.
    EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, VoiceAt(0)), 0);
    ds::Expect({response, {"new"}, 2});
    // The same answer for a voice not yet made: the unchanged graph shows that nothing was
    // created.
    EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, nullptr), 0);
    EXPECT_EQ(Graph(), before);
    EXPECT_EQ(VoiceAt(0)->type, 0);
    EXPECT_STREQ(VoiceAt(0)->description, "Voice A");
    EXPECT_EQ(SG_DataHasChanged, 0);
  }
}

TEST_F(VoicesTest, ChooseAudioFileKeepsTheDialogOpenAndAHandTypedFileWorksAlike) {
  // The three answers are used up in order: the dialog's choose-file button, the file chooser it
  // opens, and the dialog once more. The text typed with the first answer must survive until the
  // OK of the third, which itself types nothing.
  ds::Expect({GTK_RESPONSE_APPLY, {"/tmp/typed.wav"}});
  ds::Expect({GTK_RESPONSE_CANCEL, {}});  // the file chooser, left without a choice
  ds::Expect({GTK_RESPONSE_OK, {}, 2});
  EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, VoiceAt(1)), GTK_RESPONSE_OK);
  ASSERT_EQ(ds::Shown().size(), 3u) << "the chooser, then the same dialog again";
  EXPECT_EQ(ds::Shown()[1].title, "Open File");
  EXPECT_EQ(ds::Shown()[2].entries[0], "/tmp/typed.wav") << "a cancelled choice keeps the text";
  EXPECT_EQ(VoiceAt(1)->type, 2);
  EXPECT_STREQ(VoiceAt(1)->description, "/tmp/typed.wav");
}

TEST_F(VoicesTest, AnAudioFileVoiceWhoseFileCannotBeReadIsSilentAndTheRestPlays) {
  // For type 2 the description is the file name, so this is all it takes to point the voice at a
  // file that does not exist.
  ds::Expect({GTK_RESPONSE_OK, {"/nonexistent/sound.wav"}, 2});
  main_VoicePropertiesDialog(main_drawing_area, VoiceAt(1));
  // Capture covers the load alone. It must be ended by GetCapturedStderr before another one may
  // start.
  testing::internal::CaptureStderr();
  main_LoadBinauralBeatSoundEngine();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("#Error# Did not find valid audio data at:"), std::string::npos) << err;
  // The unreadable voice keeps its slot, with no audio data in it, so the engine still has as many
  // voices as the graph.
  ASSERT_EQ(BB_VoiceCount, 2);
  EXPECT_EQ(BB_Voice[1].pcm_data, nullptr);
  const std::vector<int16_t> frames = Render(4096);
  bool sound = false;
  // One nonzero sample among the 8192 is enough to show that the output is not silent.
  for (int16_t s : frames) sound = sound || s != 0;
  EXPECT_TRUE(sound) << "the binaural voice still plays";
}

TEST_F(VoicesTest, DeleteInTheDialogDeletesTheVoiceItShows) {
  // The dialog of hidden voice 0 while voice 1 is the selected one: voice 0 goes.
  VoiceAt(0)->hide = 1;
  SG_VoiceTestLegalSelection();
  ASSERT_EQ(VoiceAt(1)->state, 1);
  // GTK_RESPONSE_NO is the answer of the dialog's delete choice.
  ds::Expect({GTK_RESPONSE_NO, {}});
  EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, VoiceAt(0)), GTK_RESPONSE_NO);
  ASSERT_EQ(VoiceCount(), 1);
  EXPECT_STREQ(SG_FirstVoice->description, "Noise B");
  // The snapshot holds both voices although the graph now has one, so it was taken before the
  // deletion.
  EXPECT_EQ(SG_UndoRedo.TotalVoiceCount, 2) << "an undo snapshot came first";
  EXPECT_EQ(ReadPanel().rows.size(), 1u);

  // The dialog of a voice not yet made has nothing to delete.
  ds::Expect({GTK_RESPONSE_NO, {}});
  EXPECT_EQ(main_VoicePropertiesDialog(main_drawing_area, nullptr), GTK_RESPONSE_NO);
  EXPECT_EQ(VoiceCount(), 1);
}

TEST_F(VoicesTest, DeletingTheSelectedVoiceThenTheOnlyOne) {
  // Ctrl+d deletes the selected voice 0 and selects the first voice left.
  EXPECT_EQ(main_EventToKeypress(GDK_CONTROL_MASK, GDK_d), 0);
  ASSERT_EQ(VoiceCount(), 1);
  EXPECT_STREQ(SG_FirstVoice->description, "Noise B");
  EXPECT_EQ(SG_FirstVoice->state, 1);
  EXPECT_EQ(SG_DataHasChanged, 1);
  main_LoadBinauralBeatSoundEngine();
  // The engine numbers its slots by position: the remaining noise voice moves from slot 1 to slot
  // 0.
  EXPECT_EQ(BB_VoiceCount, 1);
  EXPECT_EQ(BB_Voice[0].type, 1);

  // The only voice stays, with the graph's error line; the snapshot is still taken.
  SG_CleanupBackupData(&SG_UndoRedo);
  const Points before = Graph();
  testing::internal::CaptureStderr();
  main_DeleteSelectedVoice(main_drawing_area);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Graph(), before);
  EXPECT_NE(err.find("ScheduleGUI: #Error# Deleting only voice not permitted"), std::string::npos)
      << err;
  EXPECT_EQ(SG_UndoRedo.TotalVoiceCount, 1);
  const Panel panel = ReadPanel();
  EXPECT_EQ(panel.boxes, 1);
  ASSERT_EQ(panel.rows.size(), 1u);
  // The row still begins with 1: the number is the ID the voice was given, not its place in the
  // list, and deleting voice 0 does not renumber it.
  EXPECT_EQ(panel.rows[0].text, "1 [Pink Noise] Noise B (2,0)");
}

TEST_F(VoicesTest, DuplicateSelectedVoiceAppendsACopyAndOneUndoRemovesIt) {
  // The graph's points are recorded before the command, so that the undo can be checked against
  // the whole graph and not only the number of voices.
  const Points before = Graph();
  EXPECT_EQ(main_EventToKeypress(GDK_CONTROL_MASK, GDK_b), 0);
  ASSERT_EQ(VoiceCount(), 3);
  SG_Voice *copy = VoiceAt(2);
  EXPECT_STREQ(copy->description, "Voice A");
  EXPECT_EQ(copy->type, 0);
  EXPECT_EQ(ReadPanel().rows.size(), 3u) << "the panel is rebuilt at once";
  EXPECT_EQ(main_EventToKeypress(GDK_CONTROL_MASK, GDK_z), 0);
  EXPECT_EQ(VoiceCount(), 2);
  EXPECT_EQ(Graph(), before);
}

TEST_F(VoicesTest, DuplicateAllVoicesThenOneUndo) {
  const Points before = Graph();
  main_DuplicateAllVoices();
  ASSERT_EQ(VoiceCount(), 4);
  // The copies follow the originals in the same order, so voices 2 and 3 match voices 0 and 1.
  EXPECT_STREQ(VoiceAt(2)->description, "Voice A");
  EXPECT_STREQ(VoiceAt(3)->description, "Noise B");
  EXPECT_EQ(VoiceAt(3)->type, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1) << "the timer rebuilds the panel";
  // The timer's rebuild (phase 2) within four ticks.
  for (int i = 0; i < 4; ++i) main_UpdateGUI();
  EXPECT_EQ(ReadPanel().rows.size(), 4u);
  EXPECT_EQ(BB_VoiceCount, 4) << "and the engine is reloaded";
  // A single undo removes both copies, so the command takes one snapshot for the whole set and not
  // one for each voice.
  EXPECT_EQ(main_EventToKeypress(GDK_CONTROL_MASK, GDK_z), 0);
  EXPECT_EQ(VoiceCount(), 2);
  EXPECT_EQ(Graph(), before);
}

}  // namespace
