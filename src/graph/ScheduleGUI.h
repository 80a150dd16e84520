// ScheduleGUI: the schedule graph. The one editable copy of the schedule: a list of voices, each
// a list of data points; its flat snapshot buffer (undo, clipboard, file staging); the mapping
// between values and pixel positions in the four views; and the drawing into an off-screen
// pixmap. Everything here runs on the main thread only; the engine keeps its own copy.
#pragma once

#include <gtk/gtk.h>

// ---- Constants ----------------------------------------------------------------------------

constexpr int SG_GRAPHTYPE_BEATFREQ = 1;  // view: beat frequency, 0 Hz at the bottom
constexpr int SG_GRAPHTYPE_BASEFREQ = 3;  // view: base frequency, 0 Hz at the bottom
constexpr int SG_GRAPHTYPE_VOLUME = 7;    // view: the louder channel's volume, 0 to 1
constexpr int SG_GRAPHTYPE_BALANCE = 15;  // view: left only at the top, right only at the bottom

// Longest a data point may last, in seconds (26 h 56 min 40 s): about the most one pass of the
// engine counts in its 32-bit frame positions. With it every sum of durations and every pixel
// position stays a finite number.
constexpr double SG_MAX_DURATION = 97000.0;
// Largest magnitude of a point's frequencies (Hz) and volumes: far beyond anything heard, and
// small enough that no conversion between values and pixels can overflow.
constexpr double SG_MAX_VALUE = 1e6;

// ---- Records ------------------------------------------------------------------------------
// Voices and points are allocated by SG_AddNewVoiceToEnd / SG_AddNewDataPointToEnd (GLib heap)
// and released only by the SG_Cleanup* and SG_Delete* functions. Strings (`description`) are
// GLib heap strings, replaced through SG_StringAllocateAndCopy and released with g_free.

struct SG_DataPoint;

// One voice of the schedule, linked into the list headed by SG_FirstVoice.
struct SG_Voice {
  int ID;     // voice number; never renumbered after deletions
  int type;   // engine voice type: 0 binaural beat, 1 pink noise, 2 audio file, 3 isochronic
              // tone, 4 monaural beat, 5 white noise, 6 brown noise
  int state;  // 1 when this is the selected voice
  int hide;   // 1: not drawn, not found by the pointer (still sounds)
  int mute;   // 1: silent in the engine
  char *description;             // owned text; the audio file's path for an audio-file voice
  SG_DataPoint *FirstDataPoint;  // first point of the voice
  SG_Voice *NextVoice;           // list links, NULL at the ends
  SG_Voice *PrevVoice;
};

// One data point: the values at the moment it starts, gliding towards the next point.
struct SG_DataPoint {
  double x;                     // horizontal pixel position (derived from durations)
  double y;                     // vertical pixel position in the current view (derived from values)
  double duration;              // seconds to the next point; for the last point, to the voice's end
  double volume_left;           // 0 to 1
  double volume_right;          // 0 to 1
  double basefreq;              // base (carrier) frequency, Hz
  double beatfreq;              // beat frequency, Hz
  int state;                    // 1 when selected
  SG_DataPoint *NextDataPoint;  // list links, NULL at the ends
  SG_DataPoint *PrevDataPoint;
  SG_Voice *parent;  // the owning voice (in a snapshot: only a grouping key)
};

// A flat copy of the graph or of its selected points: the undo snapshot, the clipboard and the
// file reader's staging area. Point records whose `parent` keys are equal and consecutive form
// one voice, which takes the next `Voice` record in order.
struct SG_BackupData {
  int TotalVoiceCount;       // records in Voice
  int TotalDataPointCount;   // records in DPdata; 0 or less means empty
  int OrigWidth;             // graph width in pixels at capture time
  int OrigHeight;            // graph height in pixels at capture time
  double OrigTotalDuration;  // schedule length in seconds at capture time
  SG_Voice *Voice;           // voice records (each owns its description; links unused)
  SG_DataPoint *DPdata;      // point records (links never followed)
};

// ---- Globals ------------------------------------------------------------------------------
// Main thread only; nothing here is locked.

