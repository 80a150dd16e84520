// SonaxisWindow: the main window. Built from the UI description "sonaxis2.glade", whose
// handlers are connected from one table of names and functions; transport, progress and
// status; the graph area with its views, sliders and keyboard; the voices panel and the edit
// commands; About and Preferences; the message box and the number dialog. Everything here
// runs on the GUI thread.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "graph/ScheduleGUI.h"

// ---- Constants ----------------------------------------------------------------------------

constexpr unsigned main_UpdateGUI_PeriodMs = 128;  // period of the window's update timer
extern const unsigned char main_SonaxisIcon[];     // the window icon, a 48x48 PNG file image
extern const unsigned main_SonaxisIconSize;        // bytes of main_SonaxisIcon

// ---- Records ------------------------------------------------------------------------------

// One row of the handler table: the name the UI description uses and the function it means.
struct main_HandlerRow {
  const char *name;
  GCallback function;
};

// ---- Globals ------------------------------------------------------------------------------
// Widgets found in the UI description (never freed by the program; null when missing or after
// the window is gone), the off-screen image, and the state of the sliders and keys. GUI thread
// only: the timer and the handlers share them; the engine's words they touch are its atomics.

extern GtkWidget *main_window;                 // the top-level window
extern GtkWidget *main_ProgressBar;            // progress of the whole schedule
extern GtkWidget *main_drawing_area;           // the schedule graph
extern GtkWidget *main_Statusbar;              // latest sound-system message
extern GtkWidget *main_buttonPlayPause;        // play/pause button
extern GtkWidget *main_togglebuttonViewFreq;   // view radio: base frequency
extern GtkWidget *main_togglebuttonViewBeat;   // view radio: beat frequency
extern GtkWidget *main_togglebuttonViewVol;    // view radio: volume
extern GtkWidget *main_togglebuttonViewBal;    // view radio: balance
extern GtkWidget *main_vboxVoices;             // container of the voices panel
extern GtkWidget *main_labelFileName;          // "File: ..."
extern GtkWidget *main_labelFileAuthor;        // "Author: ..."
extern GtkWidget *main_labelFileDescription;   // "Description: ..."
extern GtkWidget *main_labelFileTitle;         // "Title: ..."
extern GtkWidget *main_labelStatus;            // "Status: ..."
extern GtkWidget *main_labelTotalRuntime;      // "Projected Runtime: ..."
extern GtkWidget *main_labelCurrentRuntime;    // "Progress: ..."
extern GtkWidget *main_entryLoops;             // number of passes
extern GtkWidget *main_hscaleVolume;           // overall volume, 0 to 100
extern GtkWidget *main_hscaleBalance;          // balance, -100 (left) to 100 (right)
extern GtkWidget *main_checkbuttonSwapStereo;  // exchanges the channels

extern float main_OverallVolume;     // 0 to 1, from the volume slider
extern float main_OverallBalance;    // -1 (left) to 1 (right), from the balance slider
extern const char *const main_sSec;  // "sec "
extern const char *const main_sMin;  // "min "
extern const char *const main_sInf;  // "inf"

extern GdkPixmap *main_pixmap_Graph;       // off-screen image of the graph, the area's size
extern int main_KeyDown;                   // 1 from a movement key until the next key release
extern int main_hscale_X_mousebuttondown;  // 1 while the mouse holds the X slider
extern int main_vscale_Y_mousebuttondown;  // 1 while the mouse holds the Y slider
extern float main_hscale_X;                // X deflection while held, else 0
extern float main_vscale_Y;                // Y deflection (negated value) while held, else 0
extern int main_hscale_X_scaleflag;        // non-zero: the X slider stretches time
extern int main_vscale_Y_scaleflag;        // non-zero: the Y slider scales values

// Runs a modal dialog and returns its response; tests replace it to answer for the user.
extern gint (*main_DialogRunFunc)(GtkDialog *dialog);

// ---- Window set-up ------------------------------------------------------------------------

// Puts a copy of `dir` at the front of the pixmap directory list.
void add_pixmap_directory(const char *dir);
// The first listed directory holding `name`, joined with '/', as a new string (g_free), or null.
gchar *locate_pixmap_file(const char *name);
// An image widget of the named pixmap file; an empty image (and a warning) when not found.
GtkWidget *create_pixmap(GtkWidget *widget, const char *name);
// A pixel buffer of the named pixmap file (unref it), or null when missing or unreadable.
GdkPixbuf *create_pixbuf(const char *name);
// The widget stored under `name` on the top-level of `widget`, or null with a warning.
GtkWidget *lookup_widget(GtkWidget *widget, const char *name);
// Sets `description` on each accessibility action of `action` named `name`.
void glade_set_atk_action_description(AtkAction *action, const char *name, const char *description);

