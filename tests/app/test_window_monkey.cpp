// Every command in any state: thousands of random steps on the real window, each one of its
// handlers reached the way the user reaches it (a menu item activated, a key, a press, drag and
// release on the graph, a slider held and moved, a button, the loop entry, a toggle, a file
// dropped, a timer tick), every dialog answered at random (OK with wild numbers and texts, or
// Cancel), on schedules with one voice, hidden voices, an audio-file voice and no selection,
// while the schedule plays. After every step the graph must still be a schedule the engine
// loads: every voice keeps a point, no duration is negative, x never decreases along a voice.
//
// SONAXIS_MONKEY_SEED picks another seed, SONAXIS_MONKEY_STEPS another length; a failure names
// the seed and the step.
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "DialogAnswers.h"
#include "audio/SonaxisAudio.h"
#include "files/SonaxisFiles.h"
#include "net/RadozedOru.h"

namespace {

using namespace windowtest;

std::mt19937 rng;

int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

const char *const kWildTexts[] = {"0",    "-1",    "-5.5",      "1e308", "nan", "inf",
                                  "abc",  "12abc", "3.5",       "100",   "",    "1e-9",
                                  "-1e9", "65536", "127.0.0.1", "0.5",   "2",   "999999999999"};

struct Places {
  std::string schedule, audio, fresh, missing, dir;
};
Places places;

// A random answer to whatever dialog runs.
gint MonkeyAnswer(GtkDialog *dialog) {
  if (GTK_IS_FILE_CHOOSER(dialog)) {
    if (Chance(0.4)) return GTK_RESPONSE_CANCEL;
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    if (GtkWidget *extra = gtk_file_chooser_get_extra_widget(chooser)) {
      GList *children = gtk_container_get_children(GTK_CONTAINER(extra));
      for (GList *c = children; c; c = c->next)
        if (GTK_IS_COMBO_BOX(c->data))
          gtk_combo_box_set_active(GTK_COMBO_BOX(c->data), Pick(4) - 1);
      g_list_free(children);
    }
    const std::string *choices[] = {&places.schedule, &places.audio, &places.fresh, &places.missing,
                                    &places.dir};
    // Often not settled yet: the command then gets no name, which it must survive too.
    PickFile(chooser, *choices[Pick(5)], Pick(20));
    return GTK_RESPONSE_ACCEPT;
  }
  for (GtkWidget *entry : Entries(dialog))
    gtk_entry_set_text(GTK_ENTRY(entry), kWildTexts[Pick(int(G_N_ELEMENTS(kWildTexts)))]);
  const gint responses[] = {GTK_RESPONSE_OK,          GTK_RESPONSE_ACCEPT, GTK_RESPONSE_YES,
                            GTK_RESPONSE_CANCEL,      GTK_RESPONSE_REJECT, GTK_RESPONSE_NO,
                            GTK_RESPONSE_DELETE_EVENT};
  return responses[Pick(int(G_N_ELEMENTS(responses)))];
}

// The graph module's properties dialog: random values, or Cancel.
int MonkeyProperties(GtkWidget *, SG_DataPoint *p) {
  if (Chance(0.3)) return 0;
  const double wild[] = {0, -1, 1e9, NAN, INFINITY, 0.5, 7, -1e-9, 1e308};
  const auto w = [&] { return wild[Pick(int(G_N_ELEMENTS(wild)))]; };
  p->duration = w();
  p->beatfreq = w();
  p->basefreq = w();
  p->volume_left = w();
  p->volume_right = w();
  return 1;
}

// The widgets the steps act on, found by their names in the UI description.
struct Controls {
  std::vector<GtkWidget *> menuItems, buttons, toggles, sliders;
  GtkWidget *quit = nullptr, *hscaleX = nullptr, *vscaleY = nullptr;
};

void Collect(GtkWidget *w, Controls &c) {
  const char *name = gtk_widget_get_name(w);
  const std::string id = name ? name : "";
  if (GTK_IS_MENU_ITEM(w)) {
    if (GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
      Collect(sub, c);
    } else if (id == "menuitem_quit") {
      c.quit = w;
    } else if (!GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      c.menuItems.push_back(w);
    }
    return;
  }
  if (id == "hscale_X") c.hscaleX = w;
  if (id == "vscale_Y") c.vscaleY = w;
  if (GTK_IS_RANGE(w)) c.sliders.push_back(w);
  if (GTK_IS_TOGGLE_BUTTON(w))
    c.toggles.push_back(w);
  else if (GTK_IS_BUTTON(w))
    c.buttons.push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList *l = children; l; l = l->next) Collect(GTK_WIDGET(l->data), c);
    g_list_free(children);
  }
}

