// The window's glue around the schedule graph: the drawing area's off-screen image, mouse
// forwarding to the graph's pointer editing, the four views, the two spring-loaded adjustment
// sliders, the whole keyboard of the graph area (through which most menu items run), and New.
#include <gdk/gdkkeysyms.h>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

// Turns GTK events of the drawing area and the two sliders into edits of the schedule, and keeps
// the picture in step with them. The graph is drawn into main_pixmap_Graph, which
// main_configure_event makes anew for each size and main_expose_event copies to the window. Arrow
// keys and sliders share one path: move or scale the points in pixels, convert these to schedule
// values, compute the pixels again, draw, then call markChanged. Undo snapshots are taken before
// an edit starts, at the first arrow press or when a slider is grabbed, not at each step.
GdkPixmap *main_pixmap_Graph = nullptr;
// 1 from the first arrow press until a key is released; while it is set, further arrow steps take
// no new undo snapshot.
int main_KeyDown = 0;
// Nonzero while the mouse holds the slider; only then do the value handlers accept its position as
// a deflection.
int main_hscale_X_mousebuttondown = 0;
int main_vscale_Y_mousebuttondown = 0;
// The present deflections, 0 at rest. The vertical one is stored with its sign reversed, so a
// slider value of 3 is kept as -3.
float main_hscale_X = 0;
float main_vscale_Y = 0;
// When nonzero, main_slider_XY_handler scales the points on that axis instead of moving them.
int main_hscale_X_scaleflag = 0;
int main_vscale_Y_scaleflag = 0;

