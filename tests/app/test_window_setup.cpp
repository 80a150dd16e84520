// The window as built from the real UI description: the handler table against the file, the
// named widgets, the icon from memory, the places the UI description is looked for, the
// window services, the two generic dialogs (answered through the replaceable run hook) and
// quitting.
#include <fstream>
#include <set>
#include <sstream>

#include "WindowFixture.h"
#include "audio/SonaxisAudio.h"
#include "files/SonaxisFiles.h"

namespace {

using namespace windowtest;

// Scans the UI description as plain text, not as XML, and returns the distinct handler names. A
// handler used by several widgets appears once in the set. If the file cannot be opened the text
// is empty and so is the result, which the caller notices because every table name is then
// reported as unused.
std::set<std::string> HandlersInUiFile() {
  std::ifstream in(SONAXIS_SOURCE_DIR "/data/sonaxis2.glade");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::set<std::string> out;
  const std::string key = "handler=\"";
  for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + 1)) {
    const size_t start = at + key.size();
    // The name runs from just after the key to the next quote. The key is nine characters, so for
    // a match at 100 the name starts at 109, and a closing quote at 115 gives a length of 6.
    out.insert(s.substr(start, s.find('"', start) - start));
  }
  return out;
}

// The insert reports false for a name already in the set, so a duplicate row is named in the
// failure. With no duplicates, the final size is also the number of rows; adding or removing a
// handler means changing the 92 here.
TEST(HandlerTable, NamesAll92HandlersOnceEachWithAFunction) {
  std::set<std::string> names;
  for (const main_HandlerRow &row : main_HandlerTable()) {
    EXPECT_NE(row.function, nullptr) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << "named twice: " << row.name;
  }
  EXPECT_EQ(names.size(), 92u);
}

// Compares the two sets in both directions, so a handler added to the UI file needs a table row
// and a row dropped from use must leave the table. The checks are EXPECTs, so one run lists all
// the mismatches.
TEST(HandlerTable, EveryHandlerOfTheUiFileResolvesAndTheFileUsesThemAll) {
  std::set<std::string> table;
  for (const main_HandlerRow &row : main_HandlerTable()) table.insert(row.name);
  const std::set<std::string> file = HandlersInUiFile();
  for (const std::string &name : file) EXPECT_TRUE(table.count(name)) << "unresolved: " << name;
  for (const std::string &name : table) EXPECT_TRUE(file.count(name)) << "unused: " << name;
}

TEST_F(WindowTest, All21NamedWidgetsAreFoundWithTheirKinds) {
  struct Row {
    GtkWidget *widget;
    GType type;
    const char *name;
  };
  const Row rows[] = {
      {main_window, GTK_TYPE_WINDOW, "window_main"},
      {main_ProgressBar, GTK_TYPE_PROGRESS_BAR, "progressbar_main"},
      {main_drawing_area, GTK_TYPE_DRAWING_AREA, "drawingarea_graph"},
      {main_Statusbar, GTK_TYPE_STATUSBAR, "statusbar_main"},
      {main_buttonPlayPause, GTK_TYPE_BUTTON, "buttonPlay"},
      {main_togglebuttonViewFreq, GTK_TYPE_RADIO_BUTTON, "radiobuttonGraphView_BaseFreq"},
      {main_togglebuttonViewBeat, GTK_TYPE_RADIO_BUTTON, "radiobuttonGraphView_BeatFreq"},
      {main_togglebuttonViewVol, GTK_TYPE_RADIO_BUTTON, "radiobuttonGraphView_Volume"},
      {main_togglebuttonViewBal, GTK_TYPE_RADIO_BUTTON, "radiobuttonGraphView_Balance"},
      {main_vboxVoices, GTK_TYPE_VBOX, "vboxVoices"},
      {main_labelFileName, GTK_TYPE_LABEL, "labelFileName"},
      {main_labelFileAuthor, GTK_TYPE_LABEL, "labelFileAuthor"},
      {main_labelFileDescription, GTK_TYPE_LABEL, "labelFileDescription"},
      {main_labelFileTitle, GTK_TYPE_LABEL, "labelFileTitle"},
      {main_labelStatus, GTK_TYPE_LABEL, "labelStatus"},
      {main_labelTotalRuntime, GTK_TYPE_LABEL, "labelTotalRuntime"},
      {main_labelCurrentRuntime, GTK_TYPE_LABEL, "labelCurrentRuntime"},
      {main_entryLoops, GTK_TYPE_ENTRY, "entryLoops"},
      {main_hscaleVolume, GTK_TYPE_HSCALE, "hscaleVolume"},
      {main_hscaleBalance, GTK_TYPE_HSCALE, "hscaleBalance"},
      {main_checkbuttonSwapStereo, GTK_TYPE_CHECK_BUTTON, "checkbuttonSwapStereo"},
  };
  for (const Row &row : rows) {
    // Stops the test at a missing widget, since the lines below read its type and name through the
    // pointer.
    ASSERT_NE(row.widget, nullptr) << row.name;
    // The type check also accepts derived types, so a row states the least a widget must be, not
    // its exact class.
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(row.widget, row.type)) << row.name;
    EXPECT_STREQ(gtk_widget_get_name(row.widget), row.name);
  }
  // The four views are one group; the graph area takes the keyboard and is at least 800x128.
  EXPECT_EQ(g_slist_length(gtk_radio_button_get_group(GTK_RADIO_BUTTON(main_togglebuttonViewBal))),
            4u);
  EXPECT_TRUE(GTK_WIDGET_CAN_FOCUS(main_drawing_area));
  GtkRequisition size;
  gtk_widget_size_request(main_drawing_area, &size);
  EXPECT_GE(size.width, 800);
  EXPECT_GE(size.height, 128);
  // The size request is what the area asks for; the allocation is what the built window gave it.
  // Both must reach 800.
  EXPECT_GE(main_drawing_area->allocation.width, 800);
}

