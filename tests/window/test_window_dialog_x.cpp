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
    EXPECT_EQ(main_AskUserForNumberDialog("Number please", "How many?", &value), 1.0);
    EXPECT_DOUBLE_EQ(value, row.expected) << row.typed;
  }
}

}  // namespace
