// The voices panel beside the graph, the Voice Properties dialog and the voice commands
// (delete, duplicate one, duplicate all). The panel holds no state of its own: every change of
// the graph's structure throws it away and builds it again, and each row knows only its index.
#include <cstdio>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

namespace {

// The box holding the panel's rows now; null before the first build.
GtkWidget *panelBox = nullptr;

// The voice types in the order of their codes: how the type selector lists them, how a row
// of the panel names them, and the one point a new voice of the type starts with. A noise has
// no pitch and no beat; a pulsed or monaural tone without a beat would sound as a plain tone,
// so those start at 10 Hz.
struct VoiceTypeInfo {
  const char *item, *rowName;
  double beatfreq, basefreq;
};
const VoiceTypeInfo kVoiceTypes[] = {
    {"Binaural Beat Freqency", "Binaural Beat] ", 0, 110},
    {"Pink Noise", "Pink Noise] ", 0, 110},
    {"Audio File", "Audio File] ", 0, 110},
    {"Isochronic Tone", "Isochronic Tone] ", 10, 110},
    {"Monaural Beat", "Monaural Beat] ", 10, 110},
    {"White Noise", "White Noise] ", 0, 110},
    {"Brown Noise", "Brown Noise] ", 0, 110},
};
static_assert(sizeof kVoiceTypes / sizeof kVoiceTypes[0] == BB_VOICETYPE_COUNT,
              "every engine voice type is listed");

bool knownType(int type) { return type >= 0 && type < BB_VOICETYPE_COUNT; }

// The rows' handlers take their index as an int; GTK hands it over as a pointer.
void onViewToggled(GtkToggleButton *box, gpointer index) {
  main_callback_VoicesView(box, GPOINTER_TO_INT(index));
}
void onMuteToggled(GtkToggleButton *box, gpointer index) {
  main_callback_VoicesMute(box, GPOINTER_TO_INT(index));
}
gboolean onRowPressed(GtkWidget *area, GdkEventButton *event, gpointer index) {
  return main_callback_VoicesProperties(area, event, GPOINTER_TO_INT(index));
}

// The panel forgets a box that went away with its container (the window closing).
void onPanelDestroyed(GtkWidget *box, gpointer) {
  if (panelBox == box) panelBox = nullptr;
}

void packRowWidget(GtkWidget *row, GtkWidget *widget) {
  gtk_box_pack_start(GTK_BOX(row), widget, FALSE, FALSE, 0);
  gtk_widget_show(widget);
}

void addVoiceRow(GtkWidget *box, SG_Voice *voice, int index) {
  GtkWidget *row = gtk_hbox_new(FALSE, 0);
  gpointer data = GINT_TO_POINTER(index);

  GtkWidget *view = gtk_check_button_new();
  atk_object_set_name(gtk_widget_get_accessible(view), "View voice");
  g_signal_connect(view, "toggled", G_CALLBACK(onViewToggled), data);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view), voice->hide == 0);
  packRowWidget(row, view);

  GtkWidget *mute = gtk_check_button_new();
  atk_object_set_name(gtk_widget_get_accessible(mute), "Mute voice");
  g_signal_connect(mute, "toggled", G_CALLBACK(onMuteToggled), data);
  const bool muted = index < BB_VoiceCount && BB_Voice && BB_Voice[index].mute.load() == 1;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(mute), muted);
  packRowWidget(row, mute);

  GtkWidget *area = gtk_event_box_new();
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area, "button_press_event", G_CALLBACK(onRowPressed), data);
  main_VoiceInfoFormatter(voice);
  GtkWidget *label = gtk_label_new(main_sTmp);
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  if (voice->state == 1) {
    gchar *escaped = g_markup_escape_text(main_sTmp, -1);
    gchar *markup = g_strdup_printf("<u>%s</u>", escaped);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    g_free(escaped);
  }
  gtk_container_add(GTK_CONTAINER(area), label);
  gtk_widget_show(label);
  packRowWidget(row, area);

  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_widget_show(row);
}

// The open-file dialog with the audio formats as its filters; the chosen path (g_free) or null.
gchar *chooseAudioFile() {
  main_MakeAudioFormatsFileFilterString(main_sTmp, main_sTmpSize - 1);
  return main_OpenFileDialog(main_sTmp);
}

