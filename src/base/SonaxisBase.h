// SonaxisBase: the shell services every module may use, below all of them: log lines, the
// program's paths, the shared text buffer, sleeping, and the mode flag. Depends on nothing
// else of the program. Its GTK- and GLib-free core (log lines, platform calls) is in
// base/LogLine.h and base/Platform.h, which the engine, graph and network modules use.
#pragma once

#include <string>

#include "base/LogLine.h"

// ---- Constants ----------------------------------------------------------------------------

constexpr const char *main_SonaxisVersion = "0.1.20080229b9";  // shown by -h
constexpr int main_sTmpSize = 520;                             // bytes of main_sTmp

// ---- Globals ------------------------------------------------------------------------------
// Main thread only: set during start-up, read afterwards.

extern int cmdline_d;             // how often -d was given: debug lines appear when above 0
extern int main_sonaxis_guiflag;  // 1 in window mode, 0 in console mode (set as a mode begins)

extern std::string main_sPathExecutable;      // how the program was invoked (argv[0])
extern std::string main_sPathCurrentWorking;  // working directory at start-up, no trailing '/'
extern std::string main_sPathSonaxis;         // program directory: the default schedule's home
extern std::string main_sPathTemp;            // scratch path (export names, temporary dir)
extern std::string main_sCurrentSonaxisFilenameAndPath;  // the current schedule file
extern char main_sTmp[main_sTmpSize];  // shared text buffer for status and progress texts

// ---- Paths --------------------------------------------------------------------------------

// Finds the working and program directories; with 1 the default schedule becomes current.
void main_SetupPathsAndFiles(int setDefaultFile);
// 0 when the file or directory exists, non-zero when it does not.
int main_TestPathOrFileExistence(const char *path);
// Removes one trailing '\' or '/' from a path.
void main_FixPathTerminator(char *path);
void main_FixPathTerminator(std::string &path);

// ---- Memory -------------------------------------------------------------------------------

// Frees a string or block GLib allocated: the deleter of std::unique_ptr for GLib's results.
struct main_GFree {
  void operator()(void *p) const;
};

// ---- Sleeping -----------------------------------------------------------------------------

// Suspends the calling thread; the engine sleeps through it too.
void main_Sleep(unsigned long microseconds);

// ---- Log lines ----------------------------------------------------------------------------
// "file line: message [value]" on standard error: debug lines only with -d, error lines
// ("#Error#") always. Use the macros, which fill in the source file and line.

void main_LogDebug(const char *file, int line, const char *message);
void main_LogDebug(const char *file, int line, const char *message, int value);
void main_LogDebug(const char *file, int line, const char *message, unsigned value);
void main_LogDebug(const char *file, int line, const char *message, double value);
void main_LogDebug(const char *file, int line, const char *message, const char *value);
void main_LogDebug(const char *file, int line, const char *message, const void *value);
// main_LogError (base/LogLine.h) writes the error lines.

#define MAIN_DBG(...) main_LogDebug(__FILE__, __LINE__, __VA_ARGS__)
#define MAIN_ERR(...) main_LogError(__FILE__, __LINE__, __VA_ARGS__)

// ---- Window services ----------------------------------------------------------------------
// What the lower modules ask of the window: message boxes, the status bar, the file labels,
// the loop and run-time displays, the voices panel and the transport. The window installs its
// services when it is built; until then, and in console mode, the inert defaults show nothing
// and answer every question with No. Tests install their own. Main thread only.

class main_WindowServices {
 public:
  virtual ~main_WindowServices() = default;
  // Shows a message (type 0 information, 1 warning, 2 question, 3 error; buttons 1 OK,
  // 4 Yes and No) and waits for the answer: 1 for OK or Yes, else 0.
  virtual int MessageDialogBox(const char *message, int type, int buttons);
  // Shows `a`, one blank and `b` in the status bar.
  virtual void UpdateGUI_Statusbar(const char *a, const char *b);
  // Shows the schedule file's name, title, description and author.
  virtual void UpdateGUI_FileInfo(const char *filename);
  // Shows the projected run-time text composed by the loader.
  virtual void ShowProjectedRuntime(const char *text);
  // Shows the loop count in the loop entry.
  virtual void UpdateGUI_entryLoops();
  // Sets the volume, balance and swap controls from the engine's overall gains.
  virtual void UpdateGUI_UserDataInfo();
  // Rebuilds the voices panel from the graph.
  virtual void UpdateGUI_Voices();
  // Stops playback and rewinds to the start.
  virtual void OnButton_Stop();
};

// The services in force: the window's once it is built, else the inert ones.
main_WindowServices &main_Window();
// Installs `services` (kept, not owned); nullptr goes back to the inert ones.
void main_SetWindowServices(main_WindowServices *services);
