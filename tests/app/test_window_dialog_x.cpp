// The number dialog answered for real: while it runs its nested main loop, xdotool focuses it,
// replaces the entry's text by typing and presses Enter through the X server's XTest extension.
#include <glib.h>

#include "WindowFixture.h"

namespace {

using namespace windowtest;

// Starts the keystrokes of a user once the dialog is on the screen.
gboolean typeIntoDialog(gpointer text) {
  const std::string command =
      "xdotool search --sync --onlyvisible --name '^Number please$' windowfocus --sync "
      "key --delay 50 ctrl+a BackSpace type --delay 50 '" +
      std::string(static_cast<const char *>(text)) + "'";
  const std::string full = command + " && xdotool key --delay 50 Return";
  gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>("-c"),
                   const_cast<gchar *>(full.c_str()), nullptr};
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  return FALSE;
}

// When the keystrokes never arrive, the dialog is cancelled instead of waiting for ever, so the
// test fails at once rather than at the test runner's timeout.
gboolean cancelDialog(gpointer) {
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w; w = w->next) {
    const gchar *title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (GTK_IS_DIALOG(w->data) && title && std::string(title) == "Number please")
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_REJECT);
  }
  g_list_free(windows);
  return FALSE;
}

TEST_F(WindowTest, NumberDialogTakesWhatTheUserTypesAndOkWithEnter) {
  gchar *xdotool = g_find_program_in_path("xdotool");
  g_free(xdotool);
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed";
  const struct {
    const char *typed;
    double expected;
  } rows[] = {{"42.5", 42.5}, {"12abc", 12}};
  for (const auto &row : rows) {
    double value = 7;
    g_timeout_add(300, typeIntoDialog, const_cast<char *>(row.typed));
    const guint watchdog = g_timeout_add_seconds(30, cancelDialog, nullptr);
    EXPECT_EQ(main_AskUserForNumberDialog("Number please", "How many?", &value), 1.0);
    g_source_remove(watchdog);
    EXPECT_DOUBLE_EQ(value, row.expected) << row.typed;
  }
}

}  // namespace
