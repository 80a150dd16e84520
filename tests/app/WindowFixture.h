// Test support for the main window: the real window built once per test program from the
// real UI description under the X server, a small known graph drawn in it, and summaries of
// the graph for before/after comparisons.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "DialogScript.h"
#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

namespace windowtest {

// Runs the toolkit until nothing is pending.
inline void Flush() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Builds the window once, from the UI description of the source tree (found as
// "sonaxis2.glade" in the working directory), and waits until the graph area has its size.
inline bool EnsureWindow() {
  static int state = 0;  // 0 not tried, 1 built, -1 failed
  if (state != 0) return state == 1;
  state = -1;
  int argc = 1;
  char name[] = "test";
  char *args[] = {name, nullptr};
  char **argv = args;
  if (!gtk_init_check(&argc, &argv)) return false;
  char *cwd = getcwd(nullptr, 0);
  if (chdir(SONAXIS_SOURCE_DIR "/data") != 0) return false;
  const int built = main_InitGlade();
  if (cwd && chdir(cwd) != 0) return false;
  free(cwd);
  if (built != 0 || !main_window) return false;
  main_SetIcon();
  for (int i = 0; i < 200 && (main_drawing_area->allocation.width < 100 || !main_pixmap_Graph);
       ++i) {
    Flush();
    g_usleep(5000);
  }
  state = main_pixmap_Graph ? 1 : -1;
  return state == 1;
}

// One data point as the comparisons see it.
struct PointState {
  int voice;
  double x, y, duration, beat, base, left, right;
  int selected;
  bool operator==(const PointState &o) const {
    return voice == o.voice && x == o.x && y == o.y && duration == o.duration && beat == o.beat &&
           base == o.base && left == o.left && right == o.right && selected == o.selected;
  }
};

inline std::vector<PointState> Graph() {
  std::vector<PointState> out;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice)
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint)
      out.push_back({v->ID, p->x, p->y, p->duration, p->beatfreq, p->basefreq, p->volume_left,
                     p->volume_right, p->state});
  return out;
}

inline int Selected(const std::vector<PointState> &g) {
  int n = 0;
  for (const PointState &p : g) n += p.selected;
  return n;
}

inline double VoiceLength(const std::vector<PointState> &g, int voice) {
  double t = 0;
  for (const PointState &p : g)
    if (p.voice == voice) t += p.duration;
  return t;
}

inline std::ostream &operator<<(std::ostream &os, const PointState &p) {
  return os << "{v" << p.voice << " x" << p.x << " y" << p.y << " d" << p.duration << " beat"
            << p.beat << (p.selected ? " sel}" : "}");
}

// Two voices: voice 0 with four points (the middle two selected), voice 1 with two points.
// Beat frequencies 4, 3, 2, 8 and 2, 3 Hz (the highest unselected, so that moving the
// selection keeps the scale); each point 10 s, every voice 40 s. Drawn in the
// beat view and loaded into the engine; no undo snapshot, the sliders and keys at rest.
inline void KnownGraph() {
  SG_Cleanup();
  SG_Init(main_pixmap_Graph);
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  SG_Voice *a = SG_AddNewVoiceToEnd(nullptr, 0);
  SG_FirstVoice = a;
  SG_DataPoint *p = nullptr;
  const double beats[] = {4, 3, 2, 8};
  for (int i = 0; i < 4; ++i)
    p = SG_AddNewDataPointToEnd(p, a, 10, beats[i], 0.5, 0.5, 200, i == 1 || i == 2);
  SG_Voice *b = SG_AddNewVoiceToEnd(SG_FirstVoice, 1);
  p = SG_AddNewDataPointToEnd(nullptr, b, 20, 2, 0.3, 0.3, 100, 0);
  SG_AddNewDataPointToEnd(p, b, 20, 3, 0.3, 0.3, 100, 0);
  SG_SelectVoice(a);
  SG_CleanupBackupData(&SG_UndoRedo);
  SG_CleanupBackupData(&SG_CopyPaste);
  SG_ConvertDataToXY(main_drawing_area);
  SG_DrawGraph(main_drawing_area);
  main_LoadBinauralBeatSoundEngine();
  SG_DataHasChanged = 0;
  SG_GraphHasChanged = 0;
  main_KeyDown = 0;
  main_hscale_X_mousebuttondown = main_vscale_Y_mousebuttondown = 0;
  main_hscale_X = main_vscale_Y = 0;
  main_hscale_X_scaleflag = main_vscale_Y_scaleflag = 0;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EnsureWindow()) GTEST_FAIL() << "the window could not be built (no X server?)";
    KnownGraph();
  }
};

