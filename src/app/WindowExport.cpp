// The window's audio export: the save dialog with the list of formats libsndfile writes, the
// file name's extension rules, the writer started in the background with its progress in the
// status bar, and the MP3 command.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

int main_AudioWriteFile_formatChoice = -1;

namespace {

constexpr guint kProgressPeriodMs = 250;
guint progressSource = 0;  // the status-bar progress of the running export, 0 when none

// The chosen name without an extension libsndfile knows. Only the last component is looked
// at, so a dot in a folder's name never cuts the path; a leading dot names a hidden file and
// is no extension.
std::string withoutKnownExtension(const std::string &name) {
  const size_t slash = name.rfind('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= baseStart) {
    MAIN_DBG("Filename has no extension");
    return name;
  }
  MAIN_DBG("Previous file extension:", name.c_str() + dot);
  const char *after = name.c_str() + dot + 1;
  for (const main_AudioFormat &f : main_AudioFormats()) {
    for (const std::string &extension : f.extensions) {
      if (g_ascii_strncasecmp(after, extension.c_str(), extension.size()) == 0) {
        MAIN_DBG("Extension known - removing");
        return name.substr(0, dot);
      }
    }
  }
  MAIN_DBG("Extension unknown - not removing");
  return name;
}

// Fraction of the export done: passes completed and the position in the current one, counted
// in 64 bits, so that an export longer than 2^32 frames shows its progress too. Negative for
// an endless export.
double exportFraction() {
  const int loops = BB_Loops.load();
  const double pass = BB_TotalDuration.load() * 44100.0;
  if (loops <= 0 || !(pass > 0)) return -1.0;
  const int64_t done = int64_t(loops) - BB_LoopCount.load();
  const double frames = double(done) * pass + BB_CurrentSampleCount.load();
  const double fraction = frames / (pass * loops);
  return fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
}

gboolean showExportProgress(gpointer) {
  gdk_threads_enter();
  const std::string &name = main_AudioWriteFile_name;
  const bool running = main_AudioWriteFile_thread.load() != nullptr;
  if (running) {
    const double fraction = exportFraction();
    gchar *text =
        fraction >= 0
            ? g_strdup_printf("Writing %s: %d%%", name.c_str(), static_cast<int>(fraction * 100))
            : g_strdup_printf("Writing %s (endless; Stop ends it)", name.c_str());
    main_UpdateGUI_Statusbar(text, "");
    g_free(text);
  } else {
    progressSource = 0;
    if (main_AudioWriteFile_result.load() == 0) {
      main_UpdateGUI_Statusbar("Audio file written:", name.c_str());
    } else {
      main_UpdateGUI_Statusbar("Audio file not written:", name.c_str());
      gchar *text = g_strdup_printf(
          "The audio file %s could not be written. Check that its folder exists and may be "
          "written to, and that the disk has room.",
          name.c_str());
      main_MessageDialogBox(text, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
      g_free(text);
    }
  }
  gdk_threads_leave();
  return running;
}

// Whether the export may create or replace `path`; else why not. A file or folder without a
// single write permission bit was protected on purpose and is refused even to the superuser,
// whom the bits would not stop: libsndfile would empty the old file before writing.
bool mayWrite(const std::string &path, std::string &why) {
  struct stat st {};
  std::string target = path;
  int how = W_OK;
  if (stat(path.c_str(), &st) != 0) {
    gchar *dir = g_path_get_dirname(path.c_str());
    target = dir;
    g_free(dir);
    how = W_OK | X_OK;
    if (stat(target.c_str(), &st) != 0) {
      why = target + ": " + g_strerror(errno);
      return false;
    }
  }
  if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), how, AT_EACCESS) != 0) {
    why = target + ": " + g_strerror((st.st_mode & 0222) == 0 ? EACCES : errno);
    return false;
  }
  return true;
}

