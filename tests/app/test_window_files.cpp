// The window's schedule-file commands in the real window, with every dialog answered through
// the run hook: open and merge, save after New, save as with the overwrite question and with
// names the disk refuses, revert, files dropped on the window, the schedule information
// dialog, the choosers' filters, and handing the file to a text editor.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DialogAnswers.h"
#include "files/SonaxisFiles.h"

namespace {

using namespace windowtest;

// Counts by walking the linked list, hidden voices included.
int Voices() {
  int n = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) ++n;
  return n;
}

// Binary mode keeps line ends as they are, so the result can be compared with a text byte for
// byte. A missing file gives an empty string.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The program's function returns 0 when the path exists, the reverse of what a bool would suggest.
bool Exists(const std::string &path) { return main_TestPathOrFileExistence(path.c_str()) == 0; }

std::string LabelText(GtkWidget *label) { return gtk_label_get_text(GTK_LABEL(label)); }

// Passes the addresses of the global pointers, because the copy function gives each one a new
// string.
void SetInfo(const char *title, const char *description, const char *author) {
  SG_StringAllocateAndCopy(&main_Info_Title, title);
  SG_StringAllocateAndCopy(&main_Info_Description, description);
  SG_StringAllocateAndCopy(&main_Info_Author, author);
}

// A schedule file of `voices` default voices with the given information.
void WriteSchedule(const std::string &path, int voices, const char *title) {
  // Building the file replaces the graph and the information in memory, so tests prepare their own
  // state after calling this, not before.
  SG_SetupDefaultDataPoints(voices);
  SetInfo(title, "described", "someone");
  // A failed ASSERT returns from this helper only; the test that called it goes on.
  ASSERT_EQ(main_XMLWriteFile(path.c_str()), 0);
}

class FileCommands : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_FALSE(dir_.path().empty());
    main_sonaxis_guiflag = 1;
    // The program folder is a global, so it is saved here and restored in TearDown. Pointing it to
    // the temporary folder puts the untitled file there and starts the choosers there.
    savedProgramDir_ = main_sPathSonaxis;
    main_sPathSonaxis = dir_.path();
  }
  void TearDown() override {
    main_sPathSonaxis = savedProgramDir_;
    main_sonaxis_guiflag = 0;
  }
  TempDir dir_;
  std::string savedProgramDir_;
};

TEST_F(FileCommands, OpenReplacesAndMergeAppendsTheVoicesAndTakesTheFilesInformation) {
  const std::string two = dir_ / "two.sonaxis";
  WriteSchedule(two, 2, "Two voices");
  SG_SetupDefaultDataPoints(3);
  SetInfo("Mine", "my own", "me");
  AnsweredDialogs dialogs;

  Answers().push_back(Choose(two));
  // The argument 1 asks for a merge: the file's 2 voices join the 3 in memory and make 5. The
  // information is not merged but taken from the file.
  main_OpenFile(1);
  EXPECT_EQ(Voices(), 5);
  EXPECT_STREQ(main_Info_Title, "Two voices");
  EXPECT_STREQ(main_Info_Author, "someone");
  EXPECT_STREQ(main_Info_Description, "described");
  EXPECT_EQ(LabelText(main_labelFileTitle), "Title: Two voices");
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, two);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].title, "Open File");
  EXPECT_EQ(Shown()[0].folder, dir_.path());
  EXPECT_EQ(Shown()[0].filters, (std::vector<std::string>{"Sonaxis Files", "All Files"}));

  // Open through the key replaces the voices.
  Answers().push_back(Choose(two));
  // The same file through Ctrl+O ends with 2 voices, not 7, which tells replacing from merging.
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_o);
  EXPECT_EQ(Voices(), 2);
  EXPECT_EQ(LabelText(main_labelFileName), "File: " + two);

  // Cancelling the chooser changes nothing.
  SG_SetupDefaultDataPoints(3);
  Answers().push_back(Respond(GTK_RESPONSE_CANCEL));
  main_OpenFile(0);
  EXPECT_EQ(Voices(), 3);
}

