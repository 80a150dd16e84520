// The window's set-up: finding and loading the UI description, connecting its handlers from
// the handler table, finding the named widgets, the icon, the window services the lower
// modules call, window mode's start and the quit command.
#include <gdk/gdkkeysyms.h>
#include <glade/glade.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

GtkWidget *main_window = nullptr;
GtkWidget *main_ProgressBar = nullptr;
GtkWidget *main_drawing_area = nullptr;
GtkWidget *main_Statusbar = nullptr;
GtkWidget *main_buttonPlayPause = nullptr;
GtkWidget *main_togglebuttonViewFreq = nullptr;
GtkWidget *main_togglebuttonViewBeat = nullptr;
GtkWidget *main_togglebuttonViewVol = nullptr;
GtkWidget *main_togglebuttonViewBal = nullptr;
GtkWidget *main_vboxVoices = nullptr;
GtkWidget *main_labelFileName = nullptr;
GtkWidget *main_labelFileAuthor = nullptr;
GtkWidget *main_labelFileDescription = nullptr;
GtkWidget *main_labelFileTitle = nullptr;
GtkWidget *main_labelStatus = nullptr;
GtkWidget *main_labelTotalRuntime = nullptr;
GtkWidget *main_labelCurrentRuntime = nullptr;
GtkWidget *main_entryLoops = nullptr;
GtkWidget *main_hscaleVolume = nullptr;
GtkWidget *main_hscaleBalance = nullptr;
GtkWidget *main_checkbuttonSwapStereo = nullptr;

