// The window's side of playback: play/pause, stop, forward, rewind and the progress-bar seek;
// the progress, run-time and status texts; the loop entry; volume, balance and swap; and the
// 128-ms timer that carries graph edits to the engine and refreshes what moves.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

float main_OverallVolume = 1.0f;
float main_OverallBalance = 0.0f;
const char *const main_sSec = "sec ";
const char *const main_sMin = "min ";
const char *const main_sInf = "inf";

namespace {

constexpr double kFrameRate = 44100.0;
int timerPhase = 0;  // 1, 2, 3, 0, ...: the timer's four kinds of work take turns

bool exportRunning() { return main_AudioWriteFile_thread.load() != nullptr; }

// The play/pause button's label and stock image.
void showPlayButton(GtkWidget *button, bool playing) {
  if (!button) return;
  gtk_button_set_label(GTK_BUTTON(button), playing ? "_Pause" : "_Play");
  gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_stock(playing ? "gtk-media-pause" : "gtk-media-play",
                                                GTK_ICON_SIZE_BUTTON));
}

// Opens the sound output anew when none is open; true when a stream exists afterwards.
bool ensureStream() {
  if (playAudio_SoundStream.load()) return true;
  playAudio_SoundCleanup();
  main_playAudio_SoundInit();
  return playAudio_SoundStream.load() != nullptr;
}

void pause(GtkWidget *button) {
  if (PaStream *stream = playAudio_SoundStream.load())
    if (Pa_IsStreamStopped(stream) == 0) Pa_StopStream(stream);
  showPlayButton(button, false);
  main_UpdateGUI_Status("Paused");
}

void startPlaying(GtkWidget *button) {
  sonaxis_pauseflag = 0;
  playAudio_SoundStart();
  if (BB_InfoFlag.load() & BB_COMPLETED) {
    BB_CurrentSampleCountLooped.store(0);
    BB_InfoFlag.fetch_and(~BB_COMPLETED);
  }
  showPlayButton(button, true);
  main_UpdateGUI_Status("Playing");
}

void setLabel(GtkWidget *label, const char *text) {
  if (label) gtk_label_set_text(GTK_LABEL(label), text);
}

}  // namespace

void main_OnButton_Play(GtkWidget *button) {
  SN_Time_ResetSeniority();
  if (exportRunning()) return;
  if (!playAudio_SoundStream.load()) {
    if (!ensureStream()) return;
    startPlaying(button);
    return;
  }
  sonaxis_pauseflag = ~sonaxis_pauseflag;
  if (sonaxis_pauseflag == -1)
    pause(button);
  else
    startPlaying(button);
}

void main_OnButton_Stop(void) {
  SN_Time_ResetSeniority();
  BB_WriteStopFlag.store(1);
  if (!exportRunning()) {
    if (!playAudio_SoundStream.load()) {
      if (ensureStream()) showPlayButton(main_buttonPlayPause, false);
    } else {
      pause(main_buttonPlayPause);
    }
  }
  sonaxis_pauseflag = -1;
  BB_Reset();
  main_UpdateGUI_Status("Stopped");
}

void main_OnButton_ForwardRewind(float fraction) {
  SN_Time_ResetSeniority();
  if (fraction < 0) BB_ResetAllVoices();
  const double pass = BB_TotalDuration.load() * kFrameRate;
  double target = std::trunc(BB_CurrentSampleCount.load() + fraction * pass);
  if (target < 0) target = 0;
  if (target > pass) target = std::trunc(pass);
  // The pass counters stay: a jump never crosses into another pass.
  BB_CurrentSampleCount.store(static_cast<uint32_t>(target));
}

gboolean main_progressbar_button_press_event(GtkWidget *bar, GdkEventButton *event) {
  // The frame counters are not replaced while the generator is inside its voice loop.
  while (BB_InCriticalLoopFlag.load() == 1) {
    MAIN_DBG("In critical loop, waiting");
    main_Sleep(100);
  }
  const int width = bar->allocation.width;
  const float f = width > 0 ? static_cast<float>(event->x / width) : 0.0f;
  const double span = kFrameRate * BB_TotalDuration.load();
  const int loops = BB_Loops.load();
  if (loops <= 1) {
    MAIN_DBG("factoring simple progressbar");
    BB_CurrentSampleCount.store(static_cast<uint32_t>(span * f));
  } else {
    MAIN_DBG("factoring progressbar loops:", loops);
    // The frame counters are 32 bits: a click beyond that many frames goes to the last one.
    const double frames = std::fmin(std::trunc(loops * span * f), double(UINT32_MAX));
    const uint32_t total = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    const uint32_t per = static_cast<uint32_t>(span);
    // A pass shorter than one frame has no place to seek to.
    if (per > 0) {
      const uint32_t passes = total / per;
      BB_LoopCount.store(loops - static_cast<int>(passes));
      BB_CurrentSampleCount.store(total % per);
      BB_CurrentSampleCountLooped.store(total - total % per);
      if (SN_DebugFlag) MAIN_DBG("New BB_LoopCount:", BB_LoopCount.load());
      main_UpdateGUI_entryLoops();
      main_UpdateGUI_ProjectedRuntime();
    }
  }
  SN_Time_ResetSeniority();
  return FALSE;
}

void main_UpdateGUI_Progressbar(void) {
  if (!main_ProgressBar) return;
  const uint32_t elapsed =
      (BB_CurrentSampleCount.load() + BB_CurrentSampleCountLooped.load()) / 44100u;
  const double total = BB_TotalDuration.load();
  const int loops = BB_Loops.load();
  double fraction = 0;
  if (total > 0 && loops >= 1) {
    fraction = elapsed / static_cast<float>(total * loops);
    if (fraction > 1) fraction = 1;
    if (fraction < 0) fraction = 0;
  }
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(main_ProgressBar), fraction);
}