// Where the UI description is looked for, in order: the installed places, the working
// directory, the data directory of this build and the program's own directory.
std::vector<std::string> main_GladeFileCandidates();
// Loads the UI description, connects every handler, fills the widget globals and installs
// the window services; 0 on success, -1 (after an error line) when no UI description loads.
int main_InitGlade(void);
// Makes the embedded icon the default icon of every window (read from memory, no file).
void main_SetIcon(void);
// Window mode after the schedule is loaded: view, sound output, stopped transport, labels,
// timer and drop target; then runs the main loop until quit.
void main_RunWindowMode(void);
// Stops the update timer, frees the schedule graph and leaves the main loop.
void main_quit(void);
// Hands a key press with this modifier state and key value to the graph's key handler.
int main_EventToKeypress(unsigned state, unsigned keyval);

// The handler table: every handler the UI description may name, with its function.
const std::vector<main_HandlerRow> &main_HandlerTable();

// ---- Transport, progress and status -------------------------------------------------------

// Toggles between playing and paused (opening the sound output when there is none).
void main_OnButton_Play(GtkWidget *button);
// Stops playback (and a running export) and rewinds to the start.
void main_OnButton_Stop(void);
// Jumps by `fraction` of one pass, never past either end of the pass.
void main_OnButton_ForwardRewind(float fraction);
// Seeks to the clicked place of the whole schedule, all passes.
gboolean main_progressbar_button_press_event(GtkWidget *bar, GdkEventButton *event);
// The 128-ms timer: slider steps every tick, then in turn engine reload, graph redraw,
// progress bar with voices panel, labels. Always TRUE.
gboolean main_UpdateGUI(void);
// Shows the fraction of the schedule played, in whole seconds.
void main_UpdateGUI_Progressbar(void);
// Shows the progress text and notices the end of the schedule.
void main_UpdateGUI_Labels(void);
// Redraws the graph with its play-position line.
void main_UpdateGUI_PlaceInGraph(void);
// Shows "Status: text".
void main_UpdateGUI_Status(const char *text);
// Shows `a`, one blank and `b` as the status bar's only message.
void main_UpdateGUI_Statusbar(const char *a, const char *b);
// Shows the number of passes in the loop entry.
void main_UpdateGUI_entryLoops(void);
// Reads the loop entry (locale-independent; no number is 0, forever) into main_SetLoops.
void main_on_entryLoops_activate(GtkEntry *entry);
// Volume slider (0 to 100) to the engine's gains.
void main_on_hscaleVolume(float value);
// Balance slider (-100 to 100) to the engine's gains.
void main_on_hscaleBalance(float value);
// The engine's two channel gains from the overall volume and balance.
void main_ProcessVolBal(void);
// The volume, balance and swap controls from the engine's gains and swap flag.
void main_UpdateGUI_UserDataInfo(void);
// Shows the file's name and schedule information in the four file labels.
void main_UpdateGUI_FileInfo(const char *filename);

// ---- Graph view and keyboard --------------------------------------------------------------

// Copies the exposed part of the off-screen image to the screen; FALSE.
gboolean main_expose_event(GtkWidget *graph, GdkEventExpose *event);
// Makes a new off-screen image of the widget's size and redraws into it; TRUE.
gboolean main_configure_event(GtkWidget *graph);
// Nothing; 0.
int main_realize(void);
// Mouse press to the graph's pointer editing; reloads the engine when the data changed.
gboolean main_button_press_event(GtkWidget *graph, GdkEventButton *event);
// Mouse release to the graph's pointer editing; reloads the engine when the data changed.
gboolean main_button_release_event(GtkWidget *graph, GdkEventButton *event);
// Pointer motion to the graph's pointer editing.
gboolean main_motion_notify_event(GtkWidget *graph, GdkEventMotion *event);
// The key table (control, shift, plain) on the graph; reads only state and keyval; 0.
int main_key_press_event(GtkWidget *graph, GdkEventKey *event);
// Ends a held movement key (the next one takes a new undo snapshot); 0.
int main_key_release_event(void);
// Moves the selected points by pixels, one undo snapshot per held key.
void main_key_arrowkeyhandler(GtkWidget *graph, int dy, int dx);
// Shows the view of one of the four view radio buttons.
void main_SetGraphType(GtkWidget *button);
// X slider pressed (1) or released (0).
void main_hscale_X_button_event(GtkRange *slider, int pressed);
// Y slider pressed (1) or released (0).
void main_vscale_Y_button_event(GtkRange *slider, int pressed);
// X slider moved: the deflection while held, else back to 0.
void main_hscale_X_value_change(GtkRange *slider);
// Y slider moved: the negated deflection while held, else back to 0.
void main_vscale_Y_value_change(GtkRange *slider);
// One slider step: moves or scales the selected points by dy (up) and dx (later).
void main_slider_XY_handler(float dy, float dx);
// A new schedule of `voices` default voices, one pass, named untitled.sonaxis.
void main_NewGraph(int voices);