extern SG_Voice *SG_FirstVoice;             // head of the voice list; NULL is an empty schedule
extern SG_DataPoint *SG_CurrentDataPoint;   // the point grabbed by the last left-button press
extern int SG_DataHasChanged;               // 1: the engine must be reloaded from the graph
extern int SG_GraphHasChanged;              // 1: the voices panel must be rebuilt
extern int SG_DebugFlag;                    // 1 prints the module's debug lines
extern double SG_TotalScheduleDuration;     // length of the longest voice, seconds (>= 0.001)
extern double SG_MaxScheduleBeatfrequency;  // highest beat frequency of any point (>= 0.001)
extern double SG_MaxScheduleBasefrequency;  // highest base frequency of any point (>= 0.001)
extern int SG_GraphType;                    // the view shown, one of SG_GRAPHTYPE_* (starts at 3)
extern GdkPixmap *SG_pixmap;                // off-screen image the graph is drawn into
extern GdkGC *SG_gc;                        // graphics context for lines and rectangles
extern PangoLayout *SG_layout;              // text layout for the grid labels
extern SG_BackupData SG_UndoRedo;           // the one-level undo snapshot
extern SG_BackupData SG_CopyPaste;          // the clipboard
extern int SG_SelectionBox;                 // 1 while a rubber-band selection is in progress

// ---- Model: voices and points ---------------------------------------------------------------

// Takes the pixmap to draw into, keeping a reference of its own (released by SG_Cleanup or
// the next SG_Init), so the window may drop its reference to an old pixmap at any time.
void SG_Init(GdkPixmap *pixmap);
// Frees the drawing state, all voices, the clipboard and the undo snapshot.
void SG_Cleanup();
// Replaces *dest by a copy of src (an empty string for NULL); returns the new string.
char *SG_StringAllocateAndCopy(char **dest, const char *src);
// Appends a voice of `type` after the last voice of `list` (or a lone voice with ID 0 for NULL).
SG_Voice *SG_AddNewVoiceToEnd(SG_Voice *list, int type);
// Appends a point to `voice` after the last point of `list` (NULL: it becomes the first point).
SG_DataPoint *SG_AddNewDataPointToEnd(SG_DataPoint *list, SG_Voice *voice, double duration,
                                      double beatfreq, double volume_left, double volume_right,
                                      double basefreq, int state);
// Moves point `move` to just before `before` in the same voice; 0 when nothing was done.
int SG_InsertLink(SG_DataPoint *move, SG_DataPoint *before);
// Exchanges the places of two points of one voice; 0 when nothing was done.
int SG_SwapLinks(SG_DataPoint *a, SG_DataPoint *b);
// Deletes a point (never a voice's only point); its duration goes to the point before unless
// dropTime is non-zero, in which case later points move earlier.
void SG_DeleteDataPoint(SG_DataPoint *point, int dropTime);
// Deletes a voice with its points; the only voice is refused with an error line.
void SG_DeleteVoice(SG_Voice *voice);
// Frees one voice with its description and points (no relinking).
void SG_CleanupVoice(SG_Voice *voice);
// Frees every voice from `voice` on (no relinking).
void SG_CleanupVoices(SG_Voice *voice);
// Frees every point from `point` on (no relinking).
void SG_CleanupDataPoints(SG_DataPoint *point);
// Number of voices.
int SG_VoiceCount();
// Counts voices, voices with a selected point, points and selected points (hidden included).
void SG_CountAllData(int *voices, int *voicesWithSelected, int *points, int *selectedPoints);
// Counts a voice's points and selected points (both 0 for NULL).
void SG_CountVoiceDPs(const SG_Voice *voice, int *points, int *selectedPoints);
// Selects a visible voice; with NULL returns the selected voice (choosing one if none is).
SG_Voice *SG_SelectVoice(SG_Voice *voice);
// Repairs the selection after voices were hidden, shown or appended.
void SG_VoiceTestLegalSelection();
// Recomputes the total duration and the two frequency maxima.
void SG_GetScheduleLimits();
// Replaces the schedule by the default one of n voices; returns the selected voice.
SG_Voice *SG_SetupDefaultDataPoints(int n);
// Appends a copy of the selected voice.
void SG_DuplicateSelectedVoice();
// Holds every point to what the graph can hold (for a schedule just read from a file): a value
// that is not a finite number becomes 0, durations 0 to SG_MAX_DURATION, frequencies and
// volumes within SG_MAX_VALUE. Returns how many values changed (said in an error line).
int SG_ClampDataPoints(GtkWidget *graph);
// Reads a number typed into a number dialog as atof does (leading number; no number gives 0);
// returns 1, or 0 leaving *value alone for "nan", "inf" and numbers beyond a double ("1e999").
int SG_ParseFiniteNumber(const char *text, double *value);

// ---- Snapshot buffer ------------------------------------------------------------------------

