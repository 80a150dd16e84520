// The handler table: every handler the UI description names, each a one-line forward to the
// window function that does the work. Menu items that have a key run through the key handler
// (main_EventToKeypress), so a menu command and its key behave exactly alike, undo snapshot
// included. The handlers are reached only through the table; nothing looks them up by name.
#include <gdk/gdkkeysyms.h>

#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"

namespace {

// A view menu item makes its radio button active; the button's toggled handler does the rest.
void makeActive(GtkWidget *button) {
  // The widget globals are null until main_InitGlade has found them and again after forgetWindow
  // has cleared them, so a null button is passed over. GTK emits toggled only when the state
  // really changes: choosing the view that is already active runs no handler and redraws nothing
  // from here.
  if (button) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
}

// forgetWindow is connected to the same signal with g_signal_connect_after, so it runs later. The
// order matters: main_EventToKeypress hands main_drawing_area to the key handler, and forgetWindow
// sets that global to null.
void on_window_main_destroy(GtkObject *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_q);
}
void on_drawingarea_graph_realize(GtkWidget *, gpointer) { main_realize(); }
// The event with the new size is dropped and only the widget goes on. main_RunWindowMode calls the
// same main_configure_event with main_window, so that function must not count on being given the
// graph widget.
gboolean on_drawingarea_graph_configure_event(GtkWidget *widget, GdkEventConfigure *, gpointer) {
  return main_configure_event(widget);
}
// For GTK event signals a TRUE result ends the handling and FALSE lets further handlers run. This
// forward and the mouse ones below hand back the window function's own result, so that choice is
// made there.
gboolean on_drawingarea_graph_expose_event(GtkWidget *widget, GdkEventExpose *event, gpointer) {
  return main_expose_event(widget, event);
}
gboolean on_drawingarea_graph_button_press_event(GtkWidget *widget, GdkEventButton *event,
                                                 gpointer) {
  return main_button_press_event(widget, event);
}
gboolean on_drawingarea_graph_button_release_event(GtkWidget *widget, GdkEventButton *event,
                                                   gpointer) {
  return main_button_release_event(widget, event);
}
// GTK delivers motion only to a widget whose event mask asks for it, so a change to that mask can
// silence this handler although it stays connected.
gboolean on_drawingarea_graph_motion_notify_event(GtkWidget *widget, GdkEventMotion *event,
                                                  gpointer) {
  return main_motion_notify_event(widget, event);
}
gboolean on_drawingarea_graph_key_press_event(GtkWidget *widget, GdkEventKey *event, gpointer) {
  // The result is dropped here, whereas main_EventToKeypress returns it to its caller. Real keys
  // and those made up for menu items meet in this one function; a real key brings the full GDK
  // event, a made-up one just its type, state and keyval.
  main_key_press_event(widget, event);
  return TRUE;  // no key pressed in the graph reaches other widgets
}
// Neither the widget nor the event is passed on, so main_key_release_event cannot learn from its
// caller which key went up.
gboolean on_drawingarea_graph_key_release_event(GtkWidget *, GdkEventKey *, gpointer) {
  return main_key_release_event();
}
// GTK sends keys to the widget that has the focus, so the graph takes it as soon as the pointer
// comes in; main_RunWindowMode does the same once at the start. As a result, moving the pointer
// over the graph takes the focus away from a text entry such as the loops field. FALSE leaves the
// crossing event to other handlers.
gboolean on_drawingarea_graph_enter_notify_event(GtkWidget *, GdkEventCrossing *, gpointer) {
  gtk_widget_grab_focus(main_drawing_area);
  return FALSE;
}
// FALSE leaves the event to GTK's default handling. The function has no work of its own, but its
// row in the table lets connectFromTable find the name.
gboolean on_drawingarea_graph_delete_event(GtkWidget *, GdkEvent *, gpointer) { return FALSE; }
void on_buttonPlay_clicked(GtkButton *button, gpointer) { main_OnButton_Play(GTK_WIDGET(button)); }
// main_OnButton_Stop is also called by main_RunWindowMode before anything has been played, and by
// the lower modules through WindowServices, so it has to cope with being called when nothing is
// playing.
void on_buttonStop_clicked(GtkButton *, gpointer) { main_OnButton_Stop(); }
// The sign gives the direction, positive for forward and negative for rewind. The two amounts
// differ in size: one forward and one rewind add up to 0.051 - 0.05 = 0.001, not to zero.
void on_buttonForward_clicked(GtkButton *, gpointer) { main_OnButton_ForwardRewind(0.051f); }
void on_buttonRewind_clicked(GtkButton *, gpointer) { main_OnButton_ForwardRewind(-0.05f); }
gboolean on_progressbar_main_button_press_event(GtkWidget *widget, GdkEventButton *event,
                                                gpointer) {
  return main_progressbar_button_press_event(widget, event);
}
// A GtkEntry emits activate when Enter is pressed, so a number being typed is not handed on at
// each keystroke.
void on_entryLoops_activate(GtkEntry *entry, gpointer) { main_on_entryLoops_activate(entry); }
// value_changed also fires when the program itself moves the slider to a different value, not just
// when the user does, so main_on_hscaleVolume must bear being called as a result of its own
// update. The range holds a double, narrowed to float here; the balance slider below works the
// same way.
void on_hscaleVolume_value_changed(GtkRange *range, gpointer) {
  main_on_hscaleVolume(static_cast<float>(gtk_range_get_value(range)));
}
void on_hscaleBalance_value_changed(GtkRange *range, gpointer) {
  main_on_hscaleBalance(static_cast<float>(gtk_range_get_value(range)));
}
// The flag is set from the button's present state instead of being flipped, so the two cannot
// drift apart if the button is switched by the program or a call is repeated.
void on_checkbuttonSwapStereo_toggled(GtkToggleButton *button, gpointer) {
  BB_StereoSwap.store(gtk_toggle_button_get_active(button) ? 1 : 0);
}
// Changing the view in a radio group emits toggled twice, once for the button going off and once
// for the one going on. The test lets just the second through. Going from BaseFreq to Volume, for
// example, this handler runs with the button inactive and does nothing, then the Volume handler
// calls main_SetGraphType with its own button. Without the test the old view would be set as well,
// and which one won would hang on the order of the signals.
void on_radiobuttonGraphView_BaseFreq_toggled(GtkToggleButton *button, gpointer) {
  if (gtk_toggle_button_get_active(button)) main_SetGraphType(GTK_WIDGET(button));
}
// main_RunWindowMode makes this button active at the start and then calls main_SetGraphType itself
// as well, because no toggled signal comes if the button was active already.
void on_radiobuttonGraphView_BeatFreq_toggled(GtkToggleButton *button, gpointer) {
  if (gtk_toggle_button_get_active(button)) main_SetGraphType(GTK_WIDGET(button));
}
void on_radiobuttonGraphView_Volume_toggled(GtkToggleButton *button, gpointer) {
  if (gtk_toggle_button_get_active(button)) main_SetGraphType(GTK_WIDGET(button));
}
void on_radiobuttonGraphView_Balance_toggled(GtkToggleButton *button, gpointer) {
  if (gtk_toggle_button_get_active(button)) main_SetGraphType(GTK_WIDGET(button));
}
// Left empty because the view change hangs on toggled, which covers clicks and program changes
// alike. The function exists so that connectFromTable finds the name and does not report it as
// lacking.
void on_radiobuttonGraphView_BaseFreq_activate(GtkButton *, gpointer) {}
// main_togglebuttonViewFreq is the widget named radiobuttonGraphView_BaseFreq, so this leads
// through makeActive to on_radiobuttonGraphView_BaseFreq_toggled and from there to
// main_SetGraphType.
void on_view_frequency_activate(GtkMenuItem *, gpointer) { makeActive(main_togglebuttonViewFreq); }
void on_view_beat_activate(GtkMenuItem *, gpointer) { makeActive(main_togglebuttonViewBeat); }
void on_view_volume_activate(GtkMenuItem *, gpointer) { makeActive(main_togglebuttonViewVol); }
// The item says stereo, but the button it presses is radiobuttonGraphView_Balance, so the balance
// view is the one shown.
void on_view_stereo_activate(GtkMenuItem *, gpointer) { makeActive(main_togglebuttonViewBal); }
// The 1 marks the button as down and the 0 in the release handler as up, so the two must stay
// paired. Both return FALSE so that GtkRange still gets the event: with TRUE the slider would not
// start to drag on the press.
gboolean on_hscale_X_button_press_event(GtkWidget *widget, GdkEventButton *, gpointer) {
  main_hscale_X_button_event(GTK_RANGE(widget), 1);
  return FALSE;
}
gboolean on_hscale_X_button_release_event(GtkWidget *widget, GdkEventButton *, gpointer) {
  main_hscale_X_button_event(GTK_RANGE(widget), 0);
  return FALSE;
}
// During a drag these calls fall between the press and the release above, but the slider can also
// be moved by keys or the wheel, and then the value changes with no press before it.
void on_hscale_X_value_changed(GtkRange *range, gpointer) { main_hscale_X_value_change(range); }
// The vertical slider follows the same pattern as the horizontal one: 1 on press, 0 on release,
// and FALSE so that the range itself still handles the mouse.
gboolean on_vscale_Y_button_press_event(GtkWidget *widget, GdkEventButton *, gpointer) {
  main_vscale_Y_button_event(GTK_RANGE(widget), 1);
  return FALSE;
}
gboolean on_vscale_Y_button_release_event(GtkWidget *widget, GdkEventButton *, gpointer) {
  main_vscale_Y_button_event(GTK_RANGE(widget), 0);
  return FALSE;
}
void on_vscale_Y_value_changed(GtkRange *range, gpointer) { main_vscale_Y_value_change(range); }
// Just the mode is recorded. No slider function is called, so ticking the box moves nothing by
// itself; the flag counts from the next time it is read. The box for the vertical slider works
// alike with a flag of its own.
void on_checkbutton_Xscale_toggled(GtkToggleButton *button, gpointer) {
  main_hscale_X_scaleflag = gtk_toggle_button_get_active(button);
}
void on_checkbutton_Yscale_toggled(GtkToggleButton *button, gpointer) {
  main_vscale_Y_scaleflag = gtk_toggle_button_get_active(button);
}
// This calls the window function directly, without passing through main_key_press_event, so
// whatever that function does around a key command is not added on this path. The same goes for
// the other items here that do not call main_EventToKeypress.
void on_menuitem_new_activate(GtkMenuItem *, gpointer) { main_NewGraph(1); }
// main_EventToKeypress fills a zeroed event with just the type, the state and the keyval, so the
// key handler must recognise a command from state and keyval alone; time, window and hardware code
// are zero. The pair written here has to match the one the key handler tests: if a key is changed
// there and not here, the menu item stops working or runs another command.
void on_menuitem_open_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_o);
}
void on_menuitem_OpenMerge_activate(GtkMenuItem *, gpointer) { main_OpenFile(1); }
void on_menuitem_save_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_s);
}
void on_menuitem_save_as_activate(GtkMenuItem *, gpointer) { main_OnUserSaveAsFile(); }
void on_menuitem_revert_activate(GtkMenuItem *, gpointer) { main_on_revert_activate(); }
void on_menuitem_edit_activate(GtkMenuItem *, gpointer) { main_on_edit_activate(); }
void on_menuitem_RestoreDefaultFile_activate(GtkMenuItem *, gpointer) { main_WriteDefaultFile(); }
void on_menuitem_SetScheduleInfo_activate(GtkMenuItem *, gpointer) { main_SetScheduleInfo(1); }
void on_export_audio_to_file_activate(GtkMenuItem *, gpointer) {
  main_on_export_audio_to_file_activate();
}
void on_export_mp3_activate(GtkMenuItem *, gpointer) { main_on_export_mp3_activate(); }
void on_menuitem_apply_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_p);
}
void on_menuitem_preferences_activate(GtkMenuItem *, gpointer) { main_Preferences(); }
// The same key as in on_window_main_destroy, so choosing Quit and closing the window take one path
// through the key handler.
void on_menuitem_quit_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_q);
}
void on_menuitem_undo_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_z);
}
void on_menuitem_redo_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_y);
}
// Cut, copy and paste are aimed at the graph wherever the focus is, since main_EventToKeypress
// always names main_drawing_area as the widget. Choosing them from the menu while a text entry has
// the focus does not edit that entry's text.
void on_EditDP_cut_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_x);
}
void on_EditDP_copy_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_c);
}
void on_EditDP_paste_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_v);
}
// With Shift held, GDK reports a letter as its capital, so a made-up event needs both
// GDK_SHIFT_MASK and the capital keyval to look like a real one. GDK_V is 0x56 and GDK_v is 0x76:
// two different values, so Shift with GDK_v would not equal what the keyboard sends.
void on_EditDP_paste_at_end_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_V);
}
// Delete has no capital form: this item and the next send the same keyval, and the state alone, 0
// or GDK_SHIFT_MASK, tells them apart.
void on_EditDP_delete_activate(GtkMenuItem *, gpointer) { main_EventToKeypress(0, GDK_Delete); }
void on_EditDP_delete_time_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_Delete);
}
void on_EditDP_clear_activate(GtkMenuItem *, gpointer) { main_ClearDataPointsInVoices(); }
void on_menuitem_SelectAll_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_a);
}
// Several selection commands come in pairs on one letter, told apart by modifier and case: Control
// with a small letter for one, Shift with the capital for its partner. Here it is GDK_A against
// GDK_a in on_menuitem_SelectAll_activate.
void on_menuitem_DeselectAll_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_A);
}
void on_menuitem_SelectInvert_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_i);
}
void on_menuitem_SelectAllInVoice_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_e);
}
void on_menuitem_DeselectAllInVoice_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_E);
}
// The partner is on_menuitem_SelectInvert_activate, which sends Control and GDK_i. Mixing up the
// two changes which of the inversions the menu item asks for.
void on_menuitem_InvertSelectionInVoice_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_I);
}
// Shift and GDK_U stand for the first here, Control and GDK_u for the last below. Nothing in the
// keys themselves shows which is which, so check them against the key handler before changing
// either.
void on_menuitem_SelectFirst_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_SHIFT_MASK, GDK_U);
}
void on_menuitem_SelectLast_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_u);
}
void on_menuitem_SelectNeighbor_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_m);
}
void on_menuitem_SelectInterval_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_k);
}
void on_menuitem_SelectProximity_singlepoint_activate(GtkMenuItem *, gpointer) {
  main_SelectProximity_SinglePoint();
}
void on_menuitem_SelectProximity_all_activate(GtkMenuItem *, gpointer) {
  main_SelectProximity_All();
}
void on_menuitem_SelectDuration_activate(GtkMenuItem *, gpointer) { main_SelectDuration(); }
void on_menuitem_AlignDataPoints_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_l);
}
void on_menuitem_ScaleY_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_g);
}
// The menu item that was activated is ignored and the graph widget is passed in its place, as
// main_EventToKeypress also does; the items for random values below follow suit.
void on_menuitem_ScaleTime_activate(GtkMenuItem *, gpointer) {
  main_ScaleDataPoints_Time(main_drawing_area);
}
void on_menuitem_AddRandomToX_activate(GtkMenuItem *, gpointer) {
  main_AddRandomToDataPoints_time(main_drawing_area);
}
void on_menuitem_AddRandomToY_activate(GtkMenuItem *, gpointer) {
  main_AddRandomToDataPoints_Y(main_drawing_area);
}
void on_menuitem_RoundValues_activate(GtkMenuItem *, gpointer) { main_RoundValues(); }
void on_menuitem_InvertY_activate(GtkMenuItem *, gpointer) { main_InvertY(); }
void on_menuitem_TruncateSchedule_activate(GtkMenuItem *, gpointer) { main_TruncateSchedule(); }
void on_menuitem_ReverseVoice_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_r);
}
// Nothing is to be done when this item is activated; the empty function and its row keep
// connectFromTable from reporting the name.
void on_menuitem_voices_activate(GtkMenuItem *, gpointer) {}
void on_EditVoice_add_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_j);
}
void on_EditVoice_delete_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_d);
}
void on_EditVoice_properties_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_t);
}
void on_menuitem_DuplicateSelectedVoice_activate(GtkMenuItem *, gpointer) {
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_b);
}
void on_menuitem_DuplicateAllVoices_activate(GtkMenuItem *, gpointer) { main_DuplicateAllVoices(); }
// main_RadozedOru_JoinFriend goes on to ask for an address only while SN_My.State is
// SN_STATE_RUNNING; otherwise it shows a message and returns. The service therefore has to be
// started with the item below first.
void on_menuitem_RadozedOru_JoinFriend_activate(GtkMenuItem *, gpointer) {
  main_RadozedOru_JoinFriend();
}
// One item both starts and stops the service, and it is passed along because
// main_RadozedOru_StopStart rewrites its label to name what the next click will do. A state other
// than SN_STATE_STOPPED leads to a stop, even one that is not yet SN_STATE_RUNNING, in which case
// joining is still refused. If the start fails, the label goes back to Start.
void on_menuitem_RadozedOru_StartStop_activate(GtkMenuItem *item, gpointer) {
  main_RadozedOru_StopStart(GTK_WIDGET(item));
}
// In GTK 2 the 0 is GTK_MESSAGE_INFO and the 1 is GTK_BUTTONS_OK, the same pair that
// main_RadozedOru_JoinFriend passes by name.
void on_menuitem_help_activate(GtkMenuItem *, gpointer) {
  main_MessageDialogBox(main_SonaxisHelp, 0, 1);
}
void on_menuitem_about_activate(GtkMenuItem *, gpointer) { main_AboutDialogBox(); }

}  // namespace

