// SonaxisMain: the application shell. Start-up, the command line, the program's paths, the
// console renderer, the interrupt and the one shutdown sequence, plus the shell helpers that
// the window, the files and the sound modules share (log lines, the shared text buffer).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// ---- Constants ----------------------------------------------------------------------------

constexpr const char *main_SonaxisVersion = "0.1.20080229b9";  // shown by -h
constexpr int main_sTmpSize = 520;                              // bytes of main_sTmp
extern const char *const main_SonaxisHelpShort;  // "Try `sonaxis -h' ..." after a wrong option
extern const char *const main_SonaxisHelp;       // the 21-line usage text of -h

// ---- Globals ------------------------------------------------------------------------------
// All of these belong to the main thread, except main_InterruptFlag, which the interrupt
// handler sets (and reads, to tell a second interrupt from the first) and the console loops,
// the window and the shutdown read.

// How often each console option was seen on the command line (0 when absent).
extern int cmdline_w;  // -w FILE: render to an audio file (reset to 0 when -s wins)
extern int cmdline_a;  // -a N: a sound device was named
extern int cmdline_s;  // -s: write the default schedule file
extern int cmdline_o;  // -o: stream WAV to standard output
extern int cmdline_d;  // -d: debug lines on standard error
extern int cmdline_p;  // -p: play through the sound card
extern int cmdline_i;  // -i: progress line on the terminal
// --group: the network service runs while -p plays; --join ADDRESS[:PORT] implies it and
// invites that member (address and port in network byte order, port 0 without --join).
extern int cmdline_group;
extern uint32_t cmdline_join_ip;
extern uint16_t cmdline_join_port;

extern int main_sonaxis_guiflag;  // 1 in window mode, 0 in console mode (set as a mode begins)
extern int sonaxis_pauseflag;     // transport: -1 paused or stopped, 0 playing
extern unsigned int GUIUpdateHandle;  // id of the periodic window-update timer, 0 when none

extern std::string main_sPathExecutable;      // how the program was invoked (argv[0])
extern std::string main_sPathCurrentWorking;  // working directory at start-up, no trailing '/'
extern std::string main_sPathSonaxis;         // program directory: the default schedule's home
extern std::string main_sPathTemp;            // scratch path (export names, temporary dir)
extern std::string main_sCurrentSonaxisFilenameAndPath;  // the current schedule file
extern char main_sTmp[main_sTmpSize];  // shared text buffer for status and progress texts

extern int main_ScheduleLoadResult;  // what loading the schedule at start-up gave: 0 loaded
extern std::atomic<int> main_InterruptFlag;  // set by Ctrl-C, TERM or HUP; the action then ends

// ---- Start-up and command line ------------------------------------------------------------

// Reads the options and schedule file names; ends the process on -h or a wrong option.
void main_ParseCmdLine(int argc, char **argv);
// Finds the working and program directories; with 1 the default schedule becomes current.
void main_SetupPathsAndFiles(int setDefaultFile);
// 0 when the file or directory exists, non-zero when it does not.
int main_TestPathOrFileExistence(const char *path);
// Removes one trailing '\' or '/' from a path.
void main_FixPathTerminator(char *path);
void main_FixPathTerminator(std::string &path);
// Catches Ctrl-C, TERM and HUP, except each one the process was started ignoring.
void main_InstallInterruptHandler();
// The interrupt handler: asks the running action to stop, the shutdown following outside it;
// a second interrupt ends the process at once with status 130.
void main_InterceptCtrl_C(int signal);

// ---- Console mode -------------------------------------------------------------------------

// Performs the one console action the options asked for (-s, -w, -o or -p); the exit status:
// 0, or 1 when -w, -o or -p have no loaded schedule to render, when -w names the schedule file
// or when -w could not create or write its file.
int main_RunCmdLineMode();
// Repaints the progress line on row 2 of the terminal.
void main_UpdateTerminalGUI(FILE *stream);

// ---- Progress texts -----------------------------------------------------------------------

// Composes "Progress: ... (Loop: n/m)" from the engine's position into main_sTmp.
void main_FormatProgressString();
// Composes "Projected Runtime: ..." into main_sTmp and shows it when there is a window.
void main_UpdateGUI_ProjectedRuntime();

// ---- Loop count ---------------------------------------------------------------------------

// Sets the number of passes (0: forever), keeping the current pass's number where it can.
void main_SetLoops(unsigned loops);

// ---- Engine loading -----------------------------------------------------------------------

// Copies the schedule graph into the engine, replacing its voices.
void main_LoadBinauralBeatSoundEngine();

// ---- Shutdown and platform ----------------------------------------------------------------

// The one shutdown: stops the writer (waiting for its file to close) and frees everything.
void main_Cleanup();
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
void main_LogError(const char *file, int line, const char *message);
void main_LogError(const char *file, int line, const char *message, int value);
void main_LogError(const char *file, int line, const char *message, const char *value);

#define MAIN_DBG(...) main_LogDebug(__FILE__, __LINE__, __VA_ARGS__)
#define MAIN_ERR(...) main_LogError(__FILE__, __LINE__, __VA_ARGS__)