namespace {

// The graph has changed in both ways: the timer reloads the engine and rebuilds the panel.
void markChanged() {
  SG_GraphHasChanged = 1;
  SG_DataHasChanged = 1;
}

void redraw(GtkWidget *graph) { SG_DrawGraph(graph); }

// Ctrl+w's order of views; the radio buttons are not touched.
GtkWidget *nextViewButton() {
  // The cycle is base frequency, volume, balance, beat and back to base frequency, the last step
  // being the default case. The button returned only tells main_SetGraphType which view to show.
  switch (SG_GraphType) {
    case SG_GRAPHTYPE_BASEFREQ:
      return main_togglebuttonViewVol;
    case SG_GRAPHTYPE_VOLUME:
      return main_togglebuttonViewBal;
    case SG_GRAPHTYPE_BALANCE:
      return main_togglebuttonViewBeat;
    default:
      return main_togglebuttonViewFreq;
  }
}

void controlKey(GtkWidget *graph, guint keyval) {
  switch (keyval) {
    case GDK_a:
      // The rectangle reaches 8 pixels past each side, so points lying on the border are caught
      // too: a graph 400 wide is searched from -8 to 408.
      SG_SelectDataPoints(-8, -8, graph->allocation.width + 8, graph->allocation.height + 8, 1);
      SG_ConvertDataToXY(graph);
      redraw(graph);
      break;
    case GDK_b:
      main_DuplicateSelectedVoice();
      break;
    case GDK_c:
      SG_CopySelectedDataPoints(graph);
      break;
    case GDK_d:
      main_DeleteSelectedVoice(graph);
      break;
    case GDK_e:
      SG_SelectDataPoints_Voice(SG_SelectVoice(nullptr), 1);
      redraw(graph);
      break;
    case GDK_g:
      main_ScaleDatPoints_Y(graph);
      break;
    case GDK_i:
      SG_SelectInvertDataPoints_All();
      redraw(graph);
      break;
    case GDK_j:
      main_VoicePropertiesDialog(graph, nullptr);
      break;
    case GDK_k:
      main_SelectInterval();
      break;
    case GDK_l:
      SG_AlignDataPoints(graph);
      break;
    case GDK_m:
      main_SelectNeighbor();
      break;
    case GDK_o:
      main_OpenFile(0);
      break;
    case GDK_p:
      main_LoadBinauralBeatSoundEngine();
      break;
    case GDK_q:
      main_quit();
      break;
    case GDK_r:
      main_ReverseVoice();
      break;
    case GDK_s:
      // A schedule without a file of its own (an opened preset) gets one chosen by the user.
      if (main_sCurrentSonaxisFilenameAndPath.empty())
        main_OnUserSaveAsFile();
      else
        main_SaveScheduleFile(main_sCurrentSonaxisFilenameAndPath.c_str());
      break;
    case GDK_t:
      // Without a selected voice this does nothing, whereas Ctrl+j opens the same dialog with a
      // null voice on purpose.
      if (SG_Voice *voice = SG_SelectVoice(nullptr)) main_VoicePropertiesDialog(graph, voice);
      break;
    case GDK_u:
      main_SelectLastDPs();
      break;
    case GDK_v:
      // The snapshot comes before the paste, so that undo returns to the state without the pasted
      // points.
      SG_BackupDataPoints(main_drawing_area);
      SG_PasteSelectedDataPoints(graph, 1);
      break;
    case GDK_w:
      main_SetGraphType(nextViewButton());
      SG_ConvertDataToXY(graph);
      redraw(graph);
      break;
    case GDK_x:
      // The order matters: the snapshot must hold the points, and the copy needs them before they
      // are deleted.
      SG_BackupDataPoints(graph);
      SG_CopySelectedDataPoints(graph);
      SG_DeleteDataPoints(graph, 0, 1);
      break;
    case GDK_y:
    case GDK_z:
      // Undo and redo are one exchange with the snapshot; the engine re-finds its entries.
      BB_ResetAllVoices();
      SG_RestoreDataPoints(graph, 0);
      break;
    default:
      break;
  }
}

// With Shift held, letters arrive as upper-case key values, hence GDK_A and not GDK_a. The arrows
// move by 10 pixels here, against 1 without Shift.
void shiftKey(GtkWidget *graph, guint keyval) {
  switch (keyval) {
    case GDK_A:
      SG_DeselectDataPoints();
      redraw(graph);
      break;
    case GDK_E:
      SG_SelectDataPoints_Voice(SG_SelectVoice(nullptr), 0);
      redraw(graph);
      break;
    case GDK_I:
      SG_SelectInvertDataPoints_Voice(SG_SelectVoice(nullptr));
      redraw(graph);
      break;
    case GDK_U:
      main_SelectFirstDPs();
      break;
    case GDK_V:
      main_PasteAtEnd();
      break;
    case GDK_X:
      SG_BackupDataPoints(graph);
      SG_CopySelectedDataPoints(graph);
      SG_DeleteDataPoints(graph, 1, 1);
      break;
    case GDK_Left:
      // The vertical step comes before the horizontal one in the arguments, so this is 10 pixels
      // to the left. Up is negative, as y grows downwards.
      main_key_arrowkeyhandler(graph, 0, -10);
      break;
    case GDK_Right:
      main_key_arrowkeyhandler(graph, 0, 10);
      break;
    case GDK_Up:
      main_key_arrowkeyhandler(graph, -10, 0);
      break;
    case GDK_Down:
      main_key_arrowkeyhandler(graph, 10, 0);
      break;
    case GDK_Delete:
      SG_BackupDataPoints(graph);
      SG_DeleteDataPoints(graph, 1, 1);
      break;
    default:
      break;
  }
}

void plainKey(GtkWidget *graph, guint keyval) {
  switch (keyval) {
    case GDK_Left:
      main_key_arrowkeyhandler(graph, 0, -1);
      break;
    case GDK_Right:
      main_key_arrowkeyhandler(graph, 0, 1);
      break;
    case GDK_Up:
      main_key_arrowkeyhandler(graph, -1, 0);
      break;
    case GDK_Down:
      main_key_arrowkeyhandler(graph, 1, 0);
      break;
    case GDK_Delete:
      SG_BackupDataPoints(graph);
      SG_DeleteDataPoints(graph, 0, 1);
      break;
    default:
      break;
  }
}

// The slider returns to its rest position; that change is not a deflection.
void snapBack(GtkRange *slider) {
  // Setting the value can call the value handler again; it then finds 0 and goes no further. A
  // null slider is ignored.
  if (slider) gtk_range_set_value(slider, 0);
}

}  // namespace

// Copies just the exposed rectangle, from the same coordinates in the image. Before the first
// configure event there is no image and nothing is drawn.
gboolean main_expose_event(GtkWidget *graph, GdkEventExpose *event) {
  if (main_pixmap_Graph && graph->window) {
    gdk_draw_drawable(graph->window, graph->style->fg_gc[GTK_WIDGET_STATE(graph)],
                      main_pixmap_Graph, event->area.x, event->area.y, event->area.x, event->area.y,
                      event->area.width, event->area.height);
  }
  return FALSE;
}

