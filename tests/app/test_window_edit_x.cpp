// An edit command answered for real: the Time Scale menu command's number dialog gets its
// answer typed through the X server's XTest extension (xdotool), as a user would type it.
#include <glib.h>

#include <cstring>

#include "WindowFixture.h"

namespace {

using namespace windowtest;

const char *const kTitle = "Time Scale";

gboolean typeIntoDialog(gpointer) {
  const std::string command = std::string("xdotool search --sync --onlyvisible --name '^") +
                              kTitle +
                              "$' windowfocus --sync key --delay 50 ctrl+a BackSpace type "
                              "--delay 50 '2' && xdotool key --delay 50 Return";
  gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>("-c"),
                   const_cast<gchar *>(command.c_str()), nullptr};
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  return FALSE;
}

// When the keystrokes never arrive, the dialog is cancelled instead of waiting for ever.
gboolean cancelDialog(gpointer) {
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w; w = w->next) {
    const gchar *title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (GTK_IS_DIALOG(w->data) && title && std::strcmp(title, kTitle) == 0)
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_REJECT);
  }
  g_list_free(windows);
  return FALSE;
}

TEST_F(WindowTest, TimeScaleFromTheMenuTakesTheNumberTheUserTypes) {
  gchar *xdotool = g_find_program_in_path("xdotool");
  g_free(xdotool);
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed";
  GCallback handler = nullptr;
  for (const main_HandlerRow &row : main_HandlerTable())
    if (std::strcmp(row.name, "on_menuitem_ScaleTime_activate") == 0) handler = row.function;
  ASSERT_NE(handler, nullptr);
  g_timeout_add(300, typeIntoDialog, nullptr);
  const guint watchdog = g_timeout_add_seconds(30, cancelDialog, nullptr);
  reinterpret_cast<void (*)(GtkMenuItem *, gpointer)>(handler)(nullptr, nullptr);
  g_source_remove(watchdog);
  // Points 1 and 2 of voice 0 are selected: their 10 s become 20 s.
  const std::vector<PointState> g = Graph();
  EXPECT_DOUBLE_EQ(g[1].duration, 20);
  EXPECT_DOUBLE_EQ(g[2].duration, 20);
  EXPECT_DOUBLE_EQ(g[0].duration, 10);
  EXPECT_GT(SG_UndoRedo.TotalDataPointCount, 0);
}

}  // namespace