void main_UpdateGUI_Labels(void) {
  main_FormatProgressString();
  setLabel(main_labelCurrentRuntime, main_sTmp);
  const int info = BB_InfoFlag.load();
  if (info == 0) return;
  if (info & BB_COMPLETED) {
    sonaxis_pauseflag = 0;
    main_OnButton_Stop();
    main_UpdateGUI_Status("Schedule Completed");
  }
  if (info & BB_NEWLOOP) BB_InfoFlag.fetch_and(~BB_NEWLOOP);
}

void main_UpdateGUI_PlaceInGraph(void) {
  if (main_drawing_area) SG_DrawGraph(main_drawing_area);
}

gboolean main_UpdateGUI(void) {
  if (++timerPhase > 3) timerPhase = 0;
  gdk_threads_enter();
  // Ctrl-C, TERM or HUP from the terminal that started the window: the handler only raised the
  // flag, and the window ends here as Quit ends it, through the one shutdown.
  if (main_InterruptFlag.load()) {
    MAIN_DBG("Caught Ctrl-C");
    main_quit();
    gdk_threads_leave();
    return FALSE;
  }
  if (main_vscale_Y_mousebuttondown)
    main_slider_XY_handler(main_vscale_Y, 0);
  else if (main_hscale_X_mousebuttondown)
    main_slider_XY_handler(0, main_hscale_X);
  switch (timerPhase) {
    case 0:
      if (SG_DataHasChanged == 1) {
        main_LoadBinauralBeatSoundEngine();
        SG_DataHasChanged = 0;
      }
      break;
    case 1:
      main_UpdateGUI_PlaceInGraph();
      break;
    case 2:
      main_UpdateGUI_Progressbar();
      if (SG_GraphHasChanged == 1) {
        main_UpdateGUI_Voices(main_vboxVoices);
        SG_GraphHasChanged = 0;
      }
      break;
    default:
      main_UpdateGUI_Labels();
      break;
  }
  gdk_threads_leave();
  return TRUE;
}

void main_UpdateGUI_Status(const char *text) {
  char status[main_sTmpSize];
  std::snprintf(status, sizeof status, "Status: %s", text);
  setLabel(main_labelStatus, status);
}

void main_UpdateGUI_Statusbar(const char *a, const char *b) {
  if (!main_Statusbar) return;
  GtkStatusbar *bar = GTK_STATUSBAR(main_Statusbar);
  const guint context = gtk_statusbar_get_context_id(bar, "SC");
  gtk_statusbar_pop(bar, context);
  gchar *text = g_strdup_printf("%s %s", a ? a : "", b ? b : "");
  gtk_statusbar_push(bar, context, text);
  g_free(text);
}

void main_UpdateGUI_entryLoops(void) {
  if (!main_entryLoops) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d", BB_Loops.load());
  gtk_entry_set_text(GTK_ENTRY(main_entryLoops), text);
}

void main_on_entryLoops_activate(GtkEntry *entry) {
  const double value = g_ascii_strtod(gtk_entry_get_text(entry), nullptr);
  // Truncated toward zero; a negative count arrives as a large unsigned one, as typed.
  const long long passes =
      std::isfinite(value)
          ? static_cast<long long>(std::trunc(std::fmax(std::fmin(value, 4e9), -4e9)))
          : 0;
  main_SetLoops(static_cast<unsigned>(passes));
}

void main_on_hscaleVolume(float value) {
  main_OverallVolume = 0.01f * value;
  main_ProcessVolBal();
}

void main_on_hscaleBalance(float value) {
  main_OverallBalance = 0.01f * value;
  main_ProcessVolBal();
}

void main_ProcessVolBal(void) {
  const double volume = main_OverallVolume;
  const double b = main_OverallBalance;
  BB_VolumeOverall_left.store(volume);
  BB_VolumeOverall_right.store(volume);
  // Only one channel is ever attenuated.
  if (b > 0)
    BB_VolumeOverall_left.store(volume * (1 - std::fabs(b)));
  else
    BB_VolumeOverall_right.store(volume * (1 - std::fabs(b)));
}

void main_UpdateGUI_UserDataInfo(void) {
  if (main_checkbuttonSwapStereo && BB_StereoSwap.load() != 0)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_checkbuttonSwapStereo), TRUE);
  const double L = BB_VolumeOverall_left.load();
  const double R = BB_VolumeOverall_right.load();
  if (std::isnan(L) || std::isnan(R)) return;
  double volume, balance;
  if (L > R) {
    volume = L;
    balance = R / L - 1;
  } else if (L < R) {
    volume = R;
    balance = 1 - L / R;
  } else {
    volume = R;
    balance = 0;
  }
  // Setting the sliders runs their handlers, which recompute the gains from the slider values.
  if (main_hscaleVolume) gtk_range_set_value(GTK_RANGE(main_hscaleVolume), volume * 100);
  if (main_hscaleBalance) gtk_range_set_value(GTK_RANGE(main_hscaleBalance), balance * 100);
}

void main_UpdateGUI_FileInfo(const char *filename) {
  const std::string name = filename ? filename : "";
  main_sCurrentSonaxisFilenameAndPath = name;
  const auto show = [](GtkWidget *label, const char *format, const char *value) {
    if (!label) return;
    gchar *text = g_strdup_printf(format, value ? value : "");
    gtk_label_set_text(GTK_LABEL(label), text);
    g_free(text);
  };
  show(main_labelFileName, "File: %s", name.c_str());
  show(main_labelFileAuthor, "Author: %s", main_Info_Author);
  show(main_labelFileDescription, "Description: %s", main_Info_Description);
  show(main_labelFileTitle, "Title: %s", main_Info_Title);
}