// Sets the counts and allocates both arrays zero-filled; 1 on success, else empties it, 0.
int SG_AllocateBackupData(SG_BackupData *buffer, int voices, int points);
// Empties a buffer (frees its arrays and descriptions); NULL is ignored.
void SG_CleanupBackupData(SG_BackupData *buffer);
// Captures the graph (or only its selected points) into `buffer`.
void SG_CopyDataPoints(GtkWidget *graph, SG_BackupData *buffer, int selectedOnly);
// Captures the whole graph into SG_UndoRedo.
void SG_BackupDataPoints(GtkWidget *graph);
// Rebuilds the graph from SG_UndoRedo (replacing, or appending when `append` is 1) and leaves
// the previous graph in SG_UndoRedo, so a second call undoes the first.
void SG_RestoreDataPoints(GtkWidget *graph, int append);

// ---- Coordinates and drawing ----------------------------------------------------------------

// Recomputes the limits and every point's pixel position in the current view.
void SG_ConvertDataToXY(GtkWidget *graph);
// Recomputes every duration from the x positions; every voice then ends at the schedule's end.
void SG_ConvertXToDuration_AllPoints(GtkWidget *graph);
// Recomputes the current view's quantity of every selected point from its y position.
void SG_ConvertYToData_SelectedPoints(GtkWidget *graph);
// Clamps a point's position to the graph (y to 0..H, x to 0 or more).
void SG_TestDataPointGraphLimits(GtkWidget *graph, SG_DataPoint *point);
// Redraws the whole graph into SG_pixmap and asks GTK to repaint the widget.
void SG_DrawGraph(GtkWidget *graph);
// Draws the grid with labels for a view whose top is `max` (negative: a centred scale).
void SG_DrawGrid(GtkWidget *graph, double max, const char *unit);
// Draws the red play-position line.
void SG_DrawCurrentPointInGraph(GtkWidget *graph);

// ---- Dialogs ------------------------------------------------------------------------------

// Runs one of the module's modal dialogs and returns its response; tests replace it to answer
// for the user.
extern gint (*SG_DialogRunFunc)(GtkDialog *dialog);
// Shows the numbers of one point (its `parent` set) or of the selection (a template with
// `parent` NULL and -1 where the selected points differ) for editing. Accepted: 1, the five
// values rewritten from the entries (an empty entry: -1 for the selection, the point's own
// value for one point; volumes at most 1; a point's duration at least 0) and both change flags
// set. Otherwise 0 with `subject` untouched; 0 without a dialog for NULL or when no point is
// selected. `graph`'s allocated size gives the time and height readouts.
int SG_DataPointPropertiesDialog(GtkWidget *graph, SG_DataPoint *subject);
// Asks a yes/no question: 1 when accepted, else 0.
int SG_MessageBox(const char *text);

// ==== Editing: pointer, selection, editing operations, clipboard ============================
// (Section kept by the editing code; declarations above belong to the model and drawing.)

// ---- Pointer editing ----------------------------------------------------------------------

// The properties dialog the right button opens on one point or on a template of the selection
// (parent NULL, -1 for values that differ); answers 1 when the user accepted. Replaceable by
// tests; SG_DataPointPropertiesDialog unless replaced.
extern int (*SG_DataPointPropertiesDialogFunc)(GtkWidget *graph, SG_DataPoint *subject);

// Left: select, grab or start a rubber band (double click inserts); middle: delete; right:
// properties. Returns 1 (handled); does nothing before the graph has a pixmap.
gboolean SG_button_press_event(GtkWidget *graph, GdkEventButton *event);
// Ends a rubber band, or writes a drag back into durations and values. Returns 1.
gboolean SG_button_release_event(GtkWidget *graph, GdkEventButton *event);
// Drags the selected points after the grabbed one, or resizes the rubber band. Returns 1.
gboolean SG_motion_notify_event(GtkWidget *graph, GdkEventMotion *event);
// The visible point within 6 pixels of (x, y), counting a first point's right-edge copy; or NULL.
SG_DataPoint *SG_TestXYForDataPoint(double x, double y, int width);
// Moves every selected point by dx, dy pixels, keeping them inside the edges, in time order,
// and growing the schedule or the frequency scale when they go beyond the right or top edge.
void SG_MoveSelectedDataPoints(GtkWidget *graph, double dx, double dy);
// Inserts a selected point at (x, y) into `voice`, splitting the time of the segment it falls
// in and taking interpolated values; NULL when the voice has no point or the graph no width.
SG_DataPoint *SG_InsertNewDataPointXY(GtkWidget *graph, SG_Voice *voice, double x, double y);

