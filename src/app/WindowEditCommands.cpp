// The window's edit commands around the graph's editing operations: an undo snapshot before
// each, and for some one number asked with the number dialog. Each such command remembers the
// last number entered for it, also one it then refuses, so its dialog starts from there.
#include "app/SonaxisWindow.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

namespace {

// The remembered numbers, with the values they start from.
double roundParameter = 0;
double roundQuantum = 100;
double proximitySingle = 1;
double proximityAll = 1;
double durationThreshold = 1;
double truncateEnd = 60;
double neighborDeselect = 0;
double intervalStep = 2;
double randomTime = 0;
double randomY = 0;
double scaleY = 1;
double scaleTime = 1;

void snapshot() { SG_BackupDataPoints(main_drawing_area); }

bool ask(const char *title, const char *prompt, double *value) {
  return main_AskUserForNumberDialog(title, prompt, value) == 1.0;
}

// A remembered number the user typed as an int parameter: truncated, and held to the int
// range, since a double beyond it has no int value at all.
int truncated(double value) {
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

// The first selected point of the first visible voice that has one, or null.
SG_DataPoint *firstSelectedVisiblePoint() {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide != 0) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (p->state == 1) return p;
    }
  }
  return nullptr;
}

}  // namespace

void main_RoundValues(void) {
  if (!ask("Round Selected DPs",
           "Round which parameter?\n0: duration\n1: volume_left\n2: volume_right\n3: basefreq\n"
           "4: beatfreq",
           &roundParameter))
    return;
  if (!ask("Round Selected DPs", "Rounding value:\n1=1th\n10=10th\n100=100th", &roundQuantum))
    return;
  snapshot();
  SG_RoundValues_All(main_drawing_area, roundQuantum, truncated(roundParameter));
}

void main_SelectProximity_SinglePoint(void) {
  if (!ask("Select by X,Y Proximity (pixels)", "Proximity Threshold:", &proximitySingle)) return;
  if (proximitySingle < 0) return;
  SG_DataPoint *point = firstSelectedVisiblePoint();
  if (!point) return;
  snapshot();
  SG_SelectProximity_SingleDP(point, proximitySingle);
}

void main_SelectProximity_All(void) {
  if (!ask("Select by X,Y Proximity (pixels)", "Proximity Threshold:", &proximityAll)) return;
  if (proximityAll < 0) return;
  snapshot();
  SG_SelectProximity_All(proximityAll);
}

void main_SelectDuration(void) {
  if (!ask("Select by Duration (sec.)",
           "Selection Threshold (positive for above, negative for below):", &durationThreshold))
    return;
  snapshot();
  SG_SelectDuration(main_drawing_area, durationThreshold);
}

void main_TruncateSchedule(void) {
  if (!ask("Truncate (or Grow) Schedule", "Schedule End Time (sec.):", &truncateEnd)) return;
  if (truncateEnd < 0) return;
  snapshot();
  BB_ResetAllVoices();
  SG_TruncateSchedule(main_drawing_area, truncateEnd);
}

void main_SelectNeighbor(void) {
  if (!ask("Select Next Datapoints",
           "Deselect currently selected? (1=yes, 0=no):", &neighborDeselect))
    return;
  snapshot();
  SG_SelectNeighboringDataPoints(1, neighborDeselect == 1 ? 1 : 0);
}

void main_SelectInterval(void) {
  if (!ask("Select Interval", "Select at this interval:", &intervalStep)) return;
  snapshot();
  SG_SelectIntervalDataPoints_All(truncated(intervalStep), 1, 0);
}

void main_AddRandomToDataPoints_time(GtkWidget *graph) {
  if (!ask("Add Randomness to Durations",
           "+/- range of seconds to add to selected points:", &randomTime))
    return;
  SG_BackupDataPoints(graph);
  SG_AddRandomToDataPoints(graph, randomTime, 1, 0);
}

void main_AddRandomToDataPoints_Y(GtkWidget *graph) {
  if (!ask("Add Randomness to Y",
           "+/- range of random number to add to selected points:", &randomY))
    return;
  SG_BackupDataPoints(graph);
  SG_AddRandomToDataPoints(graph, randomY, 0, 1);
}

void main_ScaleDatPoints_Y(GtkWidget *graph) {
  if (!ask("Scale Y", "Number to scale Y values of selected points by:", &scaleY)) return;
  SG_BackupDataPoints(graph);
  SG_ScaleDataPoints_Y(graph, scaleY);
}

void main_ScaleDataPoints_Time(GtkWidget *graph) {
  if (!ask("Time Scale", "Number to scale duration of selected points by:", &scaleTime)) return;
  SG_BackupDataPoints(graph);
  SG_ScaleDataPoints_Time(graph, scaleTime);
}

void main_InvertY(void) {
  snapshot();
  SG_InvertY(main_drawing_area);
}

void main_ReverseVoice(void) {
  snapshot();
  SG_ReverseVoice(main_drawing_area);
}

void main_PasteAtEnd(void) {
  snapshot();
  SG_PasteDataPointsAtEnd(main_drawing_area);
}

void main_SelectFirstDPs(void) {
  snapshot();
  SG_SelectFirstDP_All();
}

void main_SelectLastDPs(void) {
  snapshot();
  SG_SelectLastDP_All();
}

void main_ClearDataPointsInVoices(void) {
  snapshot();
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) main_ClearDataPointsInVoice(v);
}

void main_ClearDataPointsInVoice(SG_Voice *voice) {
  if (!voice) return;
  SG_DeselectDataPoints();
  SG_SelectDataPoints_Voice(voice, 1);
  if (voice->FirstDataPoint) voice->FirstDataPoint->state = 0;
  SG_DeleteDataPoints(main_drawing_area, 1, 1);
}
