// The commands that show rather than change: the About box (one at a time, not modal), the
// opening of the project's web page, and Preferences, a number dialog that changes nothing.
#include <cmath>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"

namespace {

const char *const kWebsite = "https://sonaxis2.example.org/";

// The one About box while it is open.
GtkWidget *aboutDialog = nullptr;

int showUri(const char *uri) {
  GError *error = nullptr;
  if (gtk_show_uri(nullptr, uri, GDK_CURRENT_TIME, &error)) return 1;
  MAIN_ERR("Could not open the web page:", error ? error->message : uri);
  if (error) g_error_free(error);
  return 0;
}

gboolean onActivateLink(GtkAboutDialog *about, gchar *link, gpointer data) {
  main_activate_url(about, link, data);
  return TRUE;  // handled: GTK opens nothing of its own
}

void onAboutResponse(GtkDialog *dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void onAboutDestroyed(GtkWidget *dialog, gpointer) {
  if (aboutDialog == dialog) aboutDialog = nullptr;
}

void present(GtkWidget *dialog) {
  if (main_window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(main_window));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

int (*main_OpenUriFunc)(const char *uri) = showUri;

void main_AboutDialogBox(void) {
  if (aboutDialog) {
    present(aboutDialog);
    return;
  }
  static const gchar *const people[] = {"The Sonaxis2 developers", nullptr};
  aboutDialog = gtk_about_dialog_new();
  GtkAboutDialog *about = GTK_ABOUT_DIALOG(aboutDialog);
  gtk_about_dialog_set_program_name(about, g_dgettext("sonaxis2", "Sonaxis2"));
  gtk_about_dialog_set_version(about, main_SonaxisVersion);
  gtk_about_dialog_set_copyright(about, "Copyright \xc2\xa9 the Sonaxis2 developers");
  gtk_about_dialog_set_comments(
      about, g_dgettext("sonaxis2",
                        "A programmable audio generator intended as an aural aid to meditation "
                        "and relaxation, implementing the binaural beat principle as described "
                        "by Gerald Oster in \"Auditory Beats in the Brain\" (Scientific "
                        "American, October 1973)."));
  gtk_about_dialog_set_website(about, kWebsite);
  gtk_about_dialog_set_authors(about, const_cast<const gchar **>(people));
  gtk_about_dialog_set_documenters(about, const_cast<const gchar **>(people));
  gtk_about_dialog_set_translator_credits(about, g_dgettext("sonaxis2", "translator-credits"));
  gtk_about_dialog_set_logo(about, nullptr);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(aboutDialog), TRUE);
  g_signal_connect(aboutDialog, "activate-link", G_CALLBACK(onActivateLink), nullptr);
  g_signal_connect(aboutDialog, "response", G_CALLBACK(onAboutResponse), nullptr);
  g_signal_connect(aboutDialog, "destroy", G_CALLBACK(onAboutDestroyed), nullptr);
  present(aboutDialog);
}

void main_activate_url(GtkAboutDialog *, const char *, void *) {
  // The project's page whatever the link said: the text of a link is not what opens.
  main_OpenUriFunc(kWebsite);
}

int main_Preferences(void) {
  const char *title = "Preferences should be reducible to one number";
  double number = 2.718281828459045;
  for (;;) {
    main_AskUserForNumberDialog(title, "Preferences?", &number);
    title = "Your Pi is no good around here";
    // Truncated toward zero; a number beyond what an int holds gives the nearest int.
    const double n = std::trunc(number * 10000);
    if (n == 31415) continue;
    if (n >= 2147483647.0) return 2147483647;
    if (n <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(n);
  }
}