namespace {

const char *const kInstalledGlade = "/usr/local/share/sonaxis2/sonaxis2.glade";
const char *const kGladeName = "sonaxis2.glade";

// The pixmap directories, most recently added first.
std::vector<std::string> pixmapDirectories;

// The widgets looked up after loading, in this order, and where each goes.
struct NamedWidget {
  const char *name;
  GtkWidget **global;
};
const NamedWidget kNamedWidgets[] = {
    {"window_main", &main_window},
    {"progressbar_main", &main_ProgressBar},
    {"drawingarea_graph", &main_drawing_area},
    {"statusbar_main", &main_Statusbar},
    {"buttonPlay", &main_buttonPlayPause},
    {"radiobuttonGraphView_BaseFreq", &main_togglebuttonViewFreq},
    {"radiobuttonGraphView_BeatFreq", &main_togglebuttonViewBeat},
    {"radiobuttonGraphView_Volume", &main_togglebuttonViewVol},
    {"radiobuttonGraphView_Balance", &main_togglebuttonViewBal},
    {"vboxVoices", &main_vboxVoices},
    {"labelFileName", &main_labelFileName},
    {"labelFileAuthor", &main_labelFileAuthor},
    {"labelFileDescription", &main_labelFileDescription},
    {"labelFileTitle", &main_labelFileTitle},
    {"labelStatus", &main_labelStatus},
    {"labelTotalRuntime", &main_labelTotalRuntime},
    {"labelCurrentRuntime", &main_labelCurrentRuntime},
    {"entryLoops", &main_entryLoops},
    {"hscaleVolume", &main_hscaleVolume},
    {"hscaleBalance", &main_hscaleBalance},
    {"checkbuttonSwapStereo", &main_checkbuttonSwapStereo},
};

// Controls that show no text of their own get a name that screen readers (and front-door
// tests) read.
const struct {
  const char *id, *name;
} kAccessibleNames[] = {
    {"drawingarea_graph", "Schedule graph"},
    {"progressbar_main", "Schedule progress"},
    {"vscale_Y", "Move or scale values"},
    {"hscale_X", "Move or stretch in time"},
    {"entryLoops", "Loops"},
    {"hscaleVolume", "Volume"},
    {"hscaleBalance", "Balance"},
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The window's answers to what the lower modules ask.
class WindowServices final : public main_WindowServices {
 public:
  int MessageDialogBox(const char *message, int type, int buttons) override {
    return main_MessageDialogBox(message, type, buttons);
  }
  void UpdateGUI_Statusbar(const char *a, const char *b) override {
    main_UpdateGUI_Statusbar(a, b);
  }
  void UpdateGUI_FileInfo(const char *filename) override { main_UpdateGUI_FileInfo(filename); }
  void ShowProjectedRuntime(const char *text) override {
    if (main_labelTotalRuntime) gtk_label_set_text(GTK_LABEL(main_labelTotalRuntime), text);
  }
  void UpdateGUI_entryLoops() override { main_UpdateGUI_entryLoops(); }
  void UpdateGUI_UserDataInfo() override { main_UpdateGUI_UserDataInfo(); }
  void UpdateGUI_Voices() override { main_UpdateGUI_Voices(main_vboxVoices); }
  void OnButton_Stop() override { main_OnButton_Stop(); }
};
WindowServices windowServices;

// A UI description may name libglade plug-in modules, which libglade loads as shared
// libraries; a file found in the working directory could thus run foreign code. This
// program's window needs none, so a description that asks for one is refused.
bool safeDescription(const gchar *text) { return std::strstr(text, "<requires") == nullptr; }

// Connects every handler the description names through the handler table; a name the
// table lacks is reported and left unconnected.
void connectFromTable(const gchar *handlerName, GObject *object, const gchar *signalName,
                      const gchar *, GObject *connectObject, gboolean after, gpointer) {
  for (const main_HandlerRow &row : main_HandlerTable()) {
    if (std::strcmp(row.name, handlerName) != 0) continue;
    const GConnectFlags flags = after ? G_CONNECT_AFTER : static_cast<GConnectFlags>(0);
    if (connectObject)
      g_signal_connect_object(object, signalName, row.function, connectObject, flags);
    else
      g_signal_connect_data(object, signalName, row.function, nullptr, nullptr, flags);
    return;
  }
  MAIN_ERR("No handler of this name:", handlerName);
}

// Once the window is being destroyed nothing may reach its widgets: the lower modules get
// the inert services again and the widget globals are cleared. This runs after the
// description's own destroy handler, which quits.
void forgetWindow(GtkObject *, gpointer) {
  main_SetWindowServices(nullptr);
  for (const NamedWidget &w : kNamedWidgets) *w.global = nullptr;
  if (main_pixmap_Graph) {
    g_object_unref(main_pixmap_Graph);
    main_pixmap_Graph = nullptr;
  }
}

gboolean updateTimer(gpointer) { return main_UpdateGUI(); }

}  // namespace

// ---- Support module -----------------------------------------------------------------------

void add_pixmap_directory(const char *dir) {
  if (dir) pixmapDirectories.insert(pixmapDirectories.begin(), dir);
}

gchar *locate_pixmap_file(const char *name) {
  for (const std::string &dir : pixmapDirectories) {
    gchar *path = g_build_filename(dir.c_str(), name, nullptr);
    if (g_file_test(path, G_FILE_TEST_EXISTS)) return path;
    g_free(path);
  }
  return nullptr;
}

GtkWidget *create_pixmap(GtkWidget *, const char *name) {
  gchar *path = (name && name[0]) ? locate_pixmap_file(name) : nullptr;
  if (!path) {
    g_warning(g_dgettext("sonaxis2", "Couldn't find pixmap file: %s"), name ? name : "");
    return gtk_image_new();
  }
  GtkWidget *image = gtk_image_new_from_file(path);
  g_free(path);
  return image;
}

GdkPixbuf *create_pixbuf(const char *name) {
  if (!name || !name[0]) return nullptr;
  gchar *path = locate_pixmap_file(name);
  if (!path) {
    g_warning(g_dgettext("sonaxis2", "Couldn't find pixmap file: %s"), name);
    return nullptr;
  }
  GError *error = nullptr;
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(path, &error);
  if (!pixbuf) {
    std::fprintf(stderr, "Failed to load pixbuf file: %s: %s\n", path, error->message);
    g_error_free(error);
  }
  g_free(path);
  return pixbuf;
}

GtkWidget *lookup_widget(GtkWidget *widget, const char *name) {
  GtkWidget *top = widget;
  for (GtkWidget *parent = nullptr; top; top = parent) {
    if (GTK_IS_MENU(top))
      parent = gtk_menu_get_attach_widget(GTK_MENU(top));
    else
      parent = top->parent;
    if (!parent)
      parent = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(top), "GladeParentKey"));
    if (!parent) break;
  }
  GtkWidget *found =
      top ? static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(top), name)) : nullptr;
  if (!found) g_warning("Widget not found: %s", name);
  return found;
}

void glade_set_atk_action_description(AtkAction *action, const char *name,
                                      const char *description) {
  const gint n = atk_action_get_n_actions(action);
  for (gint i = 0; i < n; ++i) {
    const gchar *actionName = atk_action_get_name(action, i);
    if (actionName && std::strcmp(actionName, name) == 0)
      atk_action_set_description(action, i, description);
  }
}

