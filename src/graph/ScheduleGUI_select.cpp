// Selection operations of the graph: which data points the editing operations act on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"

namespace {

// Operations taking a select argument store 1 only for exactly 1.
int selectValue(int select) { return select == 1 ? 1 : 0; }

// Works on hidden voices too and leaves SG_GraphHasChanged alone; visibility checks and the flag
// are left to the callers.
void invertVoice(SG_Voice *voice) {
  for (SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) {
    p->state = selected(p) ? 0 : 1;
  }
}

// Needs an interval of at least 2. With interval 3 the counter runs 0, 1, 2 and wraps, so points
// 0, 3, 6 take the value. With interval 1 it would still skip a point after each pick, which is
// why the caller handles that case itself.
void selectInterval(SG_Voice *voice, int interval, int select, int setOthers) {
  const int value = selectValue(select);
  int counter = 0;
  for (SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) {
    if (counter == 0) {
      p->state = value;
      counter = 1;
      continue;
    }
    // Unless setOthers is exactly 1, the points in between keep the state they had.
    if (setOthers == 1) p->state = 1 - value;
    if (++counter >= interval) counter = 0;
  }
}

// Returns null for a voice without points, so callers test the result.
SG_DataPoint *lastPoint(SG_Voice *voice) {
  SG_DataPoint *p = voice->FirstDataPoint;
  while (p && p->NextDataPoint) p = p->NextDataPoint;
  return p;
}

// Selects `point` and every other visible point within `distance` pixels; true when any was.
bool selectNear(SG_DataPoint *point, double distance) {
  bool found = false;
  forEachVisiblePoint([&](SG_DataPoint *q) {
    // The distance is inclusive: a point exactly that far away counts, and distance 0 still finds
    // points at the same position.
    if (q == point || std::hypot(q->x - point->x, q->y - point->y) > distance) return;
    q->state = 1;
    // The starting point is marked only once a neighbour is found, so an isolated point keeps its
    // state.
    point->state = 1;
    found = true;
  });
  return found;
}

}  // namespace

void SG_DeselectDataPoints() {
  forEachPoint([](SG_DataPoint *p) { p->state = 0; });
  SG_GraphHasChanged = 1;
}

void SG_SelectDataPoints_All(int keep) {
  // Any nonzero keep adds to the existing selection instead of replacing it.
  if (keep == 0) SG_DeselectDataPoints();
  forEachVisiblePoint([](SG_DataPoint *p) { p->state = 1; });
  SG_GraphHasChanged = 1;
}

void SG_SelectDataPoints_Voice(SG_Voice *voice, int select) {
  if (!voice) return;
  const int value = selectValue(select);
  for (SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) p->state = value;
  SG_GraphHasChanged = 1;
}

void SG_SelectInvertDataPoints_Voice(SG_Voice *voice) {
  if (!voice) return;
  invertVoice(voice);
  SG_GraphHasChanged = 1;
}

void SG_SelectInvertDataPoints_All() {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    // Points of hidden voices keep their state.
    if (visible(v)) invertVoice(v);
  }
  SG_GraphHasChanged = 1;
}

void SG_SelectDataPoints(int x0, int y0, int x1, int y1, int select) {
  const int value = selectValue(select);
  forEachVisiblePoint([&](SG_DataPoint *p) {
    // The bounds are strict, so points on the edge stay out, and x0 and y0 must be the smaller
    // coordinates or nothing matches. Points outside keep their state.
    if (x0 < p->x && p->x < x1 && y0 < p->y && p->y < y1) p->state = value;
  });
  SG_GraphHasChanged = 1;
}

void SG_SelectNeighboringDataPoints(int towardsEnd, int deselect) {
  // Walking against the direction of the spread lets each selected point reach exactly one
  // neighbour: the neighbour has been visited already and is not spread from again.
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    if (towardsEnd) {
      // With points A, B, C and only B selected, C is visited first, then B marks C. With deselect
      // 1, C is cleared before B marks it, so the mark survives and the selection moves from B to
      // C. A selected last point has no neighbour to pass its mark to and simply drops out.
      for (SG_DataPoint *p = lastPoint(v); p; p = p->PrevDataPoint) {
        if (selected(p) && p->NextDataPoint) p->NextDataPoint->state = 1;
        if (deselect == 1) p->state = 0;
      }
    } else {
      for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
        if (selected(p) && p->PrevDataPoint) p->PrevDataPoint->state = 1;
        if (deselect == 1) p->state = 0;
      }
    }
  }
}