// connectFromTable walks these rows and compares names with strcmp, so a name must match the UI
// description letter for letter, and of two rows with one name just the first would be used.
// G_CALLBACK casts each function to a plain pointer, which means the compiler does not check its
// parameters or result against the signal: a new handler must be given the exact signature GTK
// expects. Adding one takes a function above and a row here.
const std::vector<main_HandlerRow> &main_HandlerTable() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid.
  static const std::vector<main_HandlerRow> table = {
      {"on_window_main_destroy", G_CALLBACK(on_window_main_destroy)},
      {"on_drawingarea_graph_realize", G_CALLBACK(on_drawingarea_graph_realize)},
      {"on_drawingarea_graph_configure_event", G_CALLBACK(on_drawingarea_graph_configure_event)},
      {"on_drawingarea_graph_expose_event", G_CALLBACK(on_drawingarea_graph_expose_event)},
      {"on_drawingarea_graph_button_press_event",
       G_CALLBACK(on_drawingarea_graph_button_press_event)},
      {"on_drawingarea_graph_button_release_event",
       G_CALLBACK(on_drawingarea_graph_button_release_event)},
      {"on_drawingarea_graph_motion_notify_event",
       G_CALLBACK(on_drawingarea_graph_motion_notify_event)},
      {"on_drawingarea_graph_key_press_event", G_CALLBACK(on_drawingarea_graph_key_press_event)},
      {"on_drawingarea_graph_key_release_event",
       G_CALLBACK(on_drawingarea_graph_key_release_event)},
      {"on_drawingarea_graph_enter_notify_event",
       G_CALLBACK(on_drawingarea_graph_enter_notify_event)},
      {"on_drawingarea_graph_delete_event", G_CALLBACK(on_drawingarea_graph_delete_event)},
      {"on_buttonPlay_clicked", G_CALLBACK(on_buttonPlay_clicked)},
      {"on_buttonStop_clicked", G_CALLBACK(on_buttonStop_clicked)},
      {"on_buttonForward_clicked", G_CALLBACK(on_buttonForward_clicked)},
      {"on_buttonRewind_clicked", G_CALLBACK(on_buttonRewind_clicked)},
      {"on_progressbar_main_button_press_event",
       G_CALLBACK(on_progressbar_main_button_press_event)},
      {"on_entryLoops_activate", G_CALLBACK(on_entryLoops_activate)},
      {"on_hscaleVolume_value_changed", G_CALLBACK(on_hscaleVolume_value_changed)},
      {"on_hscaleBalance_value_changed", G_CALLBACK(on_hscaleBalance_value_changed)},
      {"on_checkbuttonSwapStereo_toggled", G_CALLBACK(on_checkbuttonSwapStereo_toggled)},
      {"on_radiobuttonGraphView_BaseFreq_toggled",
       G_CALLBACK(on_radiobuttonGraphView_BaseFreq_toggled)},
      {"on_radiobuttonGraphView_BeatFreq_toggled",
       G_CALLBACK(on_radiobuttonGraphView_BeatFreq_toggled)},
      {"on_radiobuttonGraphView_Volume_toggled",
       G_CALLBACK(on_radiobuttonGraphView_Volume_toggled)},
      {"on_radiobuttonGraphView_Balance_toggled",
       G_CALLBACK(on_radiobuttonGraphView_Balance_toggled)},
      {"on_radiobuttonGraphView_BaseFreq_activate",
       G_CALLBACK(on_radiobuttonGraphView_BaseFreq_activate)},
      {"on_view_frequency_activate", G_CALLBACK(on_view_frequency_activate)},
      {"on_view_beat_activate", G_CALLBACK(on_view_beat_activate)},
      {"on_view_volume_activate", G_CALLBACK(on_view_volume_activate)},
      {"on_view_stereo_activate", G_CALLBACK(on_view_stereo_activate)},
      {"on_hscale_X_button_press_event", G_CALLBACK(on_hscale_X_button_press_event)},
      {"on_hscale_X_button_release_event", G_CALLBACK(on_hscale_X_button_release_event)},
      {"on_hscale_X_value_changed", G_CALLBACK(on_hscale_X_value_changed)},
      {"on_vscale_Y_button_press_event", G_CALLBACK(on_vscale_Y_button_press_event)},
      {"on_vscale_Y_button_release_event", G_CALLBACK(on_vscale_Y_button_release_event)},
      {"on_vscale_Y_value_changed", G_CALLBACK(on_vscale_Y_value_changed)},
      {"on_checkbutton_Xscale_toggled", G_CALLBACK(on_checkbutton_Xscale_toggled)},
      {"on_checkbutton_Yscale_toggled", G_CALLBACK(on_checkbutton_Yscale_toggled)},
      {"on_menuitem_new_activate", G_CALLBACK(on_menuitem_new_activate)},
      {"on_menuitem_open_activate", G_CALLBACK(on_menuitem_open_activate)},
      {"on_menuitem_OpenMerge_activate", G_CALLBACK(on_menuitem_OpenMerge_activate)},
      {"on_menuitem_save_activate", G_CALLBACK(on_menuitem_save_activate)},
      {"on_menuitem_save_as_activate", G_CALLBACK(on_menuitem_save_as_activate)},
      {"on_menuitem_revert_activate", G_CALLBACK(on_menuitem_revert_activate)},
      {"on_menuitem_edit_activate", G_CALLBACK(on_menuitem_edit_activate)},
      {"on_menuitem_RestoreDefaultFile_activate",
       G_CALLBACK(on_menuitem_RestoreDefaultFile_activate)},
      {"on_menuitem_SetScheduleInfo_activate", G_CALLBACK(on_menuitem_SetScheduleInfo_activate)},
      {"on_export_audio_to_file_activate", G_CALLBACK(on_export_audio_to_file_activate)},
      {"on_export_mp3_activate", G_CALLBACK(on_export_mp3_activate)},
      {"on_menuitem_apply_activate", G_CALLBACK(on_menuitem_apply_activate)},
      {"on_menuitem_preferences_activate", G_CALLBACK(on_menuitem_preferences_activate)},
      {"on_menuitem_quit_activate", G_CALLBACK(on_menuitem_quit_activate)},
      {"on_menuitem_undo_activate", G_CALLBACK(on_menuitem_undo_activate)},
      {"on_menuitem_redo_activate", G_CALLBACK(on_menuitem_redo_activate)},
      {"on_EditDP_cut_activate", G_CALLBACK(on_EditDP_cut_activate)},
      {"on_EditDP_copy_activate", G_CALLBACK(on_EditDP_copy_activate)},
      {"on_EditDP_paste_activate", G_CALLBACK(on_EditDP_paste_activate)},
      {"on_EditDP_paste_at_end_activate", G_CALLBACK(on_EditDP_paste_at_end_activate)},
      {"on_EditDP_delete_activate", G_CALLBACK(on_EditDP_delete_activate)},
      {"on_EditDP_delete_time_activate", G_CALLBACK(on_EditDP_delete_time_activate)},
      {"on_EditDP_clear_activate", G_CALLBACK(on_EditDP_clear_activate)},
      {"on_menuitem_SelectAll_activate", G_CALLBACK(on_menuitem_SelectAll_activate)},
      {"on_menuitem_DeselectAll_activate", G_CALLBACK(on_menuitem_DeselectAll_activate)},
      {"on_menuitem_SelectInvert_activate", G_CALLBACK(on_menuitem_SelectInvert_activate)},
      {"on_menuitem_SelectAllInVoice_activate", G_CALLBACK(on_menuitem_SelectAllInVoice_activate)},
      {"on_menuitem_DeselectAllInVoice_activate",
       G_CALLBACK(on_menuitem_DeselectAllInVoice_activate)},
      {"on_menuitem_InvertSelectionInVoice_activate",
       G_CALLBACK(on_menuitem_InvertSelectionInVoice_activate)},
      {"on_menuitem_SelectFirst_activate", G_CALLBACK(on_menuitem_SelectFirst_activate)},
      {"on_menuitem_SelectLast_activate", G_CALLBACK(on_menuitem_SelectLast_activate)},
      {"on_menuitem_SelectNeighbor_activate", G_CALLBACK(on_menuitem_SelectNeighbor_activate)},
      {"on_menuitem_SelectInterval_activate", G_CALLBACK(on_menuitem_SelectInterval_activate)},
      {"on_menuitem_SelectProximity_singlepoint_activate",
       G_CALLBACK(on_menuitem_SelectProximity_singlepoint_activate)},
      {"on_menuitem_SelectProximity_all_activate",
       G_CALLBACK(on_menuitem_SelectProximity_all_activate)},
      {"on_menuitem_SelectDuration_activate", G_CALLBACK(on_menuitem_SelectDuration_activate)},
      {"on_menuitem_AlignDataPoints_activate", G_CALLBACK(on_menuitem_AlignDataPoints_activate)},
      {"on_menuitem_ScaleY_activate", G_CALLBACK(on_menuitem_ScaleY_activate)},
      {"on_menuitem_ScaleTime_activate", G_CALLBACK(on_menuitem_ScaleTime_activate)},
      {"on_menuitem_AddRandomToX_activate", G_CALLBACK(on_menuitem_AddRandomToX_activate)},
      {"on_menuitem_AddRandomToY_activate", G_CALLBACK(on_menuitem_AddRandomToY_activate)},
      {"on_menuitem_RoundValues_activate", G_CALLBACK(on_menuitem_RoundValues_activate)},
      {"on_menuitem_InvertY_activate", G_CALLBACK(on_menuitem_InvertY_activate)},
      {"on_menuitem_TruncateSchedule_activate", G_CALLBACK(on_menuitem_TruncateSchedule_activate)},
      {"on_menuitem_ReverseVoice_activate", G_CALLBACK(on_menuitem_ReverseVoice_activate)},
      {"on_menuitem_voices_activate", G_CALLBACK(on_menuitem_voices_activate)},
      {"on_EditVoice_add_activate", G_CALLBACK(on_EditVoice_add_activate)},
      {"on_EditVoice_delete_activate", G_CALLBACK(on_EditVoice_delete_activate)},
      {"on_EditVoice_properties_activate", G_CALLBACK(on_EditVoice_properties_activate)},
      {"on_menuitem_DuplicateSelectedVoice_activate",
       G_CALLBACK(on_menuitem_DuplicateSelectedVoice_activate)},
      {"on_menuitem_DuplicateAllVoices_activate",
       G_CALLBACK(on_menuitem_DuplicateAllVoices_activate)},
      {"on_menuitem_RadozedOru_JoinFriend_activate",
       G_CALLBACK(on_menuitem_RadozedOru_JoinFriend_activate)},
      {"on_menuitem_RadozedOru_StartStop_activate",
       G_CALLBACK(on_menuitem_RadozedOru_StartStop_activate)},
      {"on_menuitem_help_activate", G_CALLBACK(on_menuitem_help_activate)},
      {"on_menuitem_about_activate", G_CALLBACK(on_menuitem_about_activate)},
  };
  // connectFromTable asks for the table again for each handler the description names; returning a
  // reference spares copying the rows each time.
  return table;
}
