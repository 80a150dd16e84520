// The schedule graph's model: voices, data points, selection of a voice, schedule limits and
// the default schedule.
#include <cstdlib>
#include <utility>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

// Holds the whole schedule in memory as a doubly linked list of voices, each owning a doubly
// linked list of data points, and gives the editing code the operations that keep those links, the
// list heads and the current point consistent. Voices hang off SG_FirstVoice and points off their
// voice's FirstDataPoint, so an operation that changes what comes first must also move the head.
// Durations, beat and base frequencies are scanned into the three schedule limits, which become
// stale when points change until SG_GetScheduleLimits runs again. Deleting and appending single
// points leaves the two change flags to the caller.
SG_Voice *SG_FirstVoice = nullptr;
SG_DataPoint *SG_CurrentDataPoint = nullptr;
int SG_DataHasChanged = 0;
int SG_GraphHasChanged = 0;
int SG_DebugFlag = 0;
double SG_TotalScheduleDuration = 1.0;
double SG_MaxScheduleBeatfrequency = 1.0;
double SG_MaxScheduleBasefrequency = 1.0;
int SG_GraphType = SG_GRAPHTYPE_BASEFREQ;
GdkPixmap *SG_pixmap = nullptr;
GdkGC *SG_gc = nullptr;
PangoLayout *SG_layout = nullptr;
SG_BackupData SG_UndoRedo = {0, 0, 0, 0, 0.0, nullptr, nullptr};
SG_BackupData SG_CopyPaste = {0, 0, 0, 0, 0.0, nullptr, nullptr};
int SG_SelectionBox = 0;

namespace {

// Drops the module's reference to a GObject held in a global.
template <typename T>
void release(T *&object) {
  if (object) g_object_unref(object);
  object = nullptr;
}

// Needs a non-null point; any point of the voice will do, since the walk only goes forward.
SG_DataPoint *lastPoint(SG_DataPoint *point) {
  while (point->NextDataPoint) point = point->NextDataPoint;
  return point;
}

// A pointer to a freed point must not survive in SG_CurrentDataPoint.
void forgetCurrent(const SG_DataPoint *point) {
  if (SG_CurrentDataPoint == point) SG_CurrentDataPoint = nullptr;
}

}  // namespace

void SG_Init(GdkPixmap *pixmap) {
  // The module keeps its own reference, so the window may release its reference to an old
  // pixmap whenever it makes a new one. Both snapshot buffers start out empty by static
  // initialisation; there is nothing to reset here on first use.
  if (pixmap) g_object_ref(pixmap);
  // The new reference is taken before the old one is dropped, so passing in the pixmap already
  // held cannot destroy it.
  release(SG_pixmap);
  SG_pixmap = pixmap;
}

void SG_Cleanup() {
  release(SG_layout);
  release(SG_gc);
  release(SG_pixmap);
  SG_CleanupVoices(SG_FirstVoice);
  // SG_CleanupVoices gets the head by value, so the global must be cleared here or it would point
  // at freed memory.
  SG_FirstVoice = nullptr;
  SG_CurrentDataPoint = nullptr;
  SG_CleanupBackupData(&SG_CopyPaste);
  SG_CleanupBackupData(&SG_UndoRedo);
  SG_DEBUG("Exiting ScheduleGUI Normally");
}

// The old string is released with g_free, so *dest must be null or come from GLib's allocator. A
// null source is stored as an empty string.
char *SG_StringAllocateAndCopy(char **dest, const char *src) {
  // Copy before freeing: the source may be the old string itself.
  char *copy = g_strdup(src ? src : "");
  if (!src) SG_DEBUG("Creating empty string");
  if (*dest) {
    SG_DEBUG("Freeing", *dest);
    g_free(*dest);
  }
  *dest = copy;
  return copy;
}

// Takes any voice of the list and appends after its last one. With a null list the voice stands
// alone with ID 0, and the caller must store it as the head itself. IDs are not renumbered after a
// deletion: with 0, 1, 2 and voice 1 deleted, the next voice gets 3.
SG_Voice *SG_AddNewVoiceToEnd(SG_Voice *list, int type) {
  SG_Voice *voice = g_try_new0(SG_Voice, 1);
  if (!voice) return nullptr;
  voice->type = type;
  if (list) {
    while (list->NextVoice) list = list->NextVoice;
    voice->ID = list->ID + 1;
    voice->PrevVoice = list;
    list->NextVoice = voice;
  }
  return voice;
}