// Runs the save dialog; the chosen file name (empty when none) and list position, or false.
bool askForAudioFile(const std::vector<main_AudioFormat> &formats, std::string &chosen,
                     int &position) {
  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      "Save Audio File", main_window ? GTK_WINDOW(main_window) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE,
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkWidget *box = gtk_vbox_new(FALSE, 4);
  gtk_box_pack_start(GTK_BOX(box),
                     gtk_label_new("Filename extension will be appended automatically according "
                                   "to format chosen below:"),
                     FALSE, FALSE, 0);
  GtkWidget *combo = gtk_combo_box_new_text();
  for (const main_AudioFormat &f : formats) {
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), f.name.c_str());
    MAIN_DBG("Adding format:", f.name.c_str());
  }
  gtk_box_pack_start(GTK_BOX(box), combo, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), box);

  main_MakeAudioFormatsFileFilterString(main_sTmp, main_sTmpSize - 1);
  main_DialogAddFileFilters(dialog, main_sTmp);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), main_AudioWriteFile_formatChoice);
  gchar *base = g_path_get_basename(main_AudioWriteFile_name.c_str());
  gchar *shown = g_filename_to_utf8(base, -1, nullptr, nullptr, nullptr);
  if (shown) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), shown);
  g_free(shown);
  g_free(base);

  bool accepted = main_DialogRunFunc(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  if (accepted) {
    gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    chosen = name ? name : "";
    g_free(name);
    position = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
    accepted = !chosen.empty();
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace

void main_MakeAudioFormatsFileFilterString(char *buffer, int size) {
  if (!buffer || size <= 0) return;
  std::string text = "~Sonaxis Audio Files~";
  std::string last = "ThisHoldsTheLastExtension";
  for (const main_AudioFormat &f : main_AudioFormats()) {
    for (const std::string &extension : f.extensions) {
      if (g_ascii_strcasecmp(extension.c_str(), last.c_str()) == 0) continue;
      text += "*." + extension + ",";
      last = extension;
    }
  }
  text += "~All Files~*";
  g_strlcpy(buffer, text.c_str(), size_t(size));
}

void main_on_export_audio_to_file_activate(void) {
  if (main_CheckSndfileVersion() != 0) return;
  if (BB_Loops.load() <= 0 &&
      main_MessageDialogBox("You are in endless-loop mode. Do you really want to fill all the "
                            "space on your hard drive?",
                            GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO) != 1)
    return;
  if (main_AudioWriteFile_thread.load()) {
    main_MessageDialogBox("You are already writing a file.", GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    return;
  }
  const std::vector<main_AudioFormat> &formats = main_AudioFormats();
  if (main_AudioWriteFile_formatChoice < 0) {
    for (size_t i = 0; i < formats.size(); ++i) {
      if (formats[i].major == SF_FORMAT_WAV) {
        main_AudioWriteFile_formatChoice = int(i);
        MAIN_DBG("[Defaulting to above format]");
        break;
      }
    }
  }
  std::string chosen;
  int position = -1;
  if (!askForAudioFile(formats, chosen, position)) return;
  main_AudioWriteFile_formatChoice = position;
  std::string extension;
  if (position >= 0 && size_t(position) < formats.size()) {
    main_AudioWriteFile_type = formats[size_t(position)].major;
    extension = "." + formats[size_t(position)].extensions.front();
  }
  const std::string final = withoutKnownExtension(chosen) + extension;
  if (main_TestPathOrFileExistence(final.c_str()) == 0 &&
      main_MessageDialogBox(final.c_str(), GTK_MESSAGE_INFO, GTK_BUTTONS_YES_NO) != 1) {
    MAIN_DBG("File already exists, user aborted Write");
    return;
  }
  std::string why;
  if (!mayWrite(final, why)) {
    gchar *text =
        g_strdup_printf("The audio file %s cannot be written.\n%s", final.c_str(), why.c_str());
    main_MessageDialogBox(text, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK);
    g_free(text);
    return;
  }
  main_sPathTemp = final;
  main_AudioWriteFile_name = final;
  MAIN_DBG("New Filename:", final.c_str());
  main_OnButton_Stop();
  if (main_AudioWriteFile_start() != 0) return;
  main_UpdateGUI_Statusbar("Writing", final.c_str());
  if (progressSource == 0)
    progressSource = g_timeout_add(kProgressPeriodMs, showExportProgress, nullptr);
}

void main_on_export_mp3_activate(void) {
  const std::vector<main_AudioFormat> &formats = main_AudioFormats();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].major == SF_FORMAT_MPEG) {
      main_AudioWriteFile_formatChoice = int(i);
      main_on_export_audio_to_file_activate();
      return;
    }
  }
  main_MessageDialogBox(
      "Sorry, Sonaxis2 can't make MP3's yet, but you can make a WAV file then covert it to MP3 "
      "with LAME\nhttps://lame.sourceforge.io/",
      GTK_MESSAGE_INFO, GTK_BUTTONS_OK);
}