// The four kinds of schedule the run switches between.
void Schedule(int kind) {
  KnownGraph();
  switch (kind) {
    case 0:  // one voice
      SG_SetupDefaultDataPoints(1);
      break;
    case 1:  // hidden voices
      for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) v->hide = 1;
      break;
    case 2: {  // an audio-file voice
      SG_Voice *v = SG_FirstVoice->NextVoice;
      v->type = 2;
      SG_StringAllocateAndCopy(&v->description, places.audio.c_str());
      break;
    }
    default:  // nothing selected
      SG_DeselectDataPoints();
      break;
  }
  SG_ConvertDataToXY(main_drawing_area);
  main_LoadBinauralBeatSoundEngine();
}

// Empty when the graph is a schedule, else what is wrong.
std::string GraphFault() {
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!v->FirstDataPoint) return "voice " + std::to_string(v->ID) + " has no point";
    double x = -INFINITY;
    int i = 0;
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint, ++i) {
      if (!(p->duration >= 0)) return "negative duration in voice " + std::to_string(v->ID);
      if (p->x < x)
        return "x decreases at point " + std::to_string(i) + " of voice " + std::to_string(v->ID);
      x = p->x;
    }
  }
  return std::string();
}

GdkEventButton Button(GdkEventType type, double x, double y, guint button, guint state) {
  GdkEventButton e{};
  e.type = type;
  e.window = main_drawing_area->window;
  e.send_event = TRUE;
  e.x = x;
  e.y = y;
  e.button = button;
  e.state = state;
  return e;
}

gboolean Emit(GtkWidget *widget, const char *signal, GdkEvent *event) {
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, signal, event, &handled);
  return handled;
}

// A press somewhere on the graph (or just outside it), a drag of a few motions, a release.
void PointerStep() {
  const GtkAllocation &a = main_drawing_area->allocation;
  const auto rx = [&] { return std::uniform_real_distribution<double>(-10, a.width + 10)(rng); };
  const auto ry = [&] { return std::uniform_real_distribution<double>(-10, a.height + 10)(rng); };
  const guint buttons[] = {1, 1, 1, 2, 3};
  const guint states[] = {0, 0, GDK_SHIFT_MASK, GDK_CONTROL_MASK};
  const guint button = buttons[Pick(5)], state = states[Pick(4)];
  // Mostly on a point, so that points are grabbed and dragged.
  double x = rx(), y = ry();
  if (Chance(0.6) && SG_FirstVoice) {
    int n = 0;
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice)
      for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) ++n;
    int k = n ? Pick(n) : 0;
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice)
      for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint)
        if (k-- == 0) {
          x = p->x;
          y = p->y;
        }
  }
  GdkEventButton press =
      Button(Chance(0.1) ? GDK_2BUTTON_PRESS : GDK_BUTTON_PRESS, x, y, button, state);
  Emit(main_drawing_area, "button-press-event", reinterpret_cast<GdkEvent *>(&press));
  for (int i = Pick(6); i > 0; --i) {
    GdkEventMotion m{};
    m.type = GDK_MOTION_NOTIFY;
    m.window = main_drawing_area->window;
    m.send_event = TRUE;
    m.x = x = x + std::uniform_real_distribution<double>(-80, 80)(rng);
    m.y = y = y + std::uniform_real_distribution<double>(-40, 40)(rng);
    m.state = state | (button == 1 ? GDK_BUTTON1_MASK : 0);
    Emit(main_drawing_area, "motion-notify-event", reinterpret_cast<GdkEvent *>(&m));
  }
  GdkEventButton release = Button(GDK_BUTTON_RELEASE, x, y, button, state);
  Emit(main_drawing_area, "button-release-event", reinterpret_cast<GdkEvent *>(&release));
}