TEST_F(WindowTest, TheDefaultIconIsTheEmbedded48PixelImage) {
  GList *icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  GdkPixbuf *icon = GDK_PIXBUF(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 48);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 48);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  // GTK hands out a copy of the list without adding references to the images, so the list is freed
  // and the icon is not unreferenced.
  g_list_free(icons);
  // The bytes are the PNG file shipped for the desktop entry.
  std::ifstream in(SONAXIS_SOURCE_DIR "/data/sonaxis2.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The sizes must match before the next line runs, because it reads as many bytes from the
  // embedded array as the file has.
  ASSERT_EQ(png.size(), main_SonaxisIconSize);
  EXPECT_EQ(png, std::string(reinterpret_cast<const char *>(main_SonaxisIcon), png.size()));
}

// The first two places are checked by index because their order matters: an installed description
// wins over one in the working directory. The directory of the running executable may come
// anywhere in the list.
TEST(GladeFile, LookedForInTheInstalledPlacesTheWorkingDirectoryAndBesideTheProgram) {
  const std::vector<std::string> places = main_GladeFileCandidates();
  ASSERT_GE(places.size(), 4u);
  EXPECT_EQ(places[0], "/usr/local/share/sonaxis2/sonaxis2.glade");
  EXPECT_EQ(places[1], "sonaxis2.glade");
  char *exe = g_file_read_link("/proc/self/exe", nullptr);
  char *dir = g_path_get_dirname(exe);
  // The link names the running test program, so the directory expected here is that of the test
  // binary.
  EXPECT_NE(std::find(places.begin(), places.end(), std::string(dir) + "/sonaxis2.glade"),
            places.end());
  g_free(dir);
  g_free(exe);
}

TEST_F(WindowTest, TheWindowServesTheLowerModules) {
  // The loader's projected run time and loop count, the sound system's status line and the
  // file labels all reach the window through the services it installed.
  main_SetLoops(2);
  // The fixture's schedule lasts 40 seconds, so two loops give 80 seconds, shown as 1min 20sec.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(main_entryLoops)), "2");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelTotalRuntime)),
               "Projected Runtime: 1min 20sec (0min 40sec x 2)");
  main_Window().UpdateGUI_Statusbar("Init Audio System: Success", "");
  // A second message must replace the first on display, with its two parts joined by a space.
  main_Window().UpdateGUI_Statusbar("second", "message");
  GtkStatusbar *bar = GTK_STATUSBAR(main_Statusbar);
  GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_statusbar_get_message_area(bar)));
  GtkWidget *label = GTK_WIDGET(children->data);
  // Frees the list cells alone; the label still belongs to the status bar and can be read
  // afterwards.
  g_list_free(children);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "second message");
  SG_StringAllocateAndCopy(&main_Info_Title, "T");
  SG_StringAllocateAndCopy(&main_Info_Author, "A");
  // The percent sign shows that file texts reach the label as text and not as a format string. The
  // three fields are set before the update because the labels are filled from them.
  SG_StringAllocateAndCopy(&main_Info_Description, "100% D");
  main_Window().UpdateGUI_FileInfo("/x/y.sonaxis");
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, "/x/y.sonaxis");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelFileName)), "File: /x/y.sonaxis");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelFileTitle)), "Title: T");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelFileAuthor)), "Author: A");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelFileDescription)), "Description: 100% D");
  main_SetLoops(1);
}