// ---- Voices panel and voice commands -----------------------------------------------------
// The panel beside the graph: a header with the counts, then one row per voice (view box, mute
// box, the voice's text; the selected voice's text underlined). Row i is voice i of the list
// and engine voice i.

// Throws the panel away and builds it again inside `container` from the graph.
void main_UpdateGUI_Voices(GtkWidget *container);
// Puts the row text of `voice` ("0 [Binaural Beat] Voice 0 (1,0)") into main_sTmp; empty for
// no voice.
void main_VoiceInfoFormatter(SG_Voice *voice);
// The voice at position `index` of the list (0 is the first), or null past the end.
SG_Voice *main_VoiceGetIndex(int index);
// A row's view box: unticked hides the voice from the graph (it still sounds).
void main_callback_VoicesView(GtkToggleButton *box, int index);
// A row's mute box: ticked silences the voice in the engine at once.
void main_callback_VoicesMute(GtkToggleButton *box, int index);
// A press on a row's text selects the voice; the right button also opens its properties. FALSE.
gboolean main_callback_VoicesProperties(GtkWidget *area, GdkEventButton *event, int index);
// The Voice Properties dialog for `voice`, or for a new voice when null: GTK_RESPONSE_OK when
// accepted, GTK_RESPONSE_NO after Delete Voice (which deletes the voice shown, if it exists
// yet), else 0.
int main_VoicePropertiesDialog(GtkWidget *graph, SG_Voice *voice);
// Deletes the selected voice (never the only one), after an undo snapshot.
void main_DeleteSelectedVoice(GtkWidget *graph);
// Appends a copy of the selected voice, after an undo snapshot.
void main_DuplicateSelectedVoice(void);
// Appends a copy of every voice, after an undo snapshot (one undo removes the copies).
void main_DuplicateAllVoices(void);

// ---- Edit commands ------------------------------------------------------------------------
// Each takes an undo snapshot before it changes the graph. Those that ask for a number start
// their dialog from the last number entered for them (while the program runs).

// Rounds one value of the selected points: asks which value, then to what fraction.
void main_RoundValues(void);
// Spreads the selection around the first selected point to the points within a distance.
void main_SelectProximity_SinglePoint(void);
// Selects every point that has another one within a distance.
void main_SelectProximity_All(void);
// Selects the points lasting longer (positive threshold) or shorter (negative) than asked.
void main_SelectDuration(void);
// Cuts or lengthens the schedule to the end time asked for.
void main_TruncateSchedule(void);
// Selects the point after each selected point, optionally deselecting the one it came from.
void main_SelectNeighbor(void);
// Selects every n-th point of each visible voice.
void main_SelectInterval(void);
// Adds random seconds within the range asked for to the selected points' durations.
void main_AddRandomToDataPoints_time(GtkWidget *graph);
// Adds random heights within the range asked for to the selected points.
void main_AddRandomToDataPoints_Y(GtkWidget *graph);
// Multiplies the selected points' heights by the factor asked for.
void main_ScaleDatPoints_Y(GtkWidget *graph);
// Multiplies the selected points' durations by the factor asked for.
void main_ScaleDataPoints_Time(GtkWidget *graph);
// Turns the selected points upside down in the current view.
void main_InvertY(void);
// Mirrors the selected voice in time.
void main_ReverseVoice(void);
// Pastes the clipboard behind the end of the schedule.
void main_PasteAtEnd(void);
// Selects the first point of every visible voice.
void main_SelectFirstDPs(void);
// Selects the last point of every visible voice.
void main_SelectLastDPs(void);
// Leaves every voice with its first point only.
void main_ClearDataPointsInVoices(void);
// Leaves `voice` with its first point only (which keeps its own duration); the selection is
// empty afterwards. Nothing for null.
void main_ClearDataPointsInVoice(SG_Voice *voice);

