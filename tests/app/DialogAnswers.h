// Test support: answering the window's modal dialogs as a user would. Each dialog that runs
// takes the next answer of a queue; what every dialog showed is recorded for the checks.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "WindowFixture.h"

namespace windowtest {

// What one dialog showed.
struct ShownDialog {
  std::string title;                 // window title
  std::string text;                  // a message box's text, else the first label's
  std::vector<std::string> entries;  // the text entries' contents, in order
  bool chooser = false;              // a file chooser
  std::string folder;                // a chooser's folder when it was shown
  std::vector<std::string> filters;  // a chooser's filter names
  int format = -1;                   // the active entry of a chooser's format list
};

using Answer = std::function<gint(GtkDialog *)>;

inline std::deque<Answer> &Answers() {
  static std::deque<Answer> answers;
  return answers;
}
inline std::vector<ShownDialog> &Shown() {
  static std::vector<ShownDialog> shown;
  return shown;
}

// Every text entry below `widget`, in order.
inline void CollectEntries(GtkWidget *widget, std::vector<GtkWidget *> &out) {
  if (GTK_IS_ENTRY(widget)) {
    out.push_back(widget);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList *c = children; c; c = c->next) CollectEntries(GTK_WIDGET(c->data), out);
  g_list_free(children);
}

inline std::vector<GtkWidget *> Entries(GtkDialog *dialog) {
  std::vector<GtkWidget *> out;
  if (!GTK_IS_FILE_CHOOSER(dialog)) CollectEntries(dialog->vbox, out);
  return out;
}

inline std::string FirstLabel(GtkWidget *widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget)) return std::string();
  std::string found;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList *c = children; c && found.empty(); c = c->next)
    found = FirstLabel(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

inline ShownDialog Describe(GtkDialog *dialog) {
  ShownDialog s;
  const gchar *title = gtk_window_get_title(GTK_WINDOW(dialog));
  s.title = title ? title : "";
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    gchar *text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    s.text = text ? text : "";
    g_free(text);
  } else if (!GTK_IS_FILE_CHOOSER(dialog)) {
    s.text = FirstLabel(dialog->vbox);
  }
  for (GtkWidget *e : Entries(dialog)) s.entries.push_back(gtk_entry_get_text(GTK_ENTRY(e)));
  if (GTK_IS_FILE_CHOOSER(dialog)) {
    s.chooser = true;
    // The chooser settles its folder asynchronously.
    gchar *folder = nullptr;
    for (int i = 0; i < 200 && !folder; ++i) {
      Flush();
      folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
      if (!folder) g_usleep(5000);
    }
    s.folder = folder ? folder : "";
    g_free(folder);
    if (GtkWidget *extra = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(dialog))) {
      GList *children = gtk_container_get_children(GTK_CONTAINER(extra));
      for (GList *c = children; c; c = c->next)
        if (GTK_IS_COMBO_BOX(c->data)) s.format = gtk_combo_box_get_active(GTK_COMBO_BOX(c->data));
      g_list_free(children);
    }
    GSList *filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
    for (GSList *f = filters; f; f = f->next)
      s.filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
  }
  return s;
}

inline void CollectTreeViews(GtkWidget *widget, std::vector<GtkTreeView *> &out) {
  if (GTK_IS_TREE_VIEW(widget)) out.push_back(GTK_TREE_VIEW(widget));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList *c = children; c; c = c->next) CollectTreeViews(GTK_WIDGET(c->data), out);
  g_list_free(children);
}

// A file chooser lists its folder asynchronously and, once the listing is in, hands the model
// to its file list. A chooser destroyed while that is pending can have the listing's callback
// run later on the freed list (seen as a crash in a later test's event loop), so the answer
// waits until every list of the chooser has its model, for at most about two seconds.
inline void WaitForChooserListing(GtkDialog *dialog) {
  if (!GTK_IS_FILE_CHOOSER(dialog)) return;
  for (int i = 0; i < 400; ++i) {
    Flush();
    std::vector<GtkTreeView *> views;
    CollectTreeViews(GTK_WIDGET(dialog), views);
    bool loaded = true;
    for (GtkTreeView *view : views) loaded = loaded && gtk_tree_view_get_model(view) != nullptr;
    if (loaded) return;
    g_usleep(5000);
  }
}

