// Bulk editing operations on the graph: reverse, invert, align, random variation, scaling,
// rounding, truncation and deletion. None takes an undo snapshot: the calling command does.
#include <cmath>

#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

int countPoints(const SG_Voice *voice) {
  int n = 0;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) ++n;
  return n;
}

SG_DataPoint *pointAt(SG_Voice *voice, int index) {
  SG_DataPoint *p = voice->FirstDataPoint;
  while (p && index-- > 0) p = p->NextDataPoint;
  return p;
}

bool sameValues(const SG_DataPoint *a, const SG_DataPoint *b) {
  return a->x == b->x && a->y == b->y && a->duration == b->duration &&
         a->volume_left == b->volume_left && a->volume_right == b->volume_right &&
         a->basefreq == b->basefreq && a->beatfreq == b->beatfreq;
}

}  // namespace

void SG_ReverseVoice(GtkWidget *graph) {
  SG_Voice *voice = SG_SelectVoice(nullptr);
  if (!voice) return;
  const int count = countPoints(voice);
  if (count < 2) return;
  const double W = graphWidth(graph);
  // A point that a rounding step put past the width must not come out before time 0.
  for (SG_DataPoint *p = voice->FirstDataPoint->NextDataPoint; p; p = p->NextDataPoint) {
    p->x = std::fmax(0.0, W - p->x);
  }
  // The first point holds time 0; the rest of the voice is mirrored behind it, swapping pairs
  // from both ends inwards.
  SG_DataPoint *lo = voice->FirstDataPoint->NextDataPoint, *hi = pointAt(voice, count - 1);
  for (int i = 1, j = count - 1; i < j; ++i, --j) {
    SG_SwapLinks(lo, hi);  // hi now stands at i, lo at j
    SG_DataPoint *nextLo = hi->NextDataPoint, *nextHi = lo->PrevDataPoint;
    lo = nextLo;
    hi = nextHi;
  }
  SG_ConvertXToDuration_AllPoints(graph);
  markChanged();
}

void SG_InvertY(GtkWidget *graph) {
  const double H = graphHeight(graph);
  // A point on the top edge may sit a rounding step above it: mirrored, it stays on the bottom
  // edge instead of a rounding step below 0 Hz.
  forSelectedVisible([H](SG_DataPoint *p) { p->y = std::fmin(H - p->y, H); });
  SG_ConvertYToData_SelectedPoints(graph);
  markChanged();
}

void SG_AlignDataPoints(GtkWidget *graph) {
  SG_DEBUG("Looking for valid start/end DPs:");
  SG_DataPoint *s = nullptr, *e = nullptr;
  for (SG_Voice *v = SG_FirstVoice; v && !e; v = v->NextVoice) {
    s = nullptr;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!selected(p)) continue;
      if (!s) {
        s = p;
        SG_DEBUG("Found valid start DP");
      } else {
        e = p;
        SG_DEBUG("Found valid end DP");
        break;
      }
    }
  }
  if (!e) {
    SG_DEBUG("Didn't find two valid DPs");
    return;
  }
  SG_DeselectDataPoints();
  const double span = e->x - s->x;
  for (SG_DataPoint *p = s->NextDataPoint; p && p != e; p = p->NextDataPoint) {
    p->state = 1;
    // End points at the same time have no line between them: the points there stay put.
    if (span != 0) p->y = s->y + (e->y - s->y) * (1 - (e->x - p->x) / span);
  }
  SG_ConvertYToData_SelectedPoints(graph);
  SG_ConvertXToDuration_AllPoints(graph);
  SG_DeselectDataPoints();
  s->state = 1;
  e->state = 1;
  SG_DrawGraph(graph);
  markChanged();
}

void SG_AddRandomToDataPoints(GtkWidget *graph, double range, int durations, int heights) {
  if (!finiteArgument(range, "SG_AddRandomToDataPoints")) return;
  const double H = graphHeight(graph);
  bool aboveTop = false;
  forSelectedVisible([&](SG_DataPoint *p) {
    if (heights == 1) {
      p->y = heldPixels(p->y + range * BB_Rand_pm());
      if (p->y > H) p->y = H;
      if (p->y < 0) aboveTop = true;
    }
    if (durations == 1) p->duration = heldDuration(p->duration + range * BB_Rand_pm());
  });
  if (heights == 1) SG_ConvertYToData_SelectedPoints(graph);
  // Recomputing the positions also raises the frequency maximum to a new highest value.
  if (durations == 1 || aboveTop) SG_ConvertDataToXY(graph);
  markChanged();
}

