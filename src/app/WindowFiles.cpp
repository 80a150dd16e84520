// The window's schedule-file commands: open, open and merge, save as, revert, edit in a text
// editor, a file dropped on the window, the schedule information dialog, and the file
// choosers with their filters.
#include <cstring>
#include <memory>
#include <string>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

namespace {

// Gets a schedule's file name from a chooser, from the current schedule or from a drop, and hands
// it to main_XMLReadFile, main_XMLWriteFile or the text editor. Revert, edit and drop first test
// the name with main_TestPathOrFileExistence, where 0 means that the path exists. Saving runs
// through main_SaveScheduleFile, which reports a failure itself, so its callers only look at the
// result. Both choosers get their filters from strings of the form
// ~title~pattern,pattern,~title~pattern, which main_DialogAddFileFilters parses. The information
// dialog is separate: it edits the three main_Info_ strings in place.
const char *const kOpenFilters = "~Sonaxis Files~*.sonaxis,*.txt,~All Files~*";
const char *const kSaveFilters = "~Sonaxis Files~*.sonaxis,~Text Files~*.txt,~All Files~,*";

// Tells the user in one box why the schedule was not saved.
void reportSaveFailure(const char *filename) {
  // The reason comes from main_XMLWriteFile_ErrorText, so this has to run right after the failed
  // write, as main_SaveScheduleFile does.
  gchar *text = g_strdup_printf("The schedule was not saved as %s.\n%s", filename,
                                main_XMLWriteFile_ErrorText());
  main_MessageDialogBox(text, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
  g_free(text);
}

// The first file named by a text/uri-list: its first line that is not a comment (the lines
// end with CR LF, a lone LF is accepted too), as a local file name; empty when it names none.
std::string firstDroppedFile(const std::string &list) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(start, end - start);
    // Skips the whole run of line ends, so CR LF counts as one break and blank lines vanish. When
    // nothing follows, start becomes the list's size and the loop ends.
    start = list.find_first_not_of("\r\n", end);
    if (start == std::string::npos) start = list.size();
    if (line.empty() || line[0] == '#') continue;
    gchar *name = g_filename_from_uri(line.c_str(), nullptr, nullptr);
    // Only the first line that is not a comment counts: if it is no file URI, the result is empty
    // and later lines are not tried.
    if (!name) return std::string();
    std::string out = name;
    g_free(name);
    return out;
  }
  return std::string();
}

}  // namespace

// Adds one filter to the chooser for each ~title~ group, in the order of the string. A string that
// does not begin with '~' adds none, and a null chooser or string is ignored.
void main_DialogAddFileFilters(GtkWidget *chooser, const char *filterString) {
  if (!chooser || !filterString) return;
  const std::string text = filterString;
  MAIN_DBG("Filter string: ", text.c_str());
  size_t i = 0;
  while (i < text.size() && text[i] == '~') {
    MAIN_DBG("Found start of a new title");
    const size_t close = text.find('~', i + 1);
    // For "~Sonaxis Files~*.sonaxis," the closing '~' is at 14, so the title is the 13 characters
    // from 1 and the patterns start at 15. Without a closing '~' the rest of the string is the
    // title and the filter gets no pattern.
    const std::string title =
        text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    MAIN_DBG(" Filter title  :", title.c_str());
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, title.c_str());
    i = close == std::string::npos ? text.size() : close + 1;
    // Patterns, each ended by ','; the string's very last one may end with the string. A group
    // is complete when a ',' is followed by the next group's '~' or by the end.
    while (i < text.size() && text[i] != '~') {
      // Only a ',' ends a pattern here, so the last pattern before another group needs one too: in
      // "*.txt~All Files~*" the next title would be swallowed into the pattern.
      const size_t comma = text.find(',', i);
      if (comma == std::string::npos) {
        const std::string pattern = text.substr(i);
        MAIN_DBG("[last one] Filter pattern:", pattern.c_str());
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        i = text.size();
        break;
      }
      const std::string pattern = text.substr(i, comma - i);
      MAIN_DBG(" Filter pattern:", pattern.c_str());
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      i = comma + 1;
      // Stopping on the '~' leaves i at the next group's start, which is what the outer loop tests
      // for.
      if (i >= text.size() || text[i] == '~') {
        MAIN_DBG("Done collecting patterns for that title");
        break;
      }
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  MAIN_DBG("Done parsing user string");
}

// Returns the chosen name, which the caller must release with g_free, or null when the dialog was
// not accepted.
gchar *main_OpenFileDialog(const char *filters) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      "Open File", main_window ? GTK_WINDOW(main_window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), main_sPathSonaxis.c_str());
  main_DialogAddFileFilters(dialog, filters);
  gchar *name = nullptr;
  // The name has to be fetched while the dialog still exists, hence before gtk_widget_destroy.
  if (main_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  gtk_widget_destroy(dialog);
  return name;
}