// ---- The two generic dialogs, answered through the run hook -------------------------------

struct DialogAnswer {
  gint response;
  const char *typed;  // text put into the dialog's entry first, or null
};
// The run hook is a bare function pointer without user data, so the answer goes in and the
// observations come out through these globals. A test sets the answer before it opens a dialog;
// what was shown is overwritten by the next dialog.
DialogAnswer answer;
std::string shownText;
std::string shownEntry;
std::string shownTitle;
bool transientForMain = false;

// Records what the dialog shows, then answers as a user would.
gint AnswerDialog(GtkDialog *dialog) {
  transientForMain = gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(main_window);
  shownTitle =
      gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
  // Cleared because the values of the previous dialog are still there. An empty text also lets the
  // label search below fill it in.
  shownText.clear();
  shownEntry.clear();
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    gchar *text = nullptr;
    // The property getter returns a copy of the string, which is freed once it has been stored.
    g_object_get(dialog, "text", &text, nullptr);
    shownText = text ? text : "";
    g_free(text);
  }
  // Looks at the direct children of the dialog's box, so a label or entry nested in another
  // container is not seen.
  GList *children = gtk_container_get_children(GTK_CONTAINER(dialog->vbox));
  for (GList *c = children; c; c = c->next) {
    if (GTK_IS_LABEL(c->data) && shownText.empty())
      shownText = gtk_label_get_text(GTK_LABEL(c->data));
    if (GTK_IS_ENTRY(c->data)) {
      // Recorded before the typed text goes in, so it holds the value the dialog offered. With a
      // null typed text the entry is left alone, as when a user accepts the offer unchanged.
      shownEntry = gtk_entry_get_text(GTK_ENTRY(c->data));
      if (answer.typed) gtk_entry_set_text(GTK_ENTRY(c->data), answer.typed);
    }
  }
  g_list_free(children);
  return answer.response;
}

class DialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    main_DialogRunFunc = AnswerDialog;
  }
  void TearDown() override { main_DialogRunFunc = saved_; }
  // Initialised when the fixture object is constructed, which comes before SetUp, so it holds the
  // hook that was in place before AnswerDialog replaced it.
  gint (*saved_)(GtkDialog *) = main_DialogRunFunc;
};

TEST_F(DialogTest, MessageBoxIsOneOnlyForOkYesApplyAccept) {
  const struct {
    gint response;
    int expected;
  } rows[] = {{GTK_RESPONSE_OK, 1},     {GTK_RESPONSE_YES, 1},         {GTK_RESPONSE_APPLY, 1},
              {GTK_RESPONSE_ACCEPT, 1}, {GTK_RESPONSE_NO, 0},          {GTK_RESPONSE_CANCEL, 0},
              {GTK_RESPONSE_CLOSE, 0},  {GTK_RESPONSE_DELETE_EVENT, 0}};
  for (const auto &row : rows) {
    answer = {row.response, nullptr};
    EXPECT_EQ(main_MessageDialogBox("question", 2, 4), row.expected) << row.response;
  }
  // Judges the last dialog of the loop, as each one overwrites the flag.
  EXPECT_TRUE(transientForMain);
}

TEST_F(DialogTest, MessageBoxShowsAPercentSignLiterally) {
  answer = {GTK_RESPONSE_OK, nullptr};
  main_MessageDialogBox("100% %s %d done", 0, 1);
  EXPECT_EQ(shownText, "100% %s %d done");
}