// ---- About and preferences ----------------------------------------------------------------

// Shows the About box, or brings the one already open to the front.
void main_AboutDialogBox(void);
// The About box's link handler: opens the project's web page, whatever link was clicked.
void main_activate_url(GtkAboutDialog *about, const char *link, void *data);
// Opens a web address with the desktop's default handler; 1 when it was handed over. Tests
// replace it to see what would be opened.
extern int (*main_OpenUriFunc)(const char *uri);
// The Preferences command: asks for one number, refusing pi; changes nothing.
int main_Preferences(void);

// ---- Message box and number dialog --------------------------------------------------------

// Shows `message` literally (type 0 info .. 3 error; buttons 1 OK, 4 Yes/No); 1 for OK, Yes,
// Apply or Accept, else 0.
int main_MessageDialogBox(const char *message, int type, int buttons);
// Asks for one number, starting from *value; 1.0 when accepted (*value set), else 0.0.
double main_AskUserForNumberDialog(const char *title, const char *prompt, double *value);

// ---- File commands and schedule information ----------------------------------------------

// Adds to a file chooser one named filter per group of a filter string: "~Title~" followed by
// patterns each ended by ',' (the string's last may end with the string), e.g.
// "~Sonaxis Files~*.sonaxis,*.txt,~All Files~*".
void main_DialogAddFileFilters(GtkWidget *chooser, const char *filterString);
// Asks for a file to open, starting in the program directory; the name (g_free) or null.
gchar *main_OpenFileDialog(const char *filterString);
// Asks for a name to save the schedule as, starting at the current file; 0 with the name in
// `filename` (empty when the chooser gave none), 1 when cancelled.
int main_AskForSaveAsFilename(std::string &filename);
// Open (merge 0) or open and merge (1) a schedule file the user picks.
void main_OpenFile(int merge);
// Saves the schedule to `filename`; 0 when saved, else 1 after telling the user why not.
int main_SaveScheduleFile(const char *filename);
// Save as: asks for a name (again when the user will not overwrite an existing file), saves,
// and makes it the current file.
void main_OnUserSaveAsFile(void);
// Reads the current file again, dropping the edits since it was read or saved.
void main_on_revert_activate(void);
// Opens the current file in the desktop's text editor; revert reads the edited text back.
void main_on_edit_activate(void);
// A file dropped on the window (a text/uri-list, info 1): opens the first file it names.
void main_OnDragDataReceived(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                             GtkSelectionData *data, guint info, guint time, gpointer user);
// Opens a preset's file as Open does, but the schedule then has no current file: the shelf is
// never saved over, and Save asks for a name. The result of main_XMLReadFile.
int main_OpenPresetFile(const char *path);
// Adds the "Presets" menu to the menu bar: one item per preset on the shelf, labelled with its
// title, opening it; no menu when the shelf holds none.
void main_BuildPresetsMenu(GtkWidget *menubar);
// The "Edit Schedule Info" dialog, filled with the current title, description and author
// (fill 1) or empty (0); 1 when accepted, 0 when cancelled.
int main_SetScheduleInfo(int fill);

// ---- Audio export -------------------------------------------------------------------------

// The position, in the export dialog's list of formats, of the format chosen last; -1 until
// the first export, which then preselects WAV.
extern int main_AudioWriteFile_formatChoice;
// Export: asks for a file name and format, then writes the whole schedule into it in the
// background, with its progress in the status bar; Stop ends it early.
void main_on_export_audio_to_file_activate(void);
// The audio files' filter string, one pattern per writable format, into `buffer`.
void main_MakeAudioFormatsFileFilterString(char *buffer, int size);
// The export with MP3 chosen in its list; when libsndfile cannot write MP3, says how to make
// one from a WAV file instead.
void main_on_export_mp3_activate(void);

// ---- Group menu ---------------------------------------------------------------------------

// Starts the network service when it is stopped, else stops it; the menu item's label says
// what choosing it next will do.
void main_RadozedOru_StopStart(GtkWidget *menuItem);
// Asks for another member's address and port and invites it; the service must run.
void main_RadozedOru_JoinFriend(void);
// The address dialog: sends an invitation to the dotted IPv4 address and port (1 to 65535)
// typed; refuses anything else and asks again. 1 when sent, 0 when cancelled.
int main_AskUserForIP_Port(const char *title, const char *prompt, const char *address, int port);