// The run hook the tests install: records the dialog, then gives the next answer (Cancel, and
// a test failure, when none is left).
inline gint AnswerNext(GtkDialog *dialog) {
  Shown().push_back(Describe(dialog));
  if (Answers().empty()) {
    ADD_FAILURE() << "unexpected dialog: " << Shown().back().title << " / " << Shown().back().text;
    return GTK_RESPONSE_CANCEL;
  }
  Answer next = Answers().front();
  Answers().pop_front();
  const gint response = next(dialog);
  WaitForChooserListing(dialog);
  return response;
}

inline Answer Respond(gint response) {
  return [response](GtkDialog *) { return response; };
}

// Types `texts` into the dialog's entries, in order, then answers `response`.
inline Answer Type(std::vector<std::string> texts, gint response) {
  return [texts, response](GtkDialog *dialog) {
    const std::vector<GtkWidget *> entries = Entries(dialog);
    for (size_t i = 0; i < texts.size() && i < entries.size(); ++i)
      gtk_entry_set_text(GTK_ENTRY(entries[i]), texts[i].c_str());
    return response;
  };
}

// The chooser's file name as it would be after the user picked `path`; the chooser settles
// asynchronously, so the toolkit runs until it shows the name (at most `tries` rounds of 5 ms).
inline bool PickFile(GtkFileChooser *chooser, const std::string &path, int tries = 400) {
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gchar *dir = g_path_get_dirname(path.c_str());
    gchar *base = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_folder(chooser, dir);
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(dir);
    g_free(base);
  } else {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  for (int i = 0; i < tries; ++i) {
    Flush();
    gchar *now = gtk_file_chooser_get_filename(chooser);
    const bool done = now && path == now;
    g_free(now);
    if (done) return true;
    g_usleep(5000);
  }
  return false;
}

// Picks `path` in the file chooser and confirms; with a format position, chooses that entry
// of the chooser's extra combo box first.
inline Answer Choose(std::string path, int format = -2) {
  return [path, format](GtkDialog *dialog) {
    EXPECT_TRUE(GTK_IS_FILE_CHOOSER(dialog));
    if (!GTK_IS_FILE_CHOOSER(dialog)) return gint(GTK_RESPONSE_CANCEL);
    if (format != -2) {
      GtkWidget *extra = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(dialog));
      GList *children = extra ? gtk_container_get_children(GTK_CONTAINER(extra)) : nullptr;
      for (GList *c = children; c; c = c->next)
        if (GTK_IS_COMBO_BOX(c->data)) gtk_combo_box_set_active(GTK_COMBO_BOX(c->data), format);
      g_list_free(children);
    }
    EXPECT_TRUE(PickFile(GTK_FILE_CHOOSER(dialog), path)) << path;
    return gint(GTK_RESPONSE_ACCEPT);
  };
}

// A dialog no test expected: a failure, and Cancel, so that the test never waits for a user.
inline gint RefuseDialog(GtkDialog *dialog) {
  ADD_FAILURE() << "unexpected dialog: " << Describe(dialog).title << " / "
                << Describe(dialog).text;
  return GTK_RESPONSE_CANCEL;
}

// Installs the answering hook for a test and checks that every answer was used; afterwards
// any dialog is refused.
class AnsweredDialogs {
 public:
  AnsweredDialogs() {
    Answers().clear();
    Shown().clear();
    main_DialogRunFunc = AnswerNext;
  }
  ~AnsweredDialogs() {
    main_DialogRunFunc = RefuseDialog;
    EXPECT_TRUE(Answers().empty()) << Answers().size() << " answers left over";
    Answers().clear();
  }
  AnsweredDialogs(const AnsweredDialogs &) = delete;
  AnsweredDialogs &operator=(const AnsweredDialogs &) = delete;
};

// A directory of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/sonaxis-window.XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (path_.empty()) return;
    const std::string command = "chmod -R u+rwx '" + path_ + "' && rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace windowtest