TEST_F(FileCommands, NewAsksForTheInformationAndSaveThenWritesTheUntitledFileWithoutAsking) {
  AnsweredDialogs dialogs;
  // Cancelling the information dialog cancels New.
  const std::vector<PointState> before = Graph();
  Answers().push_back(Respond(GTK_RESPONSE_REJECT));
  main_NewGraph(1);
  EXPECT_EQ(Graph(), before);

  Answers().push_back(Type({"Fresh", "a new one", "me"}, GTK_RESPONSE_ACCEPT));
  main_NewGraph(1);
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown()[1].title, "Edit Schedule Info");
  EXPECT_EQ(Shown()[1].entries, (std::vector<std::string>{"", "", ""}));  // empty for New
  EXPECT_EQ(Voices(), 1);
  const std::string untitled = dir_ / "untitled.sonaxis";
  // The name is set by New itself, in the program folder, which is why saving needs no chooser
  // afterwards.
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, untitled);

  // No answer is queued for this key, and the count of dialogs stays at two.
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_s);
  EXPECT_EQ(Shown().size(), 2u);  // no question
  ASSERT_TRUE(Exists(untitled));
  EXPECT_NE(ReadAll(untitled).find("Fresh"), std::string::npos);
  // Puts three voices in memory first, so the single voice found after reading must come from the
  // file.
  SG_SetupDefaultDataPoints(3);
  ASSERT_EQ(main_XMLReadFile(untitled.c_str(), main_drawing_area, 0), 0);
  EXPECT_EQ(Voices(), 1);
}

TEST_F(FileCommands, SaveAsOntoAnExistingFileAnsweredNoAsksForAnotherName) {
  const std::string old = dir_ / "old.sonaxis";
  std::ofstream(old) << "old content";
  // Gives the program a current file different from the chosen one, to show that a refused
  // overwrite does not change it.
  main_UpdateGUI_FileInfo((dir_ / "current.sonaxis").c_str());
  AnsweredDialogs dialogs;

  Answers().push_back(Choose(old));
  Answers().push_back(Respond(GTK_RESPONSE_NO));
  // Answering No brings the chooser back, so a third answer is needed to leave the loop.
  Answers().push_back(Respond(GTK_RESPONSE_CANCEL));
  main_OnUserSaveAsFile();
  ASSERT_EQ(Shown().size(), 3u);
  EXPECT_EQ(Shown()[0].title, "Save Sonaxis Schedule as...");
  EXPECT_EQ(Shown()[0].filters,
            (std::vector<std::string>{"Sonaxis Files", "Text Files", "All Files"}));
  EXPECT_EQ(Shown()[1].text, "That file exists. Are you sure you want to overwrite it?");
  EXPECT_TRUE(Shown()[2].chooser);
  EXPECT_EQ(ReadAll(old), "old content");
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, dir_ / "current.sonaxis");

  // Yes overwrites and makes it the current file.
  Answers().push_back(Choose(old));
  Answers().push_back(Respond(GTK_RESPONSE_YES));
  main_OnUserSaveAsFile();
  EXPECT_NE(ReadAll(old).find("<voice"), std::string::npos);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, old);
  EXPECT_EQ(LabelText(main_labelFileName), "File: " + old);
}