const guint kKeys[] = {GDK_a,    GDK_A,    GDK_b,     GDK_c,     GDK_d, GDK_e,      GDK_E,
                       GDK_g,    GDK_i,    GDK_I,     GDK_j,     GDK_k, GDK_l,      GDK_m,
                       GDK_n,    GDK_p,    GDK_r,     GDK_t,     GDK_u, GDK_U,      GDK_v,
                       GDK_V,    GDK_w,    GDK_x,     GDK_y,     GDK_z, GDK_Delete, GDK_Up,
                       GDK_Down, GDK_Left, GDK_Right, GDK_space, GDK_1, GDK_Escape};

// Keys that would end the run or take it out of the window's hands: Ctrl+q ends it (last),
// Ctrl+o and Ctrl+s are reached through their menu items.
bool Allowed(guint state, guint key) { return !(state & GDK_CONTROL_MASK) || key != GDK_q; }

class Monkey : public WindowTest {};

TEST_F(Monkey, EveryCommandInAnyStateKeepsTheScheduleWhole) {
  const char *seedText = std::getenv("SONAXIS_MONKEY_SEED");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261221u;
  const char *stepsText = std::getenv("SONAXIS_MONKEY_STEPS");
  const int steps = stepsText ? std::atoi(stepsText) : 2000;
  rng.seed(seed);
  SCOPED_TRACE("SONAXIS_MONKEY_SEED=" + std::to_string(seed));

  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  places = {dir / "monkey.sonaxis", dir / "loop.wav", dir / "fresh name", dir / "missing.sonaxis",
            dir.path()};
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(places.audio.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> frames(2 * 4410);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = short((i * 37) % 20000 - 10000);
    sf_writef_short(f, frames.data(), 4410);
    sf_close(f);
  }
  // Nothing outside the test: no desktop editor, files only in the scratch folder.
  for (const char *v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    g_setenv(v, dir.path().c_str(), TRUE);
  g_setenv("VISUAL", "true", TRUE);
  // Restoring the default file writes into the working directory.
  char *savedCwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string savedProgramDir = main_sPathSonaxis;
  main_sPathSonaxis = dir.path();
  main_AudioWriteFile_name = dir / "monkey export";
  main_sonaxis_guiflag = 1;
  Schedule(3);
  ASSERT_EQ(main_XMLWriteFile(places.schedule.c_str()), 0);
  main_UpdateGUI_FileInfo(places.schedule.c_str());

  Controls c;
  Collect(main_window, c);
  ASSERT_GT(c.menuItems.size(), 50u);
  ASSERT_NE(c.quit, nullptr);
  ASSERT_NE(c.hscaleX, nullptr);
  ASSERT_NE(c.vscaleY, nullptr);

  gint (*savedRun)(GtkDialog *) = main_DialogRunFunc;
  int (*savedProperties)(GtkWidget *, SG_DataPoint *) = SG_DataPointPropertiesDialogFunc;
  main_DialogRunFunc = MonkeyAnswer;
  SG_DataPointPropertiesDialogFunc = MonkeyProperties;
  if (std::getenv("SONAXIS_TEST_SINK")) main_OnButton_Play(main_buttonPlayPause);

  for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
    if (step % 500 == 0) Schedule(Pick(4));
    std::string what;
    switch (Pick(10)) {
      case 0:
      case 1:
      case 2: {
        GtkWidget *item = c.menuItems[size_t(Pick(int(c.menuItems.size())))];
        what = std::string("menu ") + gtk_widget_get_name(item);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        break;
      }
      case 3:
      case 4: {
        const guint states[] = {0, GDK_CONTROL_MASK, GDK_SHIFT_MASK};
        const guint state = states[Pick(3)], key = kKeys[Pick(int(G_N_ELEMENTS(kKeys)))];
        what = "key " + std::to_string(state) + "+" + std::to_string(key);
        if (Allowed(state, key)) main_EventToKeypress(state, key);
        break;
      }
      case 5:
      case 6:
        what = "pointer";
        PointerStep();
        break;
      case 7: {
        GtkWidget *slider = Chance(0.5) ? c.hscaleX : c.vscaleY;
        what = "slider";
        GdkEventButton e = Button(GDK_BUTTON_PRESS, 0, 0, 1, 0);
        e.window = nullptr;
        Emit(slider, "button-press-event", reinterpret_cast<GdkEvent *>(&e));
        GtkAdjustment *adj = gtk_range_get_adjustment(GTK_RANGE(slider));
        gtk_range_set_value(GTK_RANGE(slider),
                            std::uniform_real_distribution<double>(adj->lower, adj->upper)(rng));
        for (int i = Pick(4); i > 0; --i) main_UpdateGUI();
        e.type = GDK_BUTTON_RELEASE;
        Emit(slider, "button-release-event", reinterpret_cast<GdkEvent *>(&e));
        break;
      }
      case 8: {
        what = "control";
        const int kind = Pick(4);
        if (kind == 0 && !c.buttons.empty()) {
          gtk_button_clicked(GTK_BUTTON(c.buttons[size_t(Pick(int(c.buttons.size())))]));
        } else if (kind == 1 && !c.toggles.empty()) {
          GtkToggleButton *t = GTK_TOGGLE_BUTTON(c.toggles[size_t(Pick(int(c.toggles.size())))]);
          gtk_toggle_button_set_active(t, !gtk_toggle_button_get_active(t));
        } else if (kind == 2) {
          gtk_entry_set_text(GTK_ENTRY(main_entryLoops),
                             kWildTexts[Pick(int(G_N_ELEMENTS(kWildTexts)))]);
          gtk_widget_activate(main_entryLoops);
        } else {
          gchar *uri = g_filename_to_uri(
              Chance(0.5) ? places.schedule.c_str() : places.missing.c_str(), nullptr, nullptr);
          const std::string list = std::string(uri) + "\r\n";
          g_free(uri);
          GtkSelectionData data{};
          gtk_selection_data_set(&data, gdk_atom_intern("text/uri-list", FALSE), 8,
                                 reinterpret_cast<const guchar *>(list.data()), int(list.size()));
          main_OnDragDataReceived(main_window, nullptr, 1, 1, &data, guint(Pick(2)), 0, nullptr);
          g_free(data.data);
        }
        break;
      }
      default:
        what = "tick";
        for (int i = Pick(5) + 1; i > 0; --i) main_UpdateGUI();
        Flush();
        break;
    }
    main_LoadBinauralBeatSoundEngine();
    const std::string fault = GraphFault();
    ASSERT_TRUE(fault.empty()) << "step " << step << " (" << what << "): " << fault
                               << " [SONAXIS_MONKEY_SEED=" << seed << "]";
  }

  // The run ends as the user ends it.
  BB_WriteStopFlag.store(1);
  while (main_AudioWriteFile_thread.load()) g_usleep(10000);
  if (SN_My.State.load() != SN_STATE_STOPPED) SN_stop();
  gtk_menu_item_activate(GTK_MENU_ITEM(c.quit));
  EXPECT_EQ(GUIUpdateHandle, 0u);
  EXPECT_EQ(SG_FirstVoice, nullptr);
  main_DialogRunFunc = savedRun;
  SG_DataPointPropertiesDialogFunc = savedProperties;
  main_sPathSonaxis = savedProgramDir;
  main_sonaxis_guiflag = 0;
  main_OnButton_Stop();
  EXPECT_EQ(chdir(savedCwd), 0);
  free(savedCwd);
}

}  // namespace
