// Commands whose features are built later: the file commands and drag-and-drop, export and
// the network menu. Each does nothing yet; the handler table already names them, so the UI
// description is complete and every menu item is connected.
#include "app/SonaxisWindow.h"

void main_OnDragDataReceived(GtkWidget *, GdkDragContext *, gint, gint, GtkSelectionData *, guint,
                             guint, gpointer) {}
void main_OpenFile(int) {}
void main_OnUserSaveAsFile(void) {}
void main_on_revert_activate(void) {}
void main_on_edit_activate(void) {}
// Until the schedule info dialog exists, New goes on as if it had been accepted.
int main_SetScheduleInfo(int) { return 1; }
void main_on_export_audio_to_file_activate(void) {}
void main_on_export_mp3_activate(void) {}
void main_RadozedOru_JoinFriend(void) {}
void main_RadozedOru_StopStart(GtkWidget *) {}