TEST_F(FileCommands, SaveAsTakesAnyNameAndRefusesAFolderItCannotWriteWithOneMessage) {
  AnsweredDialogs dialogs;
  // A space, letters outside ASCII and shell characters: each name has to reach the disk as typed,
  // and the file has to be readable again.
  for (const char *name :
       {"my schedule.sonaxis", "Grüße – ½ Stunde.sonaxis", "$(touch x);.sonaxis"}) {
    const std::string path = dir_ / name;
    Answers().push_back(Choose(path));
    main_OnUserSaveAsFile();
    EXPECT_TRUE(Exists(path)) << name;
    EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, path);
    EXPECT_EQ(main_XMLReadFile(path.c_str(), main_drawing_area, 0), 0) << name;
  }
  EXPECT_FALSE(Exists(dir_ / "x"));

  const std::string locked = dir_ / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string kept = locked + "/kept.sonaxis";
  std::ofstream(kept) << "kept";
  // The file's own mode stops it from being rewritten in place, the folder's mode stops new files.
  // Both apply to ordinary users only, not to the superuser.
  ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  const std::string before = main_sCurrentSonaxisFilenameAndPath;
  // The three saves above have already shown their choosers, so the dialogs below are counted from
  // here.
  const size_t shown = Shown().size();
  for (const std::string &target : {locked + "/new.sonaxis", kept}) {
    Answers().push_back(Choose(target));
    if (target == kept) Answers().push_back(Respond(GTK_RESPONSE_YES));
    Answers().push_back(Respond(GTK_RESPONSE_OK));
    main_OnUserSaveAsFile();
    const std::string &error = Shown().back().text;
    EXPECT_NE(error.find("was not saved"), std::string::npos) << error;
    EXPECT_NE(error.find(target), std::string::npos) << error;
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
  EXPECT_EQ(Shown().size(), shown + 5);  // chooser and error; chooser, question and error
  EXPECT_FALSE(Exists(locked + "/new.sonaxis"));
  EXPECT_EQ(ReadAll(kept), "kept");
  // A save that failed must not make its target the current file, or the next plain save would go
  // to a place that cannot be written.
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, before);
}

TEST_F(FileCommands, RevertReadsTheFileAgainOrReportsThatItIsGone) {
  const std::string file = dir_ / "revert.sonaxis";
  WriteSchedule(file, 2, "On disk");
  ASSERT_EQ(main_XMLReadFile(file.c_str(), main_drawing_area, 0), 0);
  // Four voices stand for the edits, as the file on the disk has two.
  SG_SetupDefaultDataPoints(4);  // the edits
  main_on_revert_activate();
  EXPECT_EQ(Voices(), 2);

  SG_SetupDefaultDataPoints(4);
  const std::vector<PointState> edited = Graph();
  ASSERT_EQ(std::remove(file.c_str()), 0);
  // The message goes to stderr. Capturing starts just before the call and must be ended by
  // fetching the text.
  testing::internal::CaptureStderr();
  main_on_revert_activate();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("#Error# Can't revert to a file that doesn't exist."), std::string::npos)
      << err;
  // The missing file has to be noticed before the graph is cleared, or the user's edits would be
  // lost.
  EXPECT_EQ(Graph(), edited);
}