// Deletes `v` (never the only voice) after an undo snapshot and selects the first voice.
void deleteVoice(GtkWidget *graph, SG_Voice *v) {
  if (!v) return;
  SG_BackupDataPoints(graph);
  SG_DeleteVoice(v);
  SG_SelectVoice(SG_FirstVoice);
  SG_DrawGraph(graph);
  SG_GraphHasChanged = 1;
  main_UpdateGUI_Voices(main_vboxVoices);
}

// A voice of `type` lasting the whole schedule, with one selected point at its start; null
// when memory ran out (nothing is then added).
SG_Voice *appendNewVoice(int type) {
  SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, type);
  if (!voice) return nullptr;
  const VoiceTypeInfo &start = kVoiceTypes[type];
  if (!SG_AddNewDataPointToEnd(nullptr, voice, SG_TotalScheduleDuration, start.beatfreq, 0.1, 0.1,
                               start.basefreq, 1)) {
    // A voice without a point may not stay in the list.
    if (voice->PrevVoice) voice->PrevVoice->NextVoice = nullptr;
    SG_CleanupVoice(voice);
    return nullptr;
  }
  if (!SG_FirstVoice) SG_FirstVoice = voice;
  return voice;
}

}  // namespace

void main_UpdateGUI_Voices(GtkWidget *container) {
  if (panelBox) {
    GtkWidget *old = panelBox;
    panelBox = nullptr;
    gtk_widget_destroy(old);
  }
  if (!container) return;
  panelBox = gtk_vbox_new(FALSE, 0);
  g_signal_connect(panelBox, "destroy", G_CALLBACK(onPanelDestroyed), nullptr);
  gtk_widget_show(panelBox);
  gtk_box_pack_start(GTK_BOX(container), panelBox, FALSE, FALSE, 0);

  int voices = 0, voicesWithSelected = 0, points = 0, selectedPoints = 0;
  SG_CountAllData(&voices, &voicesWithSelected, &points, &selectedPoints);
  if (SG_DebugFlag) MAIN_DBG("Updating Voice View");
  char header[160];
  std::snprintf(header, sizeof header, "View/Mute/Type/Description/Counts (%d,%d) (%d/%d)", points,
                selectedPoints, voicesWithSelected, voices);
  GtkWidget *label = gtk_label_new(header);
  // Rows and header start at the left edge, where the scrolled panel shows them first.
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  gtk_box_pack_start(GTK_BOX(panelBox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);

  int index = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) addVoiceRow(panelBox, v, index++);
}

void main_VoiceInfoFormatter(SG_Voice *voice) {
  main_sTmp[0] = '\0';
  if (!voice) return;
  int points = 0, selected = 0;
  SG_CountVoiceDPs(voice, &points, &selected);
  const char *type = knownType(voice->type) ? kVoiceTypes[voice->type].rowName : "";
  std::snprintf(main_sTmp, main_sTmpSize, "%d [%s%s (%d,%d)", voice->ID, type,
                voice->description ? voice->description : "", points, selected);
}

SG_Voice *main_VoiceGetIndex(int index) {
  if (index < 0) return nullptr;
  SG_Voice *v = SG_FirstVoice;
  for (int i = 0; v && i < index; ++i) v = v->NextVoice;
  return v;
}

void main_callback_VoicesView(GtkToggleButton *box, int index) {
  SG_Voice *voice = main_VoiceGetIndex(index);
  if (!voice) return;
  if (gtk_toggle_button_get_active(box)) {
    voice->hide = 0;
    return;
  }
  voice->hide = 1;
  SG_VoiceTestLegalSelection();
  if (voice->state == 1) voice->state = 0;
  // The selection may have moved to another voice: the timer's rebuild shows its underline.
  // (Only here: ticking runs during every rebuild and must not ask for another one.)
  SG_GraphHasChanged = 1;
}

void main_callback_VoicesMute(GtkToggleButton *box, int index) {
  SG_Voice *voice = main_VoiceGetIndex(index);
  if (!voice || index >= BB_VoiceCount || !BB_Voice) return;
  const int mute = gtk_toggle_button_get_active(box) ? 1 : 0;
  voice->mute = mute;
  // The generator reads the flag at every frame: the change is heard at once, no reload.
  BB_Voice[index].mute.store(mute);
}