// ---- Set-up -------------------------------------------------------------------------------

std::vector<std::string> main_GladeFileCandidates() {
  std::vector<std::string> out = {kInstalledGlade, kGladeName};
  for (const std::string &dir : main_DataDirectories()) out.push_back(dir + "/" + kGladeName);
  return out;
}

int main_InitGlade(void) {
  if (SG_DebugFlag) MAIN_DBG("Looking for glade file:", kInstalledGlade);
  std::unique_ptr<GladeXML, GObjectUnref> xml;
  bool first = true;
  for (const std::string &path : main_GladeFileCandidates()) {
    if (!first) MAIN_DBG("File sonaxis2.glade not there, trying", path.c_str());
    first = false;
    gchar *text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) continue;
    if (safeDescription(text))
      xml.reset(glade_xml_new_from_buffer(text, int(length), nullptr, nullptr));
    else
      MAIN_ERR("UI description asks for a plug-in library, not loaded:", path.c_str());
    g_free(text);
    if (xml) break;
  }
  if (!xml) {
    MAIN_ERR("Couldn't find glade file");
    return -1;
  }
  MAIN_DBG("Found glade file");

  glade_xml_signal_autoconnect_full(xml.get(), connectFromTable, nullptr);

  for (const NamedWidget &w : kNamedWidgets) {
    *w.global = glade_xml_get_widget(xml.get(), w.name);
    if (w.global == &main_window && !main_window) MAIN_DBG("Didn't fine main_window in glade file");
    if (w.global == &main_ProgressBar && !main_ProgressBar)
      MAIN_DBG("Didn't fine progressbar_main in glade file");
    if (w.global == &main_drawing_area && main_drawing_area) {
      gtk_widget_set_size_request(main_drawing_area, 800, 128);
      gtk_widget_show(main_drawing_area);
    }
  }
  main_BuildPresetsMenu(glade_xml_get_widget(xml.get(), "menubar_main"));
  for (const auto &row : kAccessibleNames) {
    if (GtkWidget *widget = glade_xml_get_widget(xml.get(), row.id))
      atk_object_set_name(gtk_widget_get_accessible(widget), row.name);
  }
  if (main_window)
    g_signal_connect_after(main_window, "destroy", G_CALLBACK(forgetWindow), nullptr);
  main_SetWindowServices(&windowServices);
  return 0;
}

void main_SetIcon(void) {
  // From memory: a file written to a shared directory under a fixed name could be replaced
  // by another user's link, and the program would write through it.
  std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(
      gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), main_SonaxisIcon, main_SonaxisIconSize, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return;
  if (GdkPixbuf *icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
    GList *icons = g_list_append(nullptr, icon);
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
  }
}

void main_quit(void) {
  // The timer goes first, so no tick can reach a widget after the window is gone.
  if (GUIUpdateHandle != 0) g_source_remove(GUIUpdateHandle);
  GUIUpdateHandle = 0;
  SG_Cleanup();
  if (gtk_main_level() > 0) gtk_main_quit();
}

int main_EventToKeypress(unsigned state, unsigned keyval) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.state = state;
  event.keyval = keyval;
  return main_key_press_event(main_drawing_area, &event);
}

void main_RunWindowMode(void) {
  main_sonaxis_guiflag = 1;
  if (main_togglebuttonViewBeat) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_togglebuttonViewBeat), TRUE);
  }
  main_SetGraphType(main_togglebuttonViewBeat);
  main_playAudio_SoundInit();
  main_OnButton_Stop();
  main_UpdateGUI_FileInfo(main_sCurrentSonaxisFilenameAndPath.c_str());
  main_UpdateGUI_entryLoops();
  main_UpdateGUI_ProjectedRuntime();
  main_UpdateGUI_Voices(main_vboxVoices);
  GUIUpdateHandle = g_timeout_add(main_UpdateGUI_PeriodMs, updateTimer, nullptr);
  main_configure_event(main_window);
  if (main_window) {
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar *>("text/plain"), 0, 0},
        {const_cast<gchar *>("text/uri-list"), 0, 1},
    };
    gtk_drag_dest_set(main_window, GTK_DEST_DEFAULT_ALL, targets, 2,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(main_window, "drag_data_received", G_CALLBACK(main_OnDragDataReceived),
                     nullptr);
  }
  // Keys work at once, before the pointer has visited the graph.
  if (main_drawing_area) gtk_widget_grab_focus(main_drawing_area);
  gdk_threads_enter();
  gtk_main();
}