// Appends after the end of the chain that `list` belongs to. A null `list` makes the point the
// voice's first, replacing the head pointer, so pass null only for a voice that has no points yet.
SG_DataPoint *SG_AddNewDataPointToEnd(SG_DataPoint *list, SG_Voice *voice, double duration,
                                      double beatfreq, double volume_left, double volume_right,
                                      double basefreq, int state) {
  SG_DataPoint *point = g_try_new0(SG_DataPoint, 1);
  if (!point) return nullptr;
  point->duration = duration;
  point->beatfreq = beatfreq;
  point->volume_left = volume_left;
  point->volume_right = volume_right;
  point->basefreq = basefreq;
  point->state = state;
  point->parent = voice;
  if (list) {
    SG_DataPoint *last = lastPoint(list);
    last->NextDataPoint = point;
    point->PrevDataPoint = last;
  } else if (voice) {
    voice->FirstDataPoint = point;
  }
  return point;
}

// Moves a point to just in front of another of the same voice; the parent is not changed. It
// refuses to place anything before a first point and then returns 0 with the links untouched. For
// A B C D, moving D before B gives A D B C.
int SG_InsertLink(SG_DataPoint *move, SG_DataPoint *before) {
  if (!move || !before || !before->PrevDataPoint || move == before) return 0;
  if (before->PrevDataPoint == move) return 1;  // already in place
  // Unlink; a first point hands the head of its voice to its successor.
  if (move->PrevDataPoint) {
    move->PrevDataPoint->NextDataPoint = move->NextDataPoint;
  } else if (move->parent) {
    move->parent->FirstDataPoint = move->NextDataPoint;
  }
  if (move->NextDataPoint) move->NextDataPoint->PrevDataPoint = move->PrevDataPoint;
  // Relink in front of `before`, which is not first, so it has a predecessor.
  SG_DataPoint *prev = before->PrevDataPoint;
  prev->NextDataPoint = move;
  move->PrevDataPoint = prev;
  move->NextDataPoint = before;
  before->PrevDataPoint = move;
  return 1;
}

int SG_SwapLinks(SG_DataPoint *a, SG_DataPoint *b) {
  if (!a || !b || a == b) return 0;
  if (b->NextDataPoint == a) std::swap(a, b);  // adjacent pairs are handled as a before b
  SG_DataPoint *ap = a->PrevDataPoint, *an = a->NextDataPoint;
  SG_DataPoint *bp = b->PrevDataPoint, *bn = b->NextDataPoint;
  // Neighbours need their own case: the general exchange would give each point a link to itself.
  // Here ap a b bn becomes ap b a bn.
  if (an == b) {
    b->PrevDataPoint = ap;
    b->NextDataPoint = a;
    a->PrevDataPoint = b;
    a->NextDataPoint = bn;
    if (ap) ap->NextDataPoint = b;
    if (bn) bn->PrevDataPoint = a;
  } else {
    a->PrevDataPoint = bp;
    a->NextDataPoint = bn;
    b->PrevDataPoint = ap;
    b->NextDataPoint = an;
    if (ap) ap->NextDataPoint = b;
    if (an) an->PrevDataPoint = b;
    if (bp) bp->NextDataPoint = a;
    if (bn) bn->PrevDataPoint = a;
  }
  // Whichever point now lacks a predecessor has become the first of its voice, so the head must
  // follow it.
  if (!a->PrevDataPoint && a->parent) a->parent->FirstDataPoint = a;
  if (!b->PrevDataPoint && b->parent) b->parent->FirstDataPoint = b;
  return 1;
}