gboolean main_configure_event(GtkWidget *graph) {
  // Without a window there is no depth to make an image of yet; the area's own configure
  // event follows once it has one.
  if (!graph || !graph->window) return TRUE;
  if (main_pixmap_Graph) {
    if (SG_DebugFlag) MAIN_DBG("Destroying old pixmap");
    // The old image is released before its pointer is overwritten, as each configure event makes a
    // new one.
    g_object_unref(main_pixmap_Graph);
  }
  if (SG_DebugFlag) MAIN_DBG("Creating new pixmap");
  // A pixmap cannot have a width or height of 0, so an area that has no size yet gets 1 pixel.
  const int width = graph->allocation.width > 0 ? graph->allocation.width : 1;
  const int height = graph->allocation.height > 0 ? graph->allocation.height : 1;
  // Depth -1 takes the depth of graph->window, which is why the window must exist by now.
  main_pixmap_Graph = gdk_pixmap_new(graph->window, width, height, -1);
  if (SG_DebugFlag) MAIN_DBG("Initing SG_Graph");
  // The graph must be given the new image before anything is drawn, since the old one has been
  // released; the point positions are then computed for the new size.
  SG_Init(main_pixmap_Graph);
  SG_ConvertDataToXY(graph);
  SG_DrawGraph(graph);
  return TRUE;
}

int main_realize(void) { return 0; }

// The graph handles the click first, and the flag is tested afterwards, so a change made by this
// click is heard at once. A flag still set from an earlier edit causes a reload as well.
gboolean main_button_press_event(GtkWidget *graph, GdkEventButton *event) {
  SG_button_press_event(graph, event);
  // The timer reloads it again at its next phase 0, as the flag stays set.
  if (SG_DataHasChanged == 1) main_LoadBinauralBeatSoundEngine();
  return FALSE;
}

gboolean main_button_release_event(GtkWidget *graph, GdkEventButton *event) {
  SG_button_release_event(graph, event);
  if (SG_DataHasChanged == 1) main_LoadBinauralBeatSoundEngine();
  return FALSE;
}

// Does not reload the engine during a drag; the button's release does that, if the data has
// changed.
gboolean main_motion_notify_event(GtkWidget *graph, GdkEventMotion *event) {
  SG_motion_notify_event(graph, event);
  return FALSE;
}

// Control is tested before Shift, so Ctrl+Shift with a letter goes to the Control branch, where
// its upper-case value is ignored. Other modifiers, such as Alt, count as a plain key. The result
// is 0 even for keys acted on, so GTK goes on handling the event.
int main_key_press_event(GtkWidget *graph, GdkEventKey *event) {
  if (!graph || !event) return 0;
  if (event->state & GDK_CONTROL_MASK) {
    // Only lower-case letters: Ctrl with an upper-case key value (Caps Lock) does nothing.
    if (event->keyval >= GDK_a && event->keyval <= GDK_z) controlKey(graph, event->keyval);
  } else if (event->state & GDK_SHIFT_MASK) {
    shiftKey(graph, event->keyval);
  } else {
    plainKey(graph, event->keyval);
  }
  return 0;
}

int main_key_release_event(void) {
  main_KeyDown = 0;
  return 0;
}

// For Shift+Left it gets dy 0 and dx -10: the vertical part is skipped, the selected points move
// 10 pixels left and the durations are worked out again. A step of 0 in both directions returns
// before the snapshot, leaving the undo state alone.
void main_key_arrowkeyhandler(GtkWidget *graph, int dy, int dx) {
  if (dy == 0 && dx == 0) return;
  // One undo snapshot per held key, however often it repeats.
  if (main_KeyDown == 0) SG_BackupDataPoints(graph);
  main_KeyDown = 1;
  if (dy != 0) {
    SG_MoveSelectedDataPoints(graph, 0, dy);
    SG_ConvertYToData_SelectedPoints(graph);
  }
  // A horizontal move is converted for all points, not just the selected ones, because a point's
  // place in time also depends on the durations of others.
  if (dx != 0) {
    SG_MoveSelectedDataPoints(graph, dx, 0);
    SG_ConvertXToDuration_AllPoints(graph);
  }
  SG_ConvertDataToXY(graph);
  SG_DrawGraph(graph);
  markChanged();
}

