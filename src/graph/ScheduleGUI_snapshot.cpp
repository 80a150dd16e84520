// The snapshot buffer: a flat copy of the graph (or of its selected points) and the rebuilding
// of the graph from one. It is the undo snapshot, the clipboard and the file reader's staging.
#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_log.h"

namespace {

bool isEmpty(const SG_BackupData &buffer) {
  return !buffer.DPdata || buffer.TotalDataPointCount <= 0;
}

// Properties for a run of points that has no voice record of its own (a staging buffer whose
// keys change more often than it has voice records): a plain visible binaural voice, so the
// points are kept rather than dropped.
const SG_Voice kDefaultVoiceRecord = {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};

// Appends a voice built from a voice record; NULL when memory ran out.
SG_Voice *appendRestoredVoice(const SG_Voice &record) {
  SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, record.type);
  if (!voice) return nullptr;
  SG_StringAllocateAndCopy(&voice->description, record.description);
  voice->state = record.state;
  voice->hide = record.hide;
  voice->mute = record.mute;
  if (!SG_FirstVoice) SG_FirstVoice = voice;
  SG_DEBUG("Found new voice, ID:", voice->ID);
  return voice;
}

// Removes the last voice of the list, which was appended but received no point.
void dropLastVoice(SG_Voice *voice) {
  if (voice->PrevVoice) {
    voice->PrevVoice->NextVoice = nullptr;
  } else {
    SG_FirstVoice = nullptr;
  }
  SG_CleanupVoice(voice);
}

}  // namespace

int SG_AllocateBackupData(SG_BackupData *buffer, int voices, int points) {
  if (!buffer) return 0;
  // Release what the buffer may still hold, so a caller that fills a used buffer leaks nothing.
  SG_CleanupBackupData(buffer);
  buffer->TotalVoiceCount = voices;
  buffer->TotalDataPointCount = points;
  if (voices > 0 && points > 0) {
    buffer->Voice = g_try_new0(SG_Voice, voices);
    buffer->DPdata = g_try_new0(SG_DataPoint, points);
  }
  if (buffer->Voice && buffer->DPdata) return 1;
  SG_CleanupBackupData(buffer);
  return 0;
}

void SG_CleanupBackupData(SG_BackupData *buffer) {
  if (!buffer) return;
  SG_DEBUG("Cleaningup SG_BackupData:", static_cast<const void *>(buffer));
  if (buffer->DPdata) {
    g_free(buffer->DPdata);
    SG_DEBUG("\tFreed ->DPdata");
  }
  buffer->DPdata = nullptr;
  if (buffer->Voice) {
    for (int i = 0; i < buffer->TotalVoiceCount; ++i) {
      SG_DEBUG("Desc.:", buffer->Voice[i].description);
      g_free(buffer->Voice[i].description);
      buffer->Voice[i].description = nullptr;
    }
    SG_DEBUG("\tFreed ->VoiceDescription[]");
    g_free(buffer->Voice);
    SG_DEBUG("\tFreed ->Voice");
    buffer->Voice = nullptr;
  }
  buffer->TotalDataPointCount = 0;
}

void SG_CopyDataPoints(GtkWidget *graph, SG_BackupData *buffer, int selectedOnly) {
  if (!buffer) return;
  auto qualifies = [selectedOnly](const SG_DataPoint *p) {
    return selectedOnly == 0 || p->state == 1;
  };
  int points = 0, voicesUsed = 0, voicesAll = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    ++voicesAll;
    int here = 0;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (qualifies(p)) ++here;
    }
    points += here;
    if (here > 0) ++voicesUsed;
  }
  SG_DEBUG("Copy: DataPoints to copy:", points);
  SG_DEBUG("Copy: Total Voices:", voicesAll);
  SG_DEBUG("Copy: Voices used by selected DPs:", voicesUsed);
  if (points == 0) return;

  SG_CleanupBackupData(buffer);
  SG_GetScheduleLimits();
  buffer->OrigTotalDuration = SG_TotalScheduleDuration;
  sgGraphSize(graph, &buffer->OrigWidth, &buffer->OrigHeight);
  if (!SG_AllocateBackupData(buffer, voicesUsed, points)) return;

  int pi = 0, vi = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    bool first = true;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!qualifies(p)) continue;
      buffer->DPdata[pi++] = *p;
      if (first) {
        SG_Voice &record = buffer->Voice[vi++];
        record.ID = v->ID;
        record.type = v->type;
        record.state = v->state;
        record.hide = v->hide;
        record.mute = v->mute;
        SG_StringAllocateAndCopy(&record.description, v->description);
        SG_DEBUG("SG_CopyDataPoints copied string:", record.description);
        first = false;
      }
    }
  }
  SG_DEBUG("Copied DataPoints:", pi);
}

void SG_BackupDataPoints(GtkWidget *graph) {
  SG_DEBUG("SG_BackupDataPoints...", 0);
  SG_CopyDataPoints(graph, &SG_UndoRedo, 0);
  if (!SG_UndoRedo.DPdata) SG_DEBUG("...Failed to fill Undo buffer");
}

void SG_RestoreDataPoints(GtkWidget *graph, int append) {
  if (isEmpty(SG_UndoRedo)) return;

  // Take the snapshot's arrays over, then keep the present graph as the new snapshot, so that
  // the same call undoes and redoes.
  SG_BackupData local = SG_UndoRedo;
  SG_UndoRedo.Voice = nullptr;
  SG_UndoRedo.DPdata = nullptr;
  SG_UndoRedo.TotalDataPointCount = 0;
  SG_CopyDataPoints(graph, &SG_UndoRedo, 0);

  if (append == 0) {
    SG_CleanupVoices(SG_FirstVoice);
    SG_FirstVoice = nullptr;
    SG_CurrentDataPoint = nullptr;
  }

  SG_Voice *voice = nullptr;
  SG_DataPoint *last = nullptr;
  int nextRecord = 0;
  for (int i = 0; i < local.TotalDataPointCount; ++i) {
    const SG_DataPoint &rec = local.DPdata[i];
    if (i == 0 || rec.parent != local.DPdata[i - 1].parent) {
      const bool haveRecord = local.Voice && nextRecord < local.TotalVoiceCount;
      voice = appendRestoredVoice(haveRecord ? local.Voice[nextRecord] : kDefaultVoiceRecord);
      ++nextRecord;
      last = nullptr;
      if (!voice) break;
    }
    SG_DataPoint *point =
        SG_AddNewDataPointToEnd(last, voice, rec.duration, rec.beatfreq, rec.volume_left,
                                rec.volume_right, rec.basefreq, rec.state);
    if (!point) {
      // Out of memory: stop here, and never leave a voice without points.
      if (!last) dropLastVoice(voice);
      break;
    }
    if (!last) SG_DEBUG("Gave new voice a FirstDataPoint", static_cast<const void *>(point));
    last = point;
  }

  SG_ConvertDataToXY(graph);
  SG_DrawGraph(graph);
  SG_DEBUG("Finished Restoration, Pasted Points:", local.TotalDataPointCount);
  SG_CleanupBackupData(&local);
  if (append == 1) SG_VoiceTestLegalSelection();
  SG_GraphHasChanged = 1;
  SG_DataHasChanged = 1;
}
