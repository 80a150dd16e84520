// The two generic modal dialogs: the message box and the number dialog. Both are transient
// for the main window and run in a nested main loop, so the window's timer keeps running.
#include <cstdio>

#include "app/SonaxisWindow.h"

namespace {
gint runDialog(GtkDialog *dialog) { return gtk_dialog_run(dialog); }
}  // namespace

gint (*main_DialogRunFunc)(GtkDialog *dialog) = runDialog;

int main_MessageDialogBox(const char *message, int type, int buttons) {
  GtkWidget *dialog =
      gtk_message_dialog_new(main_window ? GTK_WINDOW(main_window) : nullptr,
                             GTK_DIALOG_DESTROY_WITH_PARENT, static_cast<GtkMessageType>(type),
                             static_cast<GtkButtonsType>(buttons), "%s", message ? message : "");
  const gint response = main_DialogRunFunc(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ||
         response == GTK_RESPONSE_APPLY || response == GTK_RESPONSE_ACCEPT;
}

double main_AskUserForNumberDialog(const char *title, const char *prompt, double *value) {
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      title, main_window ? GTK_WINDOW(main_window) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  GtkWidget *label = gtk_label_new(prompt);
  GtkWidget *entry = gtk_entry_new();
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  std::snprintf(text, sizeof text, "%g", *value);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  // Enter in the entry accepts, as the OK button does.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);
  const gint response = main_DialogRunFunc(GTK_DIALOG(dialog));
  double accepted = 0.0;
  // "nan", "inf" and "1e999" read as numbers but no schedule can hold them: such an answer
  // counts as not given, and the value stays as it was.
  if (response == GTK_RESPONSE_ACCEPT &&
      SG_ParseFiniteNumber(gtk_entry_get_text(GTK_ENTRY(entry)), value) == 1) {
    accepted = 1.0;
  }
  gtk_widget_destroy(dialog);
  return accepted;
}
