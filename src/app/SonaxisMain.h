// SonaxisMain: the application shell. Start-up, the command line, the console renderer, the
// interrupt and the one shutdown sequence. The services the lower modules share (log lines,
// paths, the shared text buffer, engine loading) are in the base and the loader below.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/SonaxisBase.h"
#include "loader/SonaxisLoader.h"

// ---- Constants ----------------------------------------------------------------------------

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
extern int cmdline_p;  // -p: play through the sound card
extern int cmdline_i;  // -i: progress line on the terminal
// --group: the network service runs while -p plays; --join ADDRESS[:PORT] implies it and
// invites that member (address and port in network byte order, port 0 without --join).
extern int cmdline_group;
extern uint32_t cmdline_join_ip;
extern uint16_t cmdline_join_port;
// --preset NAME: how often it was given, and the last NAME: the ready schedule to load
// instead of a schedule file ("list" lists them).
extern int cmdline_preset_given;
extern std::string cmdline_preset;

extern int sonaxis_pauseflag;         // transport: -1 paused or stopped, 0 playing
extern unsigned int GUIUpdateHandle;  // id of the periodic window-update timer, 0 when none

extern int main_ScheduleLoadResult;          // what loading the schedule at start-up gave: 0 loaded
extern std::atomic<int> main_InterruptFlag;  // set by Ctrl-C, TERM or HUP; the action then ends

// ---- Start-up and command line ------------------------------------------------------------

// Reads the options and schedule file names; ends the process on -h or a wrong option.
void main_ParseCmdLine(int argc, char **argv);
// Catches Ctrl-C, TERM and HUP, except each one the process was started ignoring.
void main_InstallInterruptHandler();
// The interrupt handler: asks the running action to stop, the shutdown following outside it;
// a second interrupt ends the process at once with status 130.
void main_InterceptCtrl_C(int signal);

// Hands a file to the desktop's text editor (its default application for plain text), else to
// $VISUAL or $EDITOR, started detached without a shell; 0 when one started, else 1 with the
// reason in `why`.
int main_OpenInTextEditor(const char *path, std::string &why);
// Where the program's data (UI description, presets) may be, in the order to look: the
// installation's data directory, the program's own directory (a build) and ../share/sonaxis2
// from there (a relocated installation). Never the working directory.
std::vector<std::string> main_DataDirectories();

// ---- Presets ------------------------------------------------------------------------------
// The shelf: a directory of ready schedules installed with the program, each a NAME.sonaxis
// file whose NAME is made of letters, digits, '-' and '_'.

// One ready schedule: its name, the title its information gives (the name when it has none),
// and its file on the shelf.
struct main_Preset {
  std::string name, title, path;
};

// The shelf directory to use instead of looking for one (tests); empty: look for it.
extern std::string main_PresetShelfDirectory;

// True when `name` has the form of a preset name (1 to 64 letters, digits, '-' or '_').
bool main_IsPresetName(const std::string &name);
// The shelf directory: the data directory, beside the program, or ../share/sonaxis2 from it,
// the first that has one; empty when none does.
std::string main_PresetDirectory();
// The presets on the shelf, sorted by name; empty without a shelf.
std::vector<main_Preset> main_PresetList();
// Looks `name` up among the shelf's presets (never as a path); true and *found when it is one.
bool main_FindPreset(const std::string &name, main_Preset *found);
// --preset: prints the list ("list") and exits 0, ends with status 1 after naming the valid
// names when NAME is none of them, else makes the preset's file the schedule to load.
void main_SelectCommandLinePreset();

// ---- Console mode -------------------------------------------------------------------------

// Performs the one console action the options asked for (-s, -w, -o or -p); the exit status:
// 0, or 1 when -w, -o or -p have no loaded schedule to render, when -w names the schedule file,
// when -w could not create or write its file, or when -s would write into the presets' shelf.
int main_RunCmdLineMode();
// Repaints the progress line on row 2 of the terminal.
void main_UpdateTerminalGUI(FILE *stream);

// ---- Shutdown -----------------------------------------------------------------------------

// The one shutdown: stops the writer (waiting for its file to close) and frees everything.
void main_Cleanup();