// A voice keeps at least one point, so its only point is left alone. With durations 2, 3, 4,
// deleting the middle point gives 5, 4 when dropTime is 0, so the last point keeps its start;
// otherwise it gives 2, 4 and the last point starts 3 earlier.
void SG_DeleteDataPoint(SG_DataPoint *point, int dropTime) {
  if (!point || (!point->PrevDataPoint && !point->NextDataPoint)) return;
  SG_DataPoint *prev = point->PrevDataPoint, *next = point->NextDataPoint;
  if (!prev) {
    // The first point's duration is lost: the rest of the voice moves earlier by it.
    next->PrevDataPoint = nullptr;
    if (point->parent) point->parent->FirstDataPoint = next;
  } else {
    if (dropTime == 0) prev->duration = heldDuration(prev->duration + point->duration);
    prev->NextDataPoint = next;
    if (next) next->PrevDataPoint = prev;
  }
  // Must come before the free, so that a pointer handler cannot go on dragging a point that is
  // gone.
  forgetCurrent(point);
  g_free(point);
}

// Refuses to delete the last remaining voice. The neighbours are joined around the gap and the
// head moves on if needed, but no other voice is selected in its place.
void SG_DeleteVoice(SG_Voice *voice) {
  if (!voice) return;
  if (!voice->PrevVoice && !voice->NextVoice) {
    sgError("Deleting only voice not permitted");
    return;
  }
  SG_DEBUG("Deleting SG_Voice ", voice->ID);
  SG_Voice *prev = voice->PrevVoice, *next = voice->NextVoice;
  voice->NextVoice = nullptr;
  SG_CleanupVoice(voice);
  if (prev) prev->NextVoice = next;
  if (next) next->PrevVoice = prev;
  if (SG_FirstVoice == voice) {
    SG_FirstVoice = next;
    SG_DEBUG("New SG_FirstVoice", static_cast<const void *>(next));
  }
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
}

// Frees the voice with its description and points but does not unlink it; neighbours and
// SG_FirstVoice are the caller's job.
void SG_CleanupVoice(SG_Voice *voice) {
  if (!voice) return;
  SG_DEBUG("Cleaning Voice Description:", voice->description);
  g_free(voice->description);
  SG_CleanupDataPoints(voice->FirstDataPoint);
  g_free(voice);
}

void SG_CleanupVoices(SG_Voice *voice) {
  while (voice) {
    SG_Voice *next = voice->NextVoice;
    SG_CleanupVoice(voice);
    voice = next;
  }
}

// Frees from the given point to the end of the chain. A predecessor or a voice head that pointed
// here is not updated.
void SG_CleanupDataPoints(SG_DataPoint *point) {
  int count = 0;
  while (point) {
    SG_DataPoint *next = point->NextDataPoint;
    forgetCurrent(point);
    g_free(point);
    point = next;
    ++count;
  }
  SG_DEBUG("DataPoints Deleted:", count);
}

int SG_VoiceCount() {
  int count = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) ++count;
  return count;
}

// Hidden voices are counted too. Null may be passed for a result that is not wanted.
void SG_CountAllData(int *voices, int *voicesWithSelected, int *points, int *selectedPoints) {
  int nv = 0, nvs = 0, np = 0, nps = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    int p = 0, s = 0;
    SG_CountVoiceDPs(v, &p, &s);
    ++nv;
    if (s > 0) ++nvs;
    np += p;
    nps += s;
  }
  if (voices) *voices = nv;
  if (voicesWithSelected) *voicesWithSelected = nvs;
  if (points) *points = np;
  if (selectedPoints) *selectedPoints = nps;
}

void SG_CountVoiceDPs(const SG_Voice *voice, int *points, int *selectedPoints) {
  int np = 0, nps = 0;
  if (voice) {
    for (SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) {
      ++np;
      if (p->state == 1) ++nps;
    }
  }
  if (points) *points = np;
  if (selectedPoints) *selectedPoints = nps;
}

// A visible voice becomes the only selected one. Null asks for the current selection: the first
// voice with state 1, or failing that the first visible one, which is then selected. A hidden
// voice loses its selection and the same search follows. The result is null if that search finds
// nothing.
SG_Voice *SG_SelectVoice(SG_Voice *voice) {
  if (voice && voice->hide != 1) {
    for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) v->state = 0;
    voice->state = 1;
    return voice;
  }
  if (voice) voice->state = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->state == 1) return v;
  }
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 0) {
      v->state = 1;
      return v;
    }
  }
  return nullptr;
}

