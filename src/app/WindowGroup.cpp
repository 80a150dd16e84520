// The window's group menu: starting and stopping the network service, and inviting another
// member by its address and port.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "net/RadozedOru.h"

namespace {

void setMenuLabel(GtkWidget *item, const char *text) {
  if (!item || !GTK_IS_BIN(item)) return;
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
  if (child && GTK_IS_LABEL(child)) gtk_label_set_text(GTK_LABEL(child), text);
}

// The port typed: a whole decimal number from 1 to 65535, blanks around it allowed.
bool readPort(const char *text, int &port) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  while (*end == ' ' || *end == '\t') ++end;
  if (errno != 0 || *end != '\0' || value < 1 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// The address typed: four dotted decimal numbers, blanks around them allowed.
bool readAddress(const char *text, in_addr &address) {
  gchar *trimmed = g_strstrip(g_strdup(text));
  const bool ok = inet_pton(AF_INET, trimmed, &address) == 1;
  g_free(trimmed);
  return ok;
}

}  // namespace

void main_RadozedOru_StopStart(GtkWidget *menuItem) {
  if (SN_My.State.load() != SN_STATE_STOPPED) {
    SN_stop();
    setMenuLabel(menuItem, "Start Radozedoru Server");
    return;
  }
  if (SN_start() == 0) {
    setMenuLabel(menuItem, "Stop Radozedoru Server");
  } else {
    // Releases whatever the failed start left behind.
    SN_stop();
    setMenuLabel(menuItem, "Start Radozedoru Server");
  }
}

void main_RadozedOru_JoinFriend(void) {
  if (SN_My.State.load() != SN_STATE_RUNNING) {
    main_MessageDialogBox("First start RadozedOru", GTK_MESSAGE_INFO, GTK_BUTTONS_OK);
    return;
  }
  main_AskUserForIP_Port("Connect to another Sonaxis", "Enter Port and IP", "127.0.0.1",
                         SN_DEFAULT_PORT);
}

int main_AskUserForIP_Port(const char *title, const char *prompt, const char *address, int port) {
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      title, main_window ? GTK_WINDOW(main_window) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  GtkWidget *addressEntry = gtk_entry_new();
  GtkWidget *portEntry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(addressEntry), address ? address : "");
  gchar *portText = g_strdup_printf("%d", port);
  gtk_entry_set_text(GTK_ENTRY(portEntry), portText);
  g_free(portText);
  atk_object_set_name(gtk_widget_get_accessible(addressEntry), "Address");
  atk_object_set_name(gtk_widget_get_accessible(portEntry), "Port");
  gtk_box_pack_start(GTK_BOX(content), gtk_label_new(prompt), FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(content), addressEntry, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(content), portEntry, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);

  int sent = 0;
  // A wrong address or port is refused and the dialog asks again, keeping what was typed;
  // nothing is sent until both are right.
  while (main_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    in_addr ip{};
    int chosenPort = 0;
    if (!readAddress(gtk_entry_get_text(GTK_ENTRY(addressEntry)), ip)) {
      main_MessageDialogBox(
          "That is not an IPv4 address: write it as four numbers from 0 to 255 "
          "with dots between them, such as 192.168.1.20.",
          GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
      continue;
    }
    if (!readPort(gtk_entry_get_text(GTK_ENTRY(portEntry)), chosenPort)) {
      main_MessageDialogBox("That is not a port: write a whole number from 1 to 65535.",
                            GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
      continue;
    }
    SN_FriendList_Invite(ip.s_addr, htons(static_cast<uint16_t>(chosenPort)));
    sent = 1;
    break;
  }
  gtk_widget_destroy(dialog);
  return sent;
}
