// Clipboard of the graph: copy the selected points, paste them back at the times they were
// copied from, or behind the end of the schedule. Undo is the snapshot swap of
// SG_BackupDataPoints / SG_RestoreDataPoints.
#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

SG_Voice *voiceWithId(int id) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->ID == id) return v;
  }
  return nullptr;
}

}  // namespace

void SG_CopySelectedDataPoints(GtkWidget *graph) { SG_CopyDataPoints(graph, &SG_CopyPaste, 1); }

void SG_PasteDataPoints(GtkWidget *graph, SG_BackupData *buffer, int deselect) {
  if (!buffer || !buffer->DPdata || buffer->TotalDataPointCount <= 0) return;
  if (deselect == 1) SG_DeselectDataPoints();
  const double W = graphWidth(graph);
  // A record's x times k is where, in today's graph, the moment it was copied from lies.
  const double k =
      buffer->OrigWidth > 0
          ? (W / buffer->OrigWidth) * (buffer->OrigTotalDuration / SG_TotalScheduleDuration)
          : 0.0;
  SG_DEBUG("Paste context %", k);

  int voiceIndex = -1;
  const SG_Voice *key = nullptr;
  for (int i = 0; i < buffer->TotalDataPointCount; ++i) {
    const SG_DataPoint &rec = buffer->DPdata[i];
    if (i == 0 || rec.parent != key) {
      key = rec.parent;
      ++voiceIndex;
      SG_DEBUG("Paste: DP changing Voices", static_cast<const void *>(key));
    }
    // More runs of keys than voice records: the rest has no voice to go to.
    if (!buffer->Voice || voiceIndex >= buffer->TotalVoiceCount) break;
    SG_Voice *voice = voiceWithId(buffer->Voice[voiceIndex].ID);
    if (!voice) continue;
    SG_DataPoint *p = SG_InsertNewDataPointXY(graph, voice, k * rec.x, 0);
    if (!p) continue;
    // Any buffer may be pasted, not only one copied from the graph: its values are held to
    // what a point may hold.
    p->beatfreq = heldValue(rec.beatfreq);
    p->volume_left = heldValue(rec.volume_left);
    p->volume_right = heldValue(rec.volume_right);
    p->basefreq = heldValue(rec.basefreq);
    p->state = rec.state;
    if (p->x > W) {
      // Beyond the end of the schedule there is no segment to split: the point brings its own
      // duration and lengthens its voice.
      SG_DEBUG("Paste: Went past right-edge; rescaling", p->x);
      p->duration = heldDuration(rec.duration);
    }
  }

  SG_ConvertDataToXY(graph);
  SG_DEBUG("Pasted Points:", buffer->TotalDataPointCount);
  SG_DrawGraph(graph);
  markChanged();
}

void SG_PasteSelectedDataPoints(GtkWidget *graph, int deselect) {
  SG_PasteDataPoints(graph, &SG_CopyPaste, deselect);
}

SG_DataPoint *SG_GetLeftmostSelectedDP() {
  SG_DataPoint *leftmost = nullptr;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!selected(p)) continue;
      if (!leftmost || p->x < leftmost->x) leftmost = p;
      break;  // points are in time order: the first selected one is the voice's leftmost
    }
  }
  return leftmost;
}

void SG_PasteDataPointsAtEnd(GtkWidget *graph) {
  if (!SG_CopyPaste.DPdata || SG_CopyPaste.TotalDataPointCount <= 0) return;
  SG_PasteDataPoints(graph, &SG_CopyPaste, 1);
  SG_DataPoint *leftmost = SG_GetLeftmostSelectedDP();
  if (!leftmost) return;
  SG_MoveSelectedDataPoints(graph, graphWidth(graph) - leftmost->x, 0);
  SG_ConvertXToDuration_AllPoints(graph);
  SG_ConvertDataToXY(graph);
  markChanged();
}