void SG_ScaleDataPoints_Y(GtkWidget *graph, double factor) {
  if (!finiteArgument(factor, "SG_ScaleDataPoints_Y")) return;
  const double H = graphHeight(graph);
  bool aboveTop = false;
  forSelectedVisible([&](SG_DataPoint *p) {
    p->y = heldPixels(H - factor * (H - p->y));
    if (p->y > H) p->y = H;
    if (p->y < 0) aboveTop = true;
  });
  SG_ConvertYToData_SelectedPoints(graph);
  if (aboveTop) SG_ConvertDataToXY(graph);
  markChanged();
}

void SG_ScaleDataPoints_Time(GtkWidget *graph, double factor) {
  if (!finiteArgument(factor, "SG_ScaleDataPoints_Time")) return;
  // A negative factor would run time backwards; such a point ends up lasting 0 s. A huge one
  // stops at the longest duration a point may have.
  forSelectedVisible(
      [factor](SG_DataPoint *p) { p->duration = heldDuration(p->duration * factor); });
  SG_ConvertDataToXY(graph);
  markChanged();
}

void SG_RoundValues_Voice(GtkWidget *graph, SG_Voice *voice, double q, int field) {
  if (!voice || !finiteArgument(q, "SG_RoundValues_Voice") || q <= 0) return;
  for (SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) {
    if (!selected(p)) continue;
    double *value = valueField(p, field);
    if (!value) return;
    // Nearest multiple of 1/q, halves upwards; nothing here may go below 0. A value that q
    // scales beyond 2^52 has no fraction left to round (or would overflow): it stays.
    const double scaled = *value * q;
    if (std::fabs(scaled) < 4503599627370496.0) *value = std::trunc(scaled + 0.5) / q;
    *value = field == 0 ? heldDuration(*value) : heldValue(std::fmax(*value, 0.0));
  }
  SG_ConvertDataToXY(graph);
  markChanged();
}

void SG_RoundValues_All(GtkWidget *graph, double q, int field) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (visible(v)) SG_RoundValues_Voice(graph, v, q, field);
  }
}

void SG_TruncateSchedule(GtkWidget *graph, double endTime) {
  if (!finiteArgument(endTime, "SG_TruncateSchedule")) return;
  // No voice can end before it starts, nor last longer than one point may.
  if (endTime < 0) endTime = 0;
  if (endTime > SG_MAX_DURATION) {
    sgError("SG_TruncateSchedule: end time beyond the longest schedule; held there");
    endTime = SG_MAX_DURATION;
  }
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    double start = 0;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      // The point reaching the end time is cut there; a voice ending before it stretches its
      // last point to reach it.
      if (start + p->duration >= endTime || !p->NextDataPoint) {
        p->duration = endTime - start;
        if (p->NextDataPoint) {
          SG_CleanupDataPoints(p->NextDataPoint);  // their time is dropped with them
          p->NextDataPoint = nullptr;
        }
        break;
      }
      start += p->duration;
    }
  }
  SG_ConvertDataToXY(graph);
  markChanged();
}

void SG_DeleteDataPoints(GtkWidget *graph, int dropTime, int mode) {
  if (mode != 0 && mode != 1) return;
  auto matches = [mode](const SG_DataPoint *p) { return mode == 0 || selected(p); };
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    SG_DataPoint *first = v->FirstDataPoint;
    if (!first) continue;
    for (SG_DataPoint *p = first->NextDataPoint; p;) {
      SG_DataPoint *next = p->NextDataPoint;
      if (matches(p)) SG_DeleteDataPoint(p, dropTime);
      p = next;
    }
    // The first point goes last, and only when another point remains to take its place.
    if (matches(first)) SG_DeleteDataPoint(first, dropTime);
  }
  SG_ConvertDataToXY(graph);
  SG_DrawGraph(graph);
  markChanged();
}

void SG_DeleteDuplicateDataPoints() {
  int deleted = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p;) {
      SG_DataPoint *next = p->NextDataPoint;
      if (next && sameValues(p, next)) {
        SG_DeleteDataPoint(next, 0);
        ++deleted;
        continue;  // compare with the new successor
      }
      p = next;
    }
  }
  if (deleted) {
    SG_DEBUG("Duplicates deleted:", deleted);
    markChanged();
  }
}