// Returns 0 when the user accepted and 1 otherwise, in which case filename keeps its old value. An
// accepted dialog can still give an empty filename, so callers must test for that as well.
int main_AskForSaveAsFilename(std::string &filename) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      "Save Sonaxis Schedule as...", main_window ? GTK_WINDOW(main_window) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE,
      GTK_RESPONSE_ACCEPT, nullptr);
  const std::string &current = main_sCurrentSonaxisFilenameAndPath;
  // gtk_file_chooser_set_filename selects a file in its folder, which suits one that is already
  // there; a new name has to be typed in for the user instead.
  if (!current.empty() && main_TestPathOrFileExistence(current.c_str()) == 0) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), current.c_str());
  } else if (!current.empty()) {
    // A name that does not exist yet (a new schedule): its folder and its base name.
    std::unique_ptr<gchar, main_GFree> dir(g_path_get_dirname(current.c_str()));
    std::unique_ptr<gchar, main_GFree> base(g_path_get_basename(current.c_str()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir.get());
    // The chooser's name entry takes UTF-8, while the path is in the file system's encoding. If
    // the conversion fails, shown is null and the entry is left alone.
    std::unique_ptr<gchar, main_GFree> shown(
        g_filename_to_utf8(base.get(), -1, nullptr, nullptr, nullptr));
    if (shown) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), shown.get());
  }
  main_DialogAddFileFilters(dialog, kSaveFilters);
  int result = 1;
  if (main_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    std::unique_ptr<gchar, main_GFree> name(
        gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    filename = name ? name.get() : "";
    result = 0;
  }
  gtk_widget_destroy(dialog);
  return result;
}

// merge is passed on unchanged to main_XMLReadFile; the revert and drop commands pass 0 there.
void main_OpenFile(int merge) {
  std::unique_ptr<gchar, main_GFree> name(main_OpenFileDialog(kOpenFilters));
  if (!name) {
    MAIN_DBG("Not opening a file.");
    return;
  }
  main_XMLReadFile(name.get(), main_drawing_area, merge);
}

// Returns 0 when the file was written, and 1 after the user has been told why it was not.
int main_SaveScheduleFile(const char *filename) {
  if (main_XMLWriteFile(filename) == 0) return 0;
  reportSaveFailure(filename);
  return 1;
}

// Asks again until the name is new or the user agrees to overwrite; cancelling the chooser ends
// the command at once. Answering no to the question reopens the chooser, not the save.
void main_OnUserSaveAsFile(void) {
  for (;;) {
    if (main_AskForSaveAsFilename(main_sPathTemp) != 0) return;
    // An empty name leaves the loop here without a question about overwriting, and the check after
    // the loop then drops it.
    if (main_sPathTemp.empty() || main_TestPathOrFileExistence(main_sPathTemp.c_str()) != 0) break;
    if (main_MessageDialogBox("That file exists. Are you sure you want to overwrite it?",
                              GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO) == 1)
      break;
  }
  if (main_sPathTemp.empty()) return;
  // The name the schedule goes by changes only once it is saved under the new one.
  const std::string name = main_sPathTemp;
  if (main_SaveScheduleFile(name.c_str()) == 0) main_UpdateGUI_FileInfo(name.c_str());
}

