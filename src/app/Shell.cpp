// The shell's shared state and its one shutdown sequence, which every ending runs: the end of
// a console action, an interrupt, and (with the window) the end of the main loop.
#include "app/SonaxisMain.h"

#include <gdk/gdk.h>
#include <glib.h>

#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

int sonaxis_pauseflag = -1;
unsigned int GUIUpdateHandle = 0;
int main_ScheduleLoadResult = -1;  // nothing is loaded until start-up loads the schedule

namespace {
// How often the shutdown looks whether the writer has closed its file.
constexpr unsigned long kWriterPollMicroseconds = 20000;
}  // namespace

void main_Cleanup() {
  SN_stop();
  // The writer is stopped after its current block and waited for, so the file it writes is
  // always closed and complete before the process ends.
  if (main_AudioWriteFile_thread.load()) {
    MAIN_DBG("Aborting audio write file thread");
    BB_WriteStopFlag.store(1);
    while (main_AudioWriteFile_thread.load()) main_Sleep(kWriterPollMicroseconds);
  }
  // Stopping waits for the last callback, so nothing renders while the voices are freed.
  playAudio_SoundCleanup();
  BB_CleanupVoices();
  SG_Cleanup();
  main_AudioWriteFile_name.clear();
  for (char **info : {&main_Info_Title, &main_Info_Description, &main_Info_Author}) {
    g_free(*info);
    *info = nullptr;
  }
  if (main_AudioDataCount > 0) main_CleanupAudioFileData();
  // The GDK lock is held only around the window's main loop.
  if (main_sonaxis_guiflag == 1) {
    MAIN_DBG("Calling gdk_threads_leave");
    gdk_threads_leave();
  }
}