// Drops as a file manager delivers them: a text/uri-list of lines ended by CR LF.
TEST_F(FileCommands, DroppedUriListOpensTheFirstExistingFileOnly) {
  // The space becomes %20 in the address, so the handler has to decode it before it looks for the
  // file.
  const std::string a = dir_ / "dropped one.sonaxis";
  const std::string b = dir_ / "b.sonaxis";
  WriteSchedule(a, 2, "A");
  WriteSchedule(b, 3, "B");
  gchar *ua = g_filename_to_uri(a.c_str(), nullptr, nullptr);
  gchar *ub = g_filename_to_uri(b.c_str(), nullptr, nullptr);
  // Copies the addresses so that GLib's strings can be freed at once.
  const std::string uriA = ua, uriB = ub;
  g_free(ua);
  g_free(ub);
  // The info value tells the kinds of drop apart: 1 is the list of addresses, 0 plain text, which
  // is ignored without an error. With two files the first one wins, so b gives 3 voices although a
  // follows it.
  const struct {
    const char *name;
    std::string data;
    guint info;
    int voices;  // afterwards; 1 when nothing was opened
    bool error;
  } rows[] = {
      {"trailing line end", uriA + "\r\n", 1, 2, false},
      {"no line end", uriB, 1, 3, false},
      {"two files", uriB + "\r\n" + uriA + "\r\n", 1, 3, false},
      {"comment first", "# from a file manager\r\n" + uriA + "\r\n", 1, 2, false},
      {"plain text target", uriA + "\r\n", 0, 1, false},
      {"missing file", uriA + ".gone\r\n", 1, 1, true},
      // An existing name that starts the dropped one is not taken for it.
      {"longer than a file", uriA + "x\r\n", 1, 1, true},
      {"not a local file", "http://example.org/a.sonaxis\r\n", 1, 1, true},
      {"empty", "", 1, 1, true},
  };
  for (const auto &row : rows) {
    // One voice is a number neither file has, so an unchanged graph can be told from an opened
    // file.
    SG_SetupDefaultDataPoints(1);
    GtkSelectionData data{};
    // GTK keeps its own copy of the bytes in data, in units of 8 bits. The copy is freed by hand
    // below because the structure lives on the stack.
    gtk_selection_data_set(&data, gdk_atom_intern("text/uri-list", FALSE), 8,
                           reinterpret_cast<const guchar *>(row.data.data()), int(row.data.size()));
    testing::internal::CaptureStderr();
    main_OnDragDataReceived(main_window, nullptr, 10, 10, &data, row.info, 0, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    g_free(data.data);
    EXPECT_EQ(Voices(), row.voices) << row.name;
    EXPECT_EQ(err.find("Drag and Drop failed: no file found") != std::string::npos, row.error)
        << row.name << ": " << err;
  }
}

TEST_F(FileCommands, InfoDialogFillsFromTheScheduleAndChangesItOnlyOnOk) {
  AnsweredDialogs dialogs;
  SetInfo("Old title", "old description", "old author");
  // Cleared beforehand, so that the check at the end shows whether the dialog marked the schedule
  // as changed.
  SG_DataHasChanged = 0;

  Answers().push_back(Type({"x", "y", "z"}, GTK_RESPONSE_REJECT));
  // The argument decides whether the entries start with the present information, 1, or empty, 0.
  // The return value is 1 only for an accepted dialog.
  EXPECT_EQ(main_SetScheduleInfo(1), 0);
  EXPECT_STREQ(main_Info_Title, "Old title");
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].entries,
            (std::vector<std::string>{"Old title", "old description", "old author"}));
  EXPECT_EQ(Shown()[0].text, "Title:");

  // Closing the window by its frame sends this response, and it has to count as cancelling.
  Answers().push_back(Respond(GTK_RESPONSE_DELETE_EVENT));
  EXPECT_EQ(main_SetScheduleInfo(1), 0);

  // The percent sign must come through literally, in the stored title as well as in the label.
  Answers().push_back(Type({"New % title", "new description", "new author"}, GTK_RESPONSE_ACCEPT));
  EXPECT_EQ(main_SetScheduleInfo(0), 1);
  EXPECT_EQ(Shown().back().entries, (std::vector<std::string>{"", "", ""}));
  EXPECT_STREQ(main_Info_Title, "New % title");
  EXPECT_STREQ(main_Info_Description, "new description");
  EXPECT_STREQ(main_Info_Author, "new author");
  EXPECT_EQ(LabelText(main_labelFileTitle), "Title: New % title");
  EXPECT_EQ(LabelText(main_labelFileAuthor), "Author: new author");
  EXPECT_EQ(LabelText(main_labelFileDescription), "Description: new description");
  EXPECT_EQ(SG_DataHasChanged, 0);

  // The menu item fills the dialog.
  Answers().push_back(Respond(GTK_RESPONSE_REJECT));
  main_SetScheduleInfo(1);
  EXPECT_EQ(Shown().back().entries[0], "New % title");
}

// Which files a filter shows.
bool Shows(GtkFileFilter *filter, const char *name) {
  GtkFileFilterInfo info{};
  // Tells GTK which fields are filled in; name patterns need the display name only.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

TEST_F(FileCommands, FilterStringGroupsBecomeNamedFilters) {
  GtkWidget *chooser = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_OPEN);
  // A new widget has a floating reference. Taking it over here makes the unref at the end release
  // the chooser.
  g_object_ref_sink(chooser);
  // The first character is the separator of the string. The second group starts with an empty
  // pattern before the comma, which must neither add a filter nor keep the star behind it from
  // working.
  main_DialogAddFileFilters(chooser, "~A~*.x,~B~,*");
  GSList *filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 2u);
  GtkFileFilter *a = GTK_FILE_FILTER(filters->data);
  GtkFileFilter *b = GTK_FILE_FILTER(filters->next->data);
  EXPECT_STREQ(gtk_file_filter_get_name(a), "A");
  EXPECT_STREQ(gtk_file_filter_get_name(b), "B");
  EXPECT_TRUE(Shows(a, "song.x"));
  EXPECT_FALSE(Shows(a, "song.y"));
  EXPECT_TRUE(Shows(b, "song.y"));
  // Frees the list only; the filters belong to the chooser, so they are used before it is
  // released.
  g_slist_free(filters);
  g_object_unref(chooser);
}

