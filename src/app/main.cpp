// The process entry: the start-up sequence, then console mode or the window.
#include <cstdio>
#include <string>

#include <gtk/gtk.h>
#include <libintl.h>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "net/RadozedOru.h"

namespace {

bool consoleOptionGiven() { return cmdline_p + cmdline_i + cmdline_o + cmdline_w + cmdline_s > 0; }

// --group / --join: the network service runs while -p plays (and only then: the other console
// actions render no playback to keep in step); --join invites one member once it runs.
void startConsoleGroup() {
  const bool plays = cmdline_p > 0 && cmdline_s + cmdline_w + cmdline_o == 0;
  if (cmdline_group == 0) return;
  if (!plays) {
    // Said once, so that a user who asked for a group does not wait for members in vain.
    if (cmdline_join_port != 0)
      MAIN_ERR("Ignoring --join; only -p plays in a group");
    else
      MAIN_ERR("Ignoring --group; only -p plays in a group");
    return;
  }
  if (SN_start() != 0) return;
  if (cmdline_join_port != 0) SN_FriendList_Invite(cmdline_join_ip, cmdline_join_port);
}

// Window mode: the toolkit, the window from its UI description, the schedule drawn in its
// graph, then the main loop until quit. 1 when there is no display or no UI description.
int runWindow(int argc, char **argv) {
  gdk_threads_init();
  gtk_set_locale();
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs(
        "sonaxis2: cannot open the display; the window needs an X display "
        "(console options -w, -o, -p and -s need none).\n",
        stderr);
    main_Cleanup();
    return 1;
  }
  add_pixmap_directory("/usr/local/share/sonaxis2/pixmaps");
  main_SetIcon();
  if (main_InitGlade() != 0) {
    main_Cleanup();
    return 1;
  }
  const std::string schedule = main_sCurrentSonaxisFilenameAndPath;
  if (cmdline_preset_given == 0)
    main_XMLReadFile(schedule.c_str(), main_drawing_area, 0);
  else
    main_OpenPresetFile(schedule.c_str());
  main_RunWindowMode();
  main_Cleanup();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Fixed seeds: every run renders the same noise.
  BB_SeedRand(3676, 2676862);
  BB_UserSleep = main_Sleep;

  bindtextdomain("sonaxis2", "/usr/local/lib/locale");
  bind_textdomain_codeset("sonaxis2", "UTF-8");
  textdomain("sonaxis2");

  // Standard output carries WAV data with -o; on POSIX it is already a binary stream.

  main_sCurrentSonaxisFilenameAndPath.clear();
  main_sPathExecutable = (argc > 0 && argv[0]) ? argv[0] : "sonaxis2";
  main_AudioWriteFile_name = "Sonaxis";
  main_ResetScheduleInfo();

  main_ParseCmdLine(argc, argv);
  // A preset stands for a schedule file named on the command line: its file on the shelf.
  main_SelectCommandLinePreset();
  main_InstallInterruptHandler();
  const bool named = !main_sCurrentSonaxisFilenameAndPath.empty();
  main_SetupPathsAndFiles(named ? 0 : 1);
  // A named file that does not exist falls back to the default schedule file, and the default
  // file is created only when it is missing too: an existing one is never overwritten here.
  if (named && main_TestPathOrFileExistence(main_sCurrentSonaxisFilenameAndPath.c_str()) != 0) {
    // Said always: a mistyped name would otherwise render some other schedule unnoticed.
    const std::string missing = "No such schedule file " + main_sCurrentSonaxisFilenameAndPath +
                                ", using the default schedule file";
    main_sCurrentSonaxisFilenameAndPath.clear();
    main_SetupPathsAndFiles(1);
    MAIN_ERR(missing.c_str(), main_sCurrentSonaxisFilenameAndPath.c_str());
  }
  if (main_TestPathOrFileExistence(main_sCurrentSonaxisFilenameAndPath.c_str()) != 0)
    main_WriteDefaultFile();

  // Console mode renders and streams on a headless server: it needs neither a display nor the
  // UI description, and never builds the window.
  if (consoleOptionGiven()) {
    // The schedule goes into the graph and the engine; after a failed load the engine holds
    // no voices, and the console refuses to render.
    const std::string schedule = main_sCurrentSonaxisFilenameAndPath;
    main_ScheduleLoadResult = main_XMLReadFile(schedule.c_str(), nullptr, 0);
    MAIN_DBG("Entering console mode");
    main_sonaxis_guiflag = 0;
    startConsoleGroup();
    const int status = main_RunCmdLineMode();
    if (main_InterruptFlag.load()) MAIN_DBG("Caught Ctrl-C");
    main_Cleanup();
    return status;
  }

  return runWindow(argc, argv);
}
