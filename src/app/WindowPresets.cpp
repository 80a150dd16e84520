// The Presets menu: the ready schedules of the shelf, opened as a file is opened, but never
// becoming the window's current file.
#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "files/SonaxisFiles.h"

namespace {

void onPresetActivated(GtkMenuItem *, gpointer path) {
  main_OpenPresetFile(static_cast<const char *>(path));
}

}  // namespace

int main_OpenPresetFile(const char *path) {
  const int result = main_XMLReadFile(path, main_drawing_area, 0);
  // Save would otherwise write the user's edits over the installed preset (or fail on a shelf
  // the user may not write); without a current file Save asks for a name instead.
  if (result == 0) main_UpdateGUI_FileInfo("");
  return result;
}

void main_BuildPresetsMenu(GtkWidget *menubar) {
  if (!menubar || !GTK_IS_MENU_SHELL(menubar)) return;
  const std::vector<main_Preset> presets = main_PresetList();
  if (presets.empty()) return;
  GtkWidget *menu = gtk_menu_new();
  for (const main_Preset &p : presets) {
    // A plain label: a title's underscores are shown, not taken as mnemonics.
    GtkWidget *item = gtk_menu_item_new_with_label(p.title.c_str());
    g_signal_connect_data(item, "activate", G_CALLBACK(onPresetActivated), g_strdup(p.path.c_str()),
                          reinterpret_cast<GClosureNotify>(reinterpret_cast<void (*)()>(g_free)),
                          GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  // No mnemonic: every letter of the word already opens another menu or presses a control
  // (Alt+P is Play, Alt+S Select, Alt+E Edit, ...), and a second owner would take it.
  GtkWidget *top = gtk_menu_item_new_with_label("Presets");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_widget_show(top);
  // Before Help, which stays last.
  GList *children = gtk_container_get_children(GTK_CONTAINER(menubar));
  const gint count = gint(g_list_length(children));
  g_list_free(children);
  gtk_menu_shell_insert(GTK_MENU_SHELL(menubar), top, count > 0 ? count - 1 : 0);
}
