// About, Help and Preferences in the real window: one About box at a time that any button
// closes, its link opening the project's page, the usage text in the message box, and the
// number dialog of Preferences that will not take pi.
#include <cstring>

#include "DialogScript.h"
#include "WindowFixture.h"

namespace {

using namespace windowtest;
namespace ds = dialogscript;

// Finds the boxes by their GTK type among all toplevel windows, so a second box shows up even if
// the program keeps no pointer to it. The list belongs to the caller and is freed here; the
// widgets in it are not.
std::vector<GtkWidget *> AboutBoxes() {
  std::vector<GtkWidget *> out;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w; w = w->next) {
    if (GTK_IS_ABOUT_DIALOG(w->data)) out.push_back(GTK_WIDGET(w->data));
  }
  g_list_free(windows);
  return out;
}

// Kept outside the fixture because the hook is a plain function pointer and cannot carry a test
// object. SetUp empties it, since it outlives each test.
std::vector<std::string> opened;
int RecordUri(const char *uri) {
  opened.push_back(uri);
  return 1;
}

class AboutTest : public ScriptedWindowTest {
 protected:
  void SetUp() override {
    ScriptedWindowTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so this one has to
    // stop by itself. savedUri_ is then still null and TearDown leaves the hook as it was.
    if (HasFatalFailure()) return;
    savedUri_ = main_OpenUriFunc;
    main_OpenUriFunc = RecordUri;
    opened.clear();
  }
  void TearDown() override {
    // AboutBoxes returns its own vector, so destroying a window here does not disturb the loop,
    // although GTK's list of toplevels changes with it.
    for (GtkWidget *box : AboutBoxes()) gtk_widget_destroy(box);
    if (savedUri_) main_OpenUriFunc = savedUri_;
    ScriptedWindowTest::TearDown();
  }
  int (*savedUri_)(const char *) = nullptr;
};

TEST_F(AboutTest, AboutTwiceRaisesTheSameBoxAndAnyButtonClosesIt) {
  ActivateMenuItem("on_menuitem_about_activate");
  Flush();
  std::vector<GtkWidget *> boxes = AboutBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  GtkWidget *box = boxes[0];
  GtkAboutDialog *about = GTK_ABOUT_DIALOG(box);
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Sonaxis2");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), "0.1.20080229b9");
  const std::string comments = gtk_about_dialog_get_comments(about);
  // rfind with position 0 can match at the very start or not at all, which makes this a test for a
  // prefix; the rest of the text may change freely.
  EXPECT_EQ(comments.rfind("A programmable audio generator intended as an aural aid to "
                           "meditation and relaxation, implementing the binaural beat principle",
                           0),
            0u)
      << comments;
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(main_window));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(box))) << "the main window stays usable";
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(box));

  // This time the box is asked for directly and not through the menu handler; both ways have to
  // end at the same widget.
  main_AboutDialogBox();
  Flush();
  boxes = AboutBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "no second About box";
  EXPECT_EQ(boxes[0], box);

  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  Flush();
  EXPECT_TRUE(AboutBoxes().empty()) << "a button closes the box";
  main_AboutDialogBox();
  Flush();
  boxes = AboutBoxes();
  // Only the count is compared, not the pointer: the new box may be allocated at the address of
  // the destroyed one.
  ASSERT_EQ(boxes.size(), 1u) << "the next About builds a new box";
}

TEST_F(AboutTest, TheLinkOpensTheProjectsPageWhateverItSays) {
  main_AboutDialogBox();
  GtkWidget *box = AboutBoxes().at(0);
  const std::string website = gtk_about_dialog_get_website(GTK_ABOUT_DIALOG(box));
  EXPECT_EQ(website.rfind("https://", 0), 0u) << website;
  gboolean handled = FALSE;
  // The signal returns a gboolean, which GObject stores through the last argument. The address
  // passed is deliberately not the project's.
  g_signal_emit_by_name(box, "activate-link", "http://elsewhere.invalid/", &handled);
  EXPECT_TRUE(handled);
  main_activate_url(GTK_ABOUT_DIALOG(box), "mailto:someone@elsewhere.invalid", nullptr);
  // Two calls, two entries, both the website of the box: neither the http address nor the mailto
  // one reached the hook.
  EXPECT_EQ(opened, (std::vector<std::string>{website, website}));
}

TEST_F(AboutTest, HelpShowsTheUsageTextAsAnInformationWithOneOk) {
  // The answer has to be queued before the command starts, because the handler returns only after
  // its dialog has been answered.
  ds::Expect({GTK_RESPONSE_OK, {}});
  ActivateMenuItem("on_menuitem_help_activate");
  ASSERT_EQ(ds::Shown().size(), 1u);
  bool found = false;
  for (const std::string &label : ds::Shown()[0].labels) found = found || label == main_SonaxisHelp;
  EXPECT_TRUE(found) << "the usage text, exactly";
}

TEST_F(AboutTest, PreferencesRefusesPiAndAsksAgainWithTheSecondTitle) {
  // The result is the number times 10000 with the rest cut off: 2.71828 gives 27182.8 and so
  // 27182, and 3 gives 30000. Once pi was entered, cancelling does not end the questions: the
  // third case sees the second title twice, with 3.14159 still in the entry, until 3 is accepted.
  const struct {
    const char *name;
    std::vector<ds::Answer> answers;
    int result;
    std::vector<std::string> titles, shown;
  } cases[] = {
      {"cancelled at once",
       {{GTK_RESPONSE_REJECT, {}}},
       27182,
       {"Preferences should be reducible to one number"},
       {"2.71828"}},
      {"accepted 3",
       {{GTK_RESPONSE_ACCEPT, {"3"}}},
       30000,
       {"Preferences should be reducible to one number"},
       {"2.71828"}},
      {"pi, pi cancelled, then 3",
       {{GTK_RESPONSE_ACCEPT, {"3.14159"}},
        {GTK_RESPONSE_REJECT, {}},
        {GTK_RESPONSE_ACCEPT, {"3"}}},
       30000,
       {"Preferences should be reducible to one number", "Your Pi is no good around here",
        "Your Pi is no good around here"},
       {"2.71828", "3.14159", "3.14159"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ds::Reset();
    for (const ds::Answer &a : c.answers) ds::Expect(a);
    EXPECT_EQ(main_Preferences(), c.result);
    ASSERT_EQ(ds::Shown().size(), c.titles.size());
    for (size_t i = 0; i < c.titles.size(); ++i) {
      EXPECT_EQ(ds::Shown()[i].title, c.titles[i]) << i;
      EXPECT_EQ(ds::Shown()[i].labels.at(0), "Preferences?") << i;
      EXPECT_EQ(ds::Shown()[i].entries.at(0), c.shown[i]) << i;
    }
  }
  // A number too large for the result gives the nearest one instead of overflowing.
  ds::Reset();
  // 1e300 times 10000 is still a finite double but far beyond an int, so the result has to be
  // limited before it is converted.
  ds::Expect({GTK_RESPONSE_ACCEPT, {"1e300"}});
  EXPECT_EQ(main_Preferences(), 2147483647);
}

}  // namespace
