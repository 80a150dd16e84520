// Commands whose features are built later: the voices panel and its voice commands, the edit
// commands with their number dialogs, preferences and About. Each does nothing yet; the
// handler table already names them, so the UI description is complete and every menu item is
// connected.
#include "app/SonaxisWindow.h"

void main_UpdateGUI_Voices(GtkWidget *) {}
int main_Preferences(void) { return 0; }
void main_PasteAtEnd(void) {}
void main_ClearDataPointsInVoices(void) {}
void main_SelectFirstDPs(void) {}
void main_SelectLastDPs(void) {}
void main_SelectNeighbor(void) {}
void main_SelectInterval(void) {}
void main_SelectProximity_SinglePoint(void) {}
void main_SelectProximity_All(void) {}
void main_SelectDuration(void) {}
void main_ScaleDatPoints_Y(GtkWidget *) {}
void main_ScaleDataPoints_Time(GtkWidget *) {}
void main_AddRandomToDataPoints_time(GtkWidget *) {}
void main_AddRandomToDataPoints_Y(GtkWidget *) {}
void main_RoundValues(void) {}
void main_InvertY(void) {}
void main_TruncateSchedule(void) {}
void main_ReverseVoice(void) {}
void main_DuplicateSelectedVoice(void) {}
void main_DuplicateAllVoices(void) {}
void main_DeleteSelectedVoice(GtkWidget *) {}
void main_VoicePropertiesDialog(GtkWidget *, SG_Voice *) {}
void main_AboutDialogBox(void) {}