void SG_SelectIntervalDataPoints_Voice(SG_Voice *voice, int interval, int select, int setOthers) {
  if (!voice) return;
  // At such an interval each point is a pick, so there are no others for setOthers to act on.
  if (interval <= 1) {
    SG_SelectDataPoints_Voice(voice, select);
    return;
  }
  selectInterval(voice, interval, select, setOthers);
  SG_GraphHasChanged = 1;
}

void SG_SelectIntervalDataPoints_All(int interval, int select, int setOthers) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (visible(v)) SG_SelectIntervalDataPoints_Voice(v, interval, select, setOthers);
  }
  SG_GraphHasChanged = 1;
}

void SG_SelectLastDP(SG_Voice *voice) {
  if (!voice) return;
  // Adds to the selection; an empty voice contributes nothing.
  if (SG_DataPoint *p = lastPoint(voice)) p->state = 1;
  SG_GraphHasChanged = 1;
}

void SG_SelectLastDP_All() {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    if (SG_DataPoint *p = lastPoint(v)) p->state = 1;
  }
  SG_GraphHasChanged = 1;
}

void SG_SelectFirstDP_All() {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (visible(v) && v->FirstDataPoint) v->FirstDataPoint->state = 1;
  }
  SG_GraphHasChanged = 1;
}

void SG_SelectDuration(GtkWidget *graph, double threshold) {
  if (!finiteArgument(threshold, "SG_SelectDuration")) return;
  forEachVisiblePoint([threshold](SG_DataPoint *p) {
    // The sign picks the direction: 5 selects durations of 5 or more, -5 selects durations of 5 or
    // less. Points that fail the test keep their state.
    if (threshold >= 0 ? p->duration >= threshold : p->duration <= -threshold) p->state = 1;
  });
  SG_ConvertYToData_SelectedPoints(graph);
  SG_GraphHasChanged = 1;
}

void SG_SelectProximity_SingleDP(SG_DataPoint *point, double distance) {
  // A NaN distance must not get through: selectNear's comparison would be false for each point,
  // and all of them would count as near.
  if (!point || !finiteArgument(distance, "SG_SelectProximity_SingleDP")) return;
  if (selectNear(point, distance)) SG_GraphHasChanged = 1;
}

void SG_SelectProximity_All(double distance) {
  if (!finiteArgument(distance, "SG_SelectProximity_All")) return;
  // Every pair of visible points within the distance is selected. Sorted by x, each point only
  // needs comparing with those that follow it no further than the distance away horizontally,
  // instead of with every other point of the graph.
  std::vector<SG_DataPoint *> points;
  forEachVisiblePoint([&](SG_DataPoint *p) { points.push_back(p); });
  // Only the pointers are sorted; the voices' linked lists keep their order.
  std::sort(points.begin(), points.end(),
            [](const SG_DataPoint *a, const SG_DataPoint *b) { return a->x < b->x; });
  bool found = false;
  for (size_t i = 0; i < points.size(); ++i) {
    SG_DataPoint *p = points[i];
    // Sorting makes the x difference non-negative and growing with j, so the first point too far
    // away ends the loop.
    for (size_t j = i + 1; j < points.size() && points[j]->x - p->x <= distance; ++j) {
      SG_DataPoint *q = points[j];
      // Skips rather than stops, because a later point may be closer vertically. With distance 5
      // from (0,0), (3,9) is skipped, (4,3) at exactly 5 is selected, and (6,0) ends the loop.
      if (std::hypot(q->x - p->x, q->y - p->y) > distance) continue;
      p->state = 1;
      q->state = 1;
      found = true;
    }
  }
  if (found) SG_GraphHasChanged = 1;
}