void main_on_revert_activate(void) {
  // Works on a copy, so the pointer handed to main_XMLReadFile stays valid even if the current
  // name is reassigned during the read.
  const std::string name = main_sCurrentSonaxisFilenameAndPath;
  if (name.empty() || main_TestPathOrFileExistence(name.c_str()) != 0) {
    MAIN_ERR("Can't revert to a file that doesn't exist.");
    main_UpdateGUI_Statusbar("Can't revert to a file that doesn't exist.", "");
    return;
  }
  main_XMLReadFile(name.c_str(), main_drawing_area, 0);
}

void main_on_edit_activate(void) {
  const std::string name = main_sCurrentSonaxisFilenameAndPath;
  if (name.empty() || main_TestPathOrFileExistence(name.c_str()) != 0) {
    main_MessageDialogBox("There is no schedule file to edit yet: save the schedule first.",
                          GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    return;
  }
  std::string why;
  // main_OpenInTextEditor returns nonzero on failure and gives its reason in why, which goes into
  // the box.
  if (main_OpenInTextEditor(name.c_str(), why) != 0) {
    gchar *text = g_strdup_printf("No text editor could open %s.\n%s", name.c_str(), why.c_str());
    main_MessageDialogBox(text, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    g_free(text);
  }
}

void main_OnDragDataReceived(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *data,
                             guint info, guint time, gpointer) {
  const guchar *bytes = data ? gtk_selection_data_get_data(data) : nullptr;
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  // The string is built from the pointer and the length, not up to a terminating zero. Missing
  // data or a length of 0 or less gives an empty text, which ends below as "no file found".
  const std::string text = bytes && length > 0
                               ? std::string(reinterpret_cast<const char *>(bytes), size_t(length))
                               : std::string();
  MAIN_DBG("Got some dragged data:");
  MAIN_DBG("info:", info);
  MAIN_DBG("time:", time);
  MAIN_DBG("format:", data ? gtk_selection_data_get_format(data) : 0);
  MAIN_DBG("length:", length);
  MAIN_DBG("data:", text.c_str());
  // Only a drop with info 1 is read as a list of URIs; others are logged and otherwise ignored.
  if (info != 1) return;
  const std::string name = firstDroppedFile(text);
  if (name.empty() || main_TestPathOrFileExistence(name.c_str()) != 0) {
    MAIN_ERR("Drag and Drop failed: no file found");
    main_UpdateGUI_Statusbar("Drag and Drop failed: no file found", "");
    return;
  }
  main_XMLReadFile(name.c_str(), main_drawing_area, 0);
}

// Returns 1 when the user accepted and 0 otherwise. With fill 1 the entries start with the present
// texts; with another value, such as the 0 from main_NewGraph, they start empty. The stored
// strings change only on acceptance.
int main_SetScheduleInfo(int fill) {
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      "Edit Schedule Info", main_window ? GTK_WINDOW(main_window) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  // Ties each entry to the address of its global string pointer, so that one loop can fill the
  // entries and another can store them, replacing the pointer itself if need be.
  struct Field {
    const char *label;
    char **value;
    GtkWidget *entry;
  } fields[] = {{"Title:", &main_Info_Title, nullptr},
                {"Description", &main_Info_Description, nullptr},
                {"Author:", &main_Info_Author, nullptr}};
  for (Field &f : fields) {
    gtk_box_pack_start(GTK_BOX(content), gtk_label_new(f.label), FALSE, FALSE, 2);
    f.entry = gtk_entry_new();
    if (fill == 1 && *f.value) gtk_entry_set_text(GTK_ENTRY(f.entry), *f.value);
    // Together with the default response set below, this makes Enter in an entry act as OK.
    gtk_entry_set_activates_default(GTK_ENTRY(f.entry), TRUE);
    gtk_box_pack_start(GTK_BOX(content), f.entry, FALSE, FALSE, 2);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_widget_show_all(dialog);
  const bool accepted = main_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  // gtk_entry_get_text returns storage owned by the entry, so the texts are copied before the
  // dialog is destroyed.
  if (accepted) {
    for (Field &f : fields)
      SG_StringAllocateAndCopy(f.value, gtk_entry_get_text(GTK_ENTRY(f.entry)));
  }
  gtk_widget_destroy(dialog);
  if (!accepted) return 0;
  main_UpdateGUI_FileInfo(main_sCurrentSonaxisFilenameAndPath.c_str());
  return 1;
}