gboolean main_callback_VoicesProperties(GtkWidget *, GdkEventButton *event, int index) {
  SG_Voice *voice = main_VoiceGetIndex(index);
  if (!voice) return FALSE;
  SG_SelectVoice(voice);
  if (event && event->button == 3) main_VoicePropertiesDialog(main_drawing_area, voice);
  main_UpdateGUI_Voices(main_vboxVoices);
  return FALSE;
}

int main_VoicePropertiesDialog(GtkWidget *graph, SG_Voice *voice) {
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      "Voice Properties", nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_OK, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, "Choose Audio File",
      GTK_RESPONSE_APPLY, "Delete Voice", GTK_RESPONSE_NO, nullptr);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  GtkWidget *typeLabel = gtk_label_new("Voice Type:");
  GtkWidget *typeSelector = gtk_combo_box_entry_new_text();
  for (const VoiceTypeInfo &t : kVoiceTypes)
    gtk_combo_box_append_text(GTK_COMBO_BOX(typeSelector), t.item);
  GtkWidget *descriptionLabel = gtk_label_new("Voice Description [or Filename if Audio File]:");
  GtkWidget *entry = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(content), typeLabel, FALSE, FALSE, 2);
  gtk_box_pack_start(GTK_BOX(content), typeSelector, FALSE, FALSE, 2);
  gtk_box_pack_start(GTK_BOX(content), descriptionLabel, FALSE, FALSE, 2);
  gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 2);
  // A type code the selector does not list leaves it empty rather than naming a wrong type.
  const int shownType = voice ? voice->type : 0;
  gtk_combo_box_set_active(GTK_COMBO_BOX(typeSelector), knownType(shownType) ? shownType : -1);
  if (voice && voice->description) gtk_entry_set_text(GTK_ENTRY(entry), voice->description);
  gtk_widget_show_all(dialog);

  int result = 0;
  for (;;) {
    const gint response = main_DialogRunFunc(GTK_DIALOG(dialog));
    if (response == GTK_RESPONSE_APPLY) {
      if (gchar *path = chooseAudioFile()) {
        gtk_entry_set_text(GTK_ENTRY(entry), path);
        g_free(path);
      }
      continue;  // the dialog stays open
    }
    if (response == GTK_RESPONSE_NO) {
      // The voice the dialog shows is the one deleted: a hidden voice's dialog is open while
      // the selection stays on a visible voice, which the user did not ask to delete. The
      // dialog of a voice not yet made has nothing to delete.
      if (voice) deleteVoice(graph, voice);
      result = GTK_RESPONSE_NO;
      break;
    }
    if (response != GTK_RESPONSE_OK) break;
    // Text typed into the selector that names no type leaves no item active; such a voice is
    // stored as a binaural-beat voice, never with a type the engine does not know.
    int type = gtk_combo_box_get_active(GTK_COMBO_BOX(typeSelector));
    if (!knownType(type)) type = BB_VOICETYPE_BINAURALBEAT;
    SG_Voice *target = voice;
    if (target) {
      target->type = type;
    } else {
      target = appendNewVoice(type);
      if (!target) {
        MAIN_ERR("Out of memory for a new voice");
        break;
      }
    }
    SG_StringAllocateAndCopy(&target->description, gtk_entry_get_text(GTK_ENTRY(entry)));
    SG_SelectVoice(target);
    // A new voice's point gets its place in the view before it is drawn.
    SG_ConvertDataToXY(graph);
    SG_DrawGraph(graph);
    main_UpdateGUI_Voices(main_vboxVoices);
    SG_DataHasChanged = 1;
    SG_GraphHasChanged = 1;
    result = GTK_RESPONSE_OK;
    break;
  }
  gtk_widget_destroy(dialog);
  return result;
}

void main_DeleteSelectedVoice(GtkWidget *graph) { deleteVoice(graph, SG_SelectVoice(nullptr)); }

void main_DuplicateSelectedVoice(void) {
  SG_BackupDataPoints(main_drawing_area);
  SG_DuplicateSelectedVoice();
  main_UpdateGUI_Voices(main_vboxVoices);
}

void main_DuplicateAllVoices(void) {
  SG_BackupDataPoints(main_drawing_area);
  // Appends a copy of every voice of the snapshot just taken; the timer rebuilds the panel.
  SG_RestoreDataPoints(main_drawing_area, 1);
}