// ---- Selection ----------------------------------------------------------------------------

// Deselects every point of every voice.
void SG_DeselectDataPoints();
// Selects every point of the visible voices (keep 0 first deselects everything).
void SG_SelectDataPoints_All(int keep);
// Selects (select 1) or deselects (anything else) every point of a voice.
void SG_SelectDataPoints_Voice(SG_Voice *voice, int select);
// Flips the selection of every point of a voice.
void SG_SelectInvertDataPoints_Voice(SG_Voice *voice);
// Flips the selection of every point of the visible voices.
void SG_SelectInvertDataPoints_All();
// Selects (or deselects) the visible points strictly inside the rectangle, in pixels.
void SG_SelectDataPoints(int x0, int y0, int x1, int y1, int select);
// Spreads the selection one point towards the end (or the start), or moves it with deselect 1.
void SG_SelectNeighboringDataPoints(int towardsEnd, int deselect);
// Selects the first point of a voice and every interval-th after it (the others set opposite
// when setOthers is 1).
void SG_SelectIntervalDataPoints_Voice(SG_Voice *voice, int interval, int select, int setOthers);
// The interval selection on every visible voice.
void SG_SelectIntervalDataPoints_All(int interval, int select, int setOthers);
// Selects the last point of a voice.
void SG_SelectLastDP(SG_Voice *voice);
// Selects the last point of every visible voice.
void SG_SelectLastDP_All();
// Selects the first point of every visible voice.
void SG_SelectFirstDP_All();
// Selects points lasting at least threshold seconds (negative: at most its absolute value).
void SG_SelectDuration(GtkWidget *graph, double threshold);
// Selects a point and every visible point within `distance` pixels of it, if there is one.
void SG_SelectProximity_SingleDP(SG_DataPoint *point, double distance);
// Selects every visible point that has another visible point within `distance` pixels.
void SG_SelectProximity_All(double distance);

// ---- Editing operations -------------------------------------------------------------------

// Mirrors the selected voice in time after its first point.
void SG_ReverseVoice(GtkWidget *graph);
// Turns the selected points upside down in the current view.
void SG_InvertY(GtkWidget *graph);
// Puts the points between the first two selected points of a voice on the line joining them.
void SG_AlignDataPoints(GtkWidget *graph);
// Adds random variation to the selected points' heights (range in pixels) and/or durations
// (range in seconds).
void SG_AddRandomToDataPoints(GtkWidget *graph, double range, int durations, int heights);
// Multiplies the selected points' heights above the bottom edge by `factor`.
void SG_ScaleDataPoints_Y(GtkWidget *graph, double factor);
// Multiplies the selected points' durations by `factor`.
void SG_ScaleDataPoints_Time(GtkWidget *graph, double factor);
// Rounds a field (0 duration, 1 volume_left, 2 volume_right, 3 basefreq, 4 beatfreq) of the
// voice's selected points to the nearest multiple of 1/q.
void SG_RoundValues_Voice(GtkWidget *graph, SG_Voice *voice, double q, int field);
// The rounding on every visible voice.
void SG_RoundValues_All(GtkWidget *graph, double q, int field);
// Cuts or lengthens every voice so that it ends at `endTime` seconds.
void SG_TruncateSchedule(GtkWidget *graph, double endTime);
// Deletes all points (mode 0) or the selected points (mode 1), never a voice's last one;
// dropTime 1 pulls the later points earlier.
void SG_DeleteDataPoints(GtkWidget *graph, int dropTime, int mode);
// Deletes a point's successors that are identical to it.
void SG_DeleteDuplicateDataPoints();

// ---- Clipboard and undo -------------------------------------------------------------------

// Copies the selected points (and their voices' properties) to the clipboard.
void SG_CopySelectedDataPoints(GtkWidget *graph);
// Pastes a buffer's points into the voices with the same ID, at the times they were copied.
void SG_PasteDataPoints(GtkWidget *graph, SG_BackupData *buffer, int deselect);
// Pastes the clipboard (deselect 1 clears the selection first).
void SG_PasteSelectedDataPoints(GtkWidget *graph, int deselect);
// Pastes the clipboard behind the end of the schedule.
void SG_PasteDataPointsAtEnd(GtkWidget *graph);
// The selected point of a visible voice that lies furthest left, or NULL.
SG_DataPoint *SG_GetLeftmostSelectedDP();
