// The graph module's two dialogs: the data-point properties dialog of the right button, for one
// point or for the whole selection at once, and a yes/no question box.
#include <cstdio>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

gint runDialog(GtkDialog *dialog) { return gtk_dialog_run(dialog); }

// The value that marks "no value" in both directions: shown as an empty entry, and an empty
// entry read back as it.
constexpr double kNoValue = -1;

// The editable fields in the order the dialog lists them.
struct Field {
  const char *label;
  double SG_DataPoint::*value;
};
const Field kFields[] = {
    {"Event Duration (sec.):", &SG_DataPoint::duration},
    {"Beat Frequency (hz):", &SG_DataPoint::beatfreq},
    {"Base Frequency (hz):", &SG_DataPoint::basefreq},
    {"Volume Left (range 0 - 1.0):", &SG_DataPoint::volume_left},
    {"Volume Right (range 0 - 1.0):", &SG_DataPoint::volume_right},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

void addLabel(GtkWidget *box, const char *text) {
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text), FALSE, FALSE, 2);
}

// Whole seconds of `seconds` rounded to the nearest, as the readouts show them.
int wholeSeconds(double seconds) { return static_cast<int>(seconds + 0.5); }

void addTimeLabel(GtkWidget *box, const char *format, int seconds) {
  char text[120];
  std::snprintf(text, sizeof text, format, seconds / 60, seconds % 60);
  addLabel(box, text);
}

void addSinglePointReadouts(GtkWidget *box, GtkWidget *graph, const SG_DataPoint *point) {
  int width = 0, height = 0;
  sgGraphSize(graph, &width, &height);
  const double start = width > 0 ? SG_TotalScheduleDuration / width * point->x : 0;
  addTimeLabel(box, "\tStart time:\t%d min. \t%d sec.\t", wholeSeconds(start));
  addTimeLabel(box, "\tEnd time: \t%d min. \t%d sec.\t", wholeSeconds(start + point->duration));
  char text[120];
  std::snprintf(text, sizeof text, "X:\t%g", point->x);
  addLabel(box, text);
  std::snprintf(text, sizeof text, "Y:\t%g", height - point->y);
  addLabel(box, text);
  std::snprintf(text, sizeof text, "SG_Voice ID# %d", point->parent->ID);
  addLabel(box, text);
}

void addSelectionReadouts(GtkWidget *box, int voices, int voicesWithSelected, int points,
                          int selected) {
  addTimeLabel(box, "Total Schedule Duration:\t%d min. \t%d sec.",
               wholeSeconds(SG_TotalScheduleDuration));
  char text[120];
  std::snprintf(text, sizeof text, "Total DataPoints: %d", points);
  addLabel(box, text);
  std::snprintf(text, sizeof text, "Total Selected DataPoints: %d", selected);
  addLabel(box, text);
  std::snprintf(text, sizeof text, "Total Voices: %d", voices);
  addLabel(box, text);
  std::snprintf(text, sizeof text, "\tTotal Voices with Selected DataPoints: %d\t",
                voicesWithSelected);
  addLabel(box, text);
}

// What an entry gives back: the leading number of its text (none is 0), or kNoValue for an
// empty entry and for "nan", "inf" or a number beyond a double, which no point can hold.
double readEntry(GtkWidget *entry) {
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
  double value = kNoValue;
  if (!text || !text[0] || SG_ParseFiniteNumber(text, &value) != 1) return kNoValue;
  return value;
}

}  // namespace

gint (*SG_DialogRunFunc)(GtkDialog *dialog) = runDialog;

int SG_DataPointPropertiesDialog(GtkWidget *graph, SG_DataPoint *subject) {
  if (!subject) return 0;
  const bool single = subject->parent != nullptr;
  int voices = 0, voicesWithSelected = 0, points = 0, selected = 0;
  if (!single) {
    SG_CountAllData(&voices, &voicesWithSelected, &points, &selected);
    if (selected == 0) return 0;
  }
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      single ? "Properties: SG_DataPoint" : "Properties: Selected DataPoints", nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  GtkWidget *entries[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) {
    addLabel(content, kFields[i].label);
    entries[i] = gtk_entry_new();
    const double value = subject->*kFields[i].value;
    if (value != kNoValue) {
      char text[G_ASCII_DTOSTR_BUF_SIZE];
      std::snprintf(text, sizeof text, "%g", value);
      gtk_entry_set_text(GTK_ENTRY(entries[i]), text);
    }
    gtk_entry_set_activates_default(GTK_ENTRY(entries[i]), TRUE);
    gtk_box_pack_start(GTK_BOX(content), entries[i], FALSE, FALSE, 2);
    if (i == 0) addLabel(content, "STARTING VALUES:");
  }
  if (single)
    addSinglePointReadouts(content, graph, subject);
  else
    addSelectionReadouts(content, voices, voicesWithSelected, points, selected);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_widget_show_all(dialog);

  int result = 0;
  if (SG_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    for (int i = 0; i < kFieldCount; ++i) {
      double value = readEntry(entries[i]);
      double &field = subject->*kFields[i].value;
      const bool volume = kFields[i].value == &SG_DataPoint::volume_left ||
                          kFields[i].value == &SG_DataPoint::volume_right;
      if (volume && value > 1) value = 1;
      if (single) {
        // One point has no "leave unchanged" of its own to pass on: an empty entry keeps its
        // value, and time never runs backwards.
        if (value == kNoValue) continue;
        if (kFields[i].value == &SG_DataPoint::duration && value < 0) value = 0;
      }
      field = value;
    }
    markChanged();
    result = 1;
  }
  gtk_widget_destroy(dialog);
  return result;
}

int SG_MessageBox(const char *text) {
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      "A question for you...", nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_STOCK_OK,
      GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
  GtkWidget *label = gtk_label_new(text ? text : "");
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), label, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);
  const int accepted = SG_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT ? 1 : 0;
  gtk_widget_destroy(dialog);
  return accepted;
}