// The widget of this name in the window, its menus included.
GtkWidget *Find(GtkWidget *w, const std::string &name) {
  if (gtk_widget_get_name(w) && name == gtk_widget_get_name(w)) return w;
  // A submenu is attached to its menu item and is not among its container children, so without
  // this step the search would miss the entries inside the menus.
  if (GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
    return Find(gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)), name);
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget *found = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(w));
  // Goes depth first and stops at the first match; a name that is not found gives null.
  for (GList *c = children; c && !found; c = c->next) found = Find(GTK_WIDGET(c->data), name);
  g_list_free(children);
  return found;
}

TEST_F(FileCommands, RestoreDefaultFileWritesTheBuiltInScheduleAndMakesItCurrent) {
  char *cwd = getcwd(nullptr, 0);
  // The working folder and the program folder are now both the temporary one, so a relative name
  // cannot write the file into the place where the tests were started.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const std::string file = dir_ / "schedule.sonaxis";
  std::ofstream(file) << "the user's own";
  GtkWidget *item = Find(main_window, "menuitem_RestoreDefaultFile");
  ASSERT_NE(item, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  // The user's own content is replaced completely, and no answer was queued for a question.
  EXPECT_EQ(ReadAll(file), main_DefaultSchedule);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, file);
  EXPECT_EQ(main_XMLReadFile(file.c_str(), main_drawing_area, 0), 0);
  // Goes back before the temporary folder is removed, so later tests do not run in a folder that
  // is gone. getcwd allocated the path, hence the free.
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
}

// An editor that writes the arguments it was given, one per line, into a file.
std::string FakeEditor(const TempDir &dir) {
  const std::string script = dir / "editor";
  // The script writes to a second name and renames it when done, so a test that waits for the file
  // sees it complete. The stream closes at the end of the statement; a script still open for
  // writing could not be started.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                        << (dir / "args") << ".tmp'\nmv '" << (dir / "args") << ".tmp' '"
                        << (dir / "args") << "'\n";
  chmod(script.c_str(), 0755);
  return script;
}

TEST_F(FileCommands, EditHandsTheFileToTheEditorAsOneArgumentWithoutAShell) {
  // No desktop applications: the editor settings decide.
  const std::string empty = dir_ / "no-desktop";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  // With no application data to be found in these folders, no desktop application can take the
  // file before the editor settings are tried.
  for (const char *v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    g_setenv(v, empty.c_str(), TRUE);
  const std::string editor = FakeEditor(dir_);
  // The quote, the spaces and the command in the name would each be changed or run by a shell.
  const std::string file = dir_ / "it's $(touch pwned) here.sonaxis";
  WriteSchedule(file, 1, "edit me");
  main_UpdateGUI_FileInfo(file.c_str());
  AnsweredDialogs dialogs;

  // The setting holds a command with an option, so it has to be split: --wait arrives as one
  // argument and the whole path as another.
  g_setenv("VISUAL", (editor + " --wait").c_str(), TRUE);
  g_unsetenv("EDITOR");
  main_on_edit_activate();
  const std::string args = dir_ / "args";
  // The editor runs as a process of its own, so its result is awaited for up to 5 s.
  for (int i = 0; i < 500 && !Exists(args); ++i) g_usleep(10000);
  EXPECT_EQ(ReadAll(args), "--wait\n" + file + "\n");
  // A file of this name would mean that the command inside the file name had been run.
  EXPECT_FALSE(Exists(dir_ / "pwned"));
  EXPECT_TRUE(Shown().empty());

  // Nothing can open it: the user is told.
  g_setenv("VISUAL", (dir_ / "no-such-editor").c_str(), TRUE);
  Answers().push_back(Respond(GTK_RESPONSE_OK));
  main_on_edit_activate();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].text.find("No text editor could open " + file), std::string::npos)
      << Shown()[0].text;
  g_unsetenv("VISUAL");
}

}  // namespace