// Restores the selection rules after voices were hidden or shown: points in hidden voices are
// deselected, and of several selected visible voices the first one stays.
void SG_VoiceTestLegalSelection() {
  bool hiddenLostSelection = false;
  bool keptVisible = false;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 1) {
      for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) p->state = 0;
      if (v->state == 1) {
        v->state = 0;
        hiddenLostSelection = true;
      }
    } else if (v->state == 1) {
      if (keptVisible) v->state = 0;
      keptVisible = true;
    }
  }
  // The first voice is only a suggestion. If it is hidden, SG_SelectVoice falls through to its
  // search: with voice 0 hidden and 1 and 2 visible but unselected, voice 1 is chosen.
  if (hiddenLostSelection) SG_SelectVoice(SG_FirstVoice);
}

// Voices play side by side, so the total is the longest voice and not the sum: voices of 2 + 3 and
// 4 give 5. Hidden voices count as well.
void SG_GetScheduleLimits() {
  double total = 0, maxBeat = 0, maxBase = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    double length = 0;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      length += p->duration;
      if (p->beatfreq > maxBeat) maxBeat = p->beatfreq;
      if (p->basefreq > maxBase) maxBase = p->basefreq;
    }
    if (length > total) total = length;
  }
  // Floors keep every later division by these limits away from zero.
  SG_TotalScheduleDuration = total < 0.001 ? 0.001 : total;
  SG_MaxScheduleBeatfrequency = maxBeat < 0.001 ? 0.001 : maxBeat;
  SG_MaxScheduleBasefrequency = maxBase < 0.001 ? 0.001 : maxBase;
}

// Discards the present schedule and both snapshots, then builds n voices of one point each. With n
// below 1 the list stays empty, the limits fall to their floors and the result is null.
SG_Voice *SG_SetupDefaultDataPoints(int n) {
  SG_SelectionBox = 0;
  SG_CleanupBackupData(&SG_CopyPaste);
  SG_CleanupBackupData(&SG_UndoRedo);
  SG_CleanupVoices(SG_FirstVoice);
  SG_FirstVoice = nullptr;
  SG_CurrentDataPoint = nullptr;
  for (int i = 1; i <= n; ++i) {
    const bool binaural = i == 1;
    SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, binaural ? 0 : 1);
    // Without memory for the default schedule there is nothing sensible left to run.
    if (!voice) exit(0);
    // The head must be set in the first round; otherwise the next voice would start a list of its
    // own.
    if (!SG_FirstVoice) SG_FirstVoice = voice;
    SG_StringAllocateAndCopy(&voice->description, binaural ? "Voice 0" : "Pink Noise Voice");
    if (!SG_AddNewDataPointToEnd(nullptr, voice, 1.0, binaural ? i : 0.0, 0.1, 0.1,
                                 binaural ? 40.0 * i : 0.0, 0)) {
      exit(0);
    }
  }
  // For n of 1 or more this gives a duration of 1, a beat limit of 1 and a base limit of 40, all
  // from the first voice.
  SG_GetScheduleLimits();
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) p->state = 0;
  }
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
  return SG_SelectVoice(SG_FirstVoice);
}

// Appends a copy of the selected voice with its points and their selection states. The copy itself
// is not selected, and its points have no pixel positions until SG_ConvertDataToXY computes them.
void SG_DuplicateSelectedVoice() {
  SG_Voice *source = SG_SelectVoice(nullptr);
  if (!source) return;
  SG_Voice *copy = SG_AddNewVoiceToEnd(SG_FirstVoice, source->type);
  if (!copy) return;
  SG_StringAllocateAndCopy(&copy->description, source->description);
  SG_DataPoint *last = nullptr;
  for (SG_DataPoint *p = source->FirstDataPoint; p; p = p->NextDataPoint) {
    // Passing the point added last spares a walk from the head each time; in the first round it is
    // null, which makes the point the copy's first.
    SG_DataPoint *added =
        SG_AddNewDataPointToEnd(last, copy, p->duration, p->beatfreq, p->volume_left,
                                p->volume_right, p->basefreq, p->state);
    // When memory runs out midway, the points copied so far are kept as a shorter voice.
    if (!added) break;
    last = added;
  }
  if (!copy->FirstDataPoint) {  // out of memory: a voice without points may not stay
    copy->PrevVoice->NextVoice = nullptr;
    SG_CleanupVoice(copy);
    return;
  }
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
}