// A window test whose dialogs the dialog script answers (DialogScript.h): the script starts
// empty, and a dialog it did not expect fails the test.
class ScriptedWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    dialogscript::Reset();
    dialogscript::ExpectedParent() = main_window;
    savedRun_ = main_DialogRunFunc;
    main_DialogRunFunc = dialogscript::Run;
  }
  void TearDown() override {
    if (savedRun_) main_DialogRunFunc = savedRun_;
    EXPECT_EQ(dialogscript::Unexpected(), 0) << "a dialog opened that the test did not expect";
  }

 private:
  gint (*savedRun_)(GtkDialog *) = nullptr;
};

// Runs a menu item's handler from the handler table, as choosing the item does; a name the
// table lacks fails the test.
inline void ActivateMenuItem(const char *handler) {
  for (const main_HandlerRow &row : main_HandlerTable()) {
    if (std::string(row.name) != handler) continue;
    reinterpret_cast<void (*)(GtkMenuItem *, gpointer)>(row.function)(nullptr, nullptr);
    return;
  }
  ADD_FAILURE() << "no handler " << handler;
}

// A user typing into a dialog through the X server's XTest extension (xdotool): once the
// dialog titled `title` is on the screen, its entry is cleared, `text` typed and Enter pressed.
// When the keystrokes never arrive (a stolen focus), a watchdog cancels the dialog after 30 s,
// so the test fails at once instead of at the test runner's timeout. Construct it right before
// the call that runs the dialog; it must outlive that call.
class TypedAnswer {
 public:
  TypedAnswer(std::string title, std::string text)
      : title_(std::move(title)), text_(std::move(text)) {
    typing_ = g_timeout_add(300, startTyping, this);
    watchdog_ = g_timeout_add_seconds(30, cancelDialog, this);
  }
  ~TypedAnswer() {
    g_source_remove(watchdog_);
    if (typing_) g_source_remove(typing_);
  }
  TypedAnswer(const TypedAnswer &) = delete;
  TypedAnswer &operator=(const TypedAnswer &) = delete;

  // Whether xdotool can be run at all (tests skip without it).
  static bool Available() {
    gchar *path = g_find_program_in_path("xdotool");
    g_free(path);
    return path != nullptr;
  }

 private:
  static gboolean startTyping(gpointer data) {
    auto *self = static_cast<TypedAnswer *>(data);
    self->typing_ = 0;
    // The title and text are test literals without quotes.
    const std::string command =
        "xdotool search --sync --onlyvisible --name '^" + self->title_ +
        "$' windowfocus --sync key --delay 50 ctrl+a BackSpace type --delay 50 '" + self->text_ +
        "' && xdotool key --delay 50 Return";
    gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>("-c"),
                     const_cast<gchar *>(command.c_str()), nullptr};
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    return FALSE;
  }

  static gboolean cancelDialog(gpointer data) {
    const std::string &title = static_cast<TypedAnswer *>(data)->title_;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next) {
      const gchar *shown = gtk_window_get_title(GTK_WINDOW(w->data));
      if (GTK_IS_DIALOG(w->data) && shown && title == shown)
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_REJECT);
    }
    g_list_free(windows);
    return TRUE;  // removed by the destructor
  }

  std::string title_, text_;
  guint typing_ = 0, watchdog_ = 0;
};

}  // namespace windowtest