// The button is compared by address only, and its toggle state is not read. A button that is none
// of the four keeps the present view but still redraws it.
void main_SetGraphType(GtkWidget *button) {
  if (!button) return;
  if (button == main_togglebuttonViewFreq)
    SG_GraphType = SG_GRAPHTYPE_BASEFREQ;
  else if (button == main_togglebuttonViewBeat)
    SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  else if (button == main_togglebuttonViewVol)
    SG_GraphType = SG_GRAPHTYPE_VOLUME;
  else if (button == main_togglebuttonViewBal)
    SG_GraphType = SG_GRAPHTYPE_BALANCE;
  // The view is already set at this point, so a choice made before the drawing area exists is kept
  // for the first drawing.
  if (!main_drawing_area) return;
  SG_ConvertDataToXY(main_drawing_area);
  SG_DrawGraph(main_drawing_area);
}

void main_hscale_X_button_event(GtkRange *slider, int pressed) {
  main_hscale_X_mousebuttondown = pressed;
  if (pressed) {
    // The whole drag is one undo step.
    SG_BackupDataPoints(main_drawing_area);
  } else {
    snapBack(slider);
  }
}

void main_vscale_Y_button_event(GtkRange *slider, int pressed) {
  main_vscale_Y_mousebuttondown = pressed;
  if (pressed) {
    SG_BackupDataPoints(main_drawing_area);
  } else {
    snapBack(slider);
  }
}

void main_hscale_X_value_change(GtkRange *slider) {
  if (main_hscale_X_mousebuttondown) {
    main_hscale_X = static_cast<float>(gtk_range_get_value(slider));
  } else {
    main_hscale_X = 0;
    // Moved without the mouse button, by the keyboard for instance, the slider is sent back to 0.
    // The test ends the recursion, as the handler's next call finds 0.
    if (gtk_range_get_value(slider) != 0) snapBack(slider);
  }
}

void main_vscale_Y_value_change(GtkRange *slider) {
  if (main_vscale_Y_mousebuttondown) {
    // The sign is turned because a negative dy moves points up: a slider value of 3 becomes -3.
    main_vscale_Y = -static_cast<float>(gtk_range_get_value(slider));
  } else {
    main_vscale_Y = 0;
    if (gtk_range_get_value(slider) != 0) snapBack(slider);
  }
}

// Applies one step of the deflection, and can be called repeatedly during a drag. It takes no undo
// snapshot itself, because the button handlers took one when the slider was grabbed.
void main_slider_XY_handler(float dy, float dx) {
  if (dy == 0 && dx == 0) return;
  if (!main_drawing_area) return;
  if (dy != 0) {
    // The factor is 1 at rest and changes by a tenth per unit: dy of -2 gives 1.2 and dy of 2
    // gives 0.8. The horizontal factor has the opposite sign, so dx of 2 gives 1.2.
    if (main_vscale_Y_scaleflag)
      SG_ScaleDataPoints_Y(main_drawing_area, 1 - 0.1 * dy);
    else
      SG_MoveSelectedDataPoints(main_drawing_area, 0, dy);
    SG_ConvertYToData_SelectedPoints(main_drawing_area);
  }
  if (dx != 0) {
    if (main_hscale_X_scaleflag)
      SG_ScaleDataPoints_Time(main_drawing_area, 1 + 0.1 * dx);
    else
      SG_MoveSelectedDataPoints(main_drawing_area, dx, 0);
    SG_ConvertXToDuration_AllPoints(main_drawing_area);
  }
  SG_ConvertDataToXY(main_drawing_area);
  SG_DrawGraph(main_drawing_area);
  markChanged();
}

void main_NewGraph(int voices) {
  // The dialog comes first, so cancelling it leaves the present schedule as it was. Accepting
  // stores the new title, description and author before the points are replaced.
  if (main_SetScheduleInfo(0) != 1) return;
  SG_SetupDefaultDataPoints(voices);
  main_SetLoops(1);
  markChanged();
  // The dialog refreshed the file information with the previous schedule's name, so the new name
  // has to be set after it.
  gchar *name = g_strdup_printf("%s/untitled.sonaxis", main_sPathSonaxis.c_str());
  main_UpdateGUI_FileInfo(name);
  g_free(name);
  main_UpdateGUI_Voices(main_vboxVoices);
  main_CleanupAudioFileData();
}