// In each row, result is the return value and expected is the number left in the variable.
// Accepted text without a leading number still counts as an answer: "abc" returns 1 and turns 7
// into 0. "1e999" overflows to infinity and is refused, so 7 stays.
TEST_F(DialogTest, NumberDialogReadsTheLeadingNumberAndKeepsTheValueOnCancelOrNonFinite) {
  const struct {
    gint response;
    const char *typed;
    double start, result, expected;
  } rows[] = {
      {GTK_RESPONSE_ACCEPT, "2.5", 1, 1.0, 2.5},
      {GTK_RESPONSE_ACCEPT, "abc", 7, 1.0, 0},
      {GTK_RESPONSE_ACCEPT, "12abc", 7, 1.0, 12},
      {GTK_RESPONSE_REJECT, "99", 7, 0.0, 7},
      {GTK_RESPONSE_DELETE_EVENT, "99", 7, 0.0, 7},
      // Numbers no schedule can hold are not an answer.
      {GTK_RESPONSE_ACCEPT, "nan", 7, 0.0, 7},
      {GTK_RESPONSE_ACCEPT, "-inf", 7, 0.0, 7},
      {GTK_RESPONSE_ACCEPT, "1e999", 7, 0.0, 7},
      // Shown rounded to six significant digits and, accepted unchanged, comes back rounded.
      {GTK_RESPONSE_ACCEPT, nullptr, 3.14159265, 1.0, 3.14159},
  };
  for (const auto &row : rows) {
    answer = {row.response, row.typed};
    double value = row.start;
    EXPECT_EQ(main_AskUserForNumberDialog("Title", "Prompt?", &value), row.result) << row.typed;
    EXPECT_DOUBLE_EQ(value, row.expected) << (row.typed ? row.typed : "(unchanged)");
  }
  // These values come from the last row, whose start of 3.14159265 was offered as 3.14159; keep
  // that row last.
  EXPECT_EQ(shownEntry, "3.14159");
  EXPECT_EQ(shownText, "Prompt?");
  EXPECT_EQ(shownTitle, "Title");
  EXPECT_TRUE(transientForMain);
}

// Reading a file that is not a schedule asks, in window mode, whether it is an old text
// schedule; after a load the file labels show it and the transport is stopped.
TEST_F(DialogTest, ReadingAnOldTextScheduleAsksFirstAndRefreshesTheWindow) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/sonaxis-legacy.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/old.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // reader opens it.
  std::ofstream(file) << "200,210,10,\n300,304,20,\n";
  main_sonaxis_guiflag = 1;
  // The snapshot serves both answers: No must return -1 and leave the graph equal to it, Yes must
  // return 0 and change it.
  const std::vector<PointState> before = Graph();
  answer = {GTK_RESPONSE_NO, nullptr};
  EXPECT_EQ(main_XMLReadFile(file.c_str(), main_drawing_area, 0), -1);
  EXPECT_EQ(shownText, "Is this a Sonaxis 1 file?");
  EXPECT_EQ(Graph(), before);
  answer = {GTK_RESPONSE_YES, nullptr};
  // Sets another status first, so the "Stopped" found below has to come from the load.
  main_UpdateGUI_Status("Playing");
  EXPECT_EQ(main_XMLReadFile(file.c_str(), main_drawing_area, 0), 0);
  EXPECT_NE(Graph(), before);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(main_labelFileName))), "File: " + file);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(main_labelStatus)), "Status: Stopped");
  main_sonaxis_guiflag = 0;
  playAudio_SoundCleanup();  // the stop opened the sound output
  // The file goes first because rmdir removes a directory only when it is empty.
  std::remove(file.c_str());
  rmdir(dir);
}

TEST_F(DialogTest, TheHelpMenuShowsTheUsageText) {
  answer = {GTK_RESPONSE_OK, nullptr};
  ActivateMenuItem("on_menuitem_help_activate");
  EXPECT_EQ(shownText, main_SonaxisHelp);
}

// Last in this program: quitting takes the graph and the timer away.
TEST_F(WindowTest, ZZQuitRemovesTheTimerAndFreesTheGraph) {
  // The callback returns TRUE, which keeps a GLib timer installed, so it can be gone afterwards
  // only because quitting removed it.
  GUIUpdateHandle = g_timeout_add(
      main_UpdateGUI_PeriodMs, [](gpointer) -> gboolean { return TRUE; }, nullptr);
  // Quitting resets the handle to 0, so the id is kept to look the timer up later.
  const guint timer = GUIUpdateHandle;
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_q);
  EXPECT_EQ(GUIUpdateHandle, 0u);
  // A zero handle alone would not prove the removal; the default main context must no longer know
  // the source either.
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, timer), nullptr);
  EXPECT_EQ(SG_FirstVoice, nullptr);
}

}  // namespace
