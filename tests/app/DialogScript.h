// Test support: answers modal dialogs from a script in place of a user. Installed as a dialog
// run hook, it records what each dialog showed (title, labels, entries, the type selector) and
// then types the scripted texts and gives the scripted response. A dialog the script did not
// expect is cancelled and counted, so a test can never wait for a user.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace dialogscript {

struct Answer {
  gint response;
  std::vector<const char *> typed;   // texts for the plain entries in order; null leaves one
  int comboActive = -2;              // item to make active in a type selector; -2 leaves it
  const char *comboTyped = nullptr;  // text typed into the type selector's own entry
};

struct Seen {
  std::string title;
  std::vector<std::string> labels;
  std::vector<std::string> entries;
  int comboActive = -2;
  std::string comboText;
  bool transientForMain = false;
};

inline std::deque<Answer> &Script() {
  static std::deque<Answer> script;
  return script;
}
inline std::vector<Seen> &Shown() {
  static std::vector<Seen> shown;
  return shown;
}
inline int &Unexpected() {
  static int count = 0;
  return count;
}
// The window a dialog should be transient for (none: not checked).
inline GtkWidget *&ExpectedParent() {
  static GtkWidget *parent = nullptr;
  return parent;
}

inline void Reset() {
  Script().clear();
  Shown().clear();
  Unexpected() = 0;
}

inline void Expect(Answer answer) { Script().push_back(std::move(answer)); }

// Every label and entry inside `widget`, depth first, with the type selector apart.
inline void Collect(GtkWidget *widget, Seen *seen, std::vector<GtkWidget *> *entries,
                    GtkWidget **combo) {
  if (GTK_IS_COMBO_BOX(widget)) {
    *combo = widget;
    seen->comboActive = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && GTK_IS_ENTRY(child)) seen->comboText = gtk_entry_get_text(GTK_ENTRY(child));
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    seen->labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    return;
  }
  if (GTK_IS_ENTRY(widget)) {
    seen->entries.push_back(gtk_entry_get_text(GTK_ENTRY(widget)));
    entries->push_back(widget);
    return;
  }
  if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *c = children; c; c = c->next) Collect(GTK_WIDGET(c->data), seen, entries, combo);
    g_list_free(children);
  }
}

// The run hook.
inline gint Run(GtkDialog *dialog) {
  Seen seen;
  const gchar *title = gtk_window_get_title(GTK_WINDOW(dialog));
  seen.title = title ? title : "";
  GtkWindow *parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  seen.transientForMain = ExpectedParent() && parent == GTK_WINDOW(ExpectedParent());
  std::vector<GtkWidget *> entries;
  GtkWidget *combo = nullptr;
  Collect(dialog->vbox, &seen, &entries, &combo);
  Shown().push_back(seen);
  if (Script().empty()) {
    ++Unexpected();
    return GTK_RESPONSE_REJECT;
  }
  const Answer answer = Script().front();
  Script().pop_front();
  for (size_t i = 0; i < answer.typed.size() && i < entries.size(); ++i) {
    if (answer.typed[i]) gtk_entry_set_text(GTK_ENTRY(entries[i]), answer.typed[i]);
  }
  if (combo && answer.comboActive != -2)
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), answer.comboActive);
  if (combo && answer.comboTyped) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(combo));
    if (child && GTK_IS_ENTRY(child)) gtk_entry_set_text(GTK_ENTRY(child), answer.comboTyped);
  }
  return answer.response;
}

}  // namespace dialogscript
