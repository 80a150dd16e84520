// Small helpers shared by the editing sources of the graph; private to src/graph.
#pragma once

#include <cmath>
#include <cstdio>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_log.h"

namespace {

// The drawing area's allocated size, read at the moment of each operation.
inline int graphWidth(GtkWidget *graph) {
  int w, h;
  sgGraphSize(graph, &w, &h);
  return w;
}

inline int graphHeight(GtkWidget *graph) {
  int w, h;
  sgGraphSize(graph, &w, &h);
  return h;
}

// The beat and base views grow their scale at the top; the volume and balance views are bounded.
inline bool frequencyView() {
  return SG_GraphType == SG_GRAPHTYPE_BEATFREQ || SG_GraphType == SG_GRAPHTYPE_BASEFREQ;
}

inline bool visible(const SG_Voice *voice) { return voice->hide == 0; }

inline bool selected(const SG_DataPoint *point) { return point->state == 1; }

// Calls f on every point of every voice, hidden ones included, in list order.
template <typename F>
void forEachPoint(F f) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) f(p);
  }
}

// Calls f on every point of the visible voices, in list order.
template <typename F>
void forEachVisiblePoint(F f) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) f(p);
  }
}

// Calls f on every selected point of the visible voices, in list order.
template <typename F>
void forSelectedVisible(F f) {
  forEachVisiblePoint([&f](SG_DataPoint *p) {
    if (selected(p)) f(p);
  });
}

// The five values a user edits by number, as the rounding and properties dialogs number them:
// 0 duration, 1 volume_left, 2 volume_right, 3 basefreq, 4 beatfreq; NULL for any other number.
constexpr int kValueFields = 5;
inline double *valueField(SG_DataPoint *p, int field) {
  switch (field) {
    case 0:
      return &p->duration;
    case 1:
      return &p->volume_left;
    case 2:
      return &p->volume_right;
    case 3:
      return &p->basefreq;
    case 4:
      return &p->beatfreq;
    default:
      return nullptr;
  }
}

// ---- Numbers the graph can hold ----
// The arithmetic of an edit may leave anything (a huge factor times a value overflows); what it
// stores is held to finite values within the limits of ScheduleGUI.h.

// A duration: not a number or negative gives 0, at most SG_MAX_DURATION.
inline double heldDuration(double d) {
  if (!(d > 0)) return 0;
  return d < SG_MAX_DURATION ? d : SG_MAX_DURATION;
}

// A frequency or volume: not a number gives 0, within -SG_MAX_VALUE to SG_MAX_VALUE.
inline double heldValue(double v) {
  if (std::isnan(v)) return 0;
  if (v > SG_MAX_VALUE) return SG_MAX_VALUE;
  if (v < -SG_MAX_VALUE) return -SG_MAX_VALUE;
  return v;
}

// Pixels far off any screen, yet near enough that a graph's few hundred pixels added to or
// taken from them are not lost to rounding; a move or position beyond is held there.
constexpr double kFarPixels = 1e9;
inline double heldPixels(double v) {
  if (std::isnan(v)) return 0;
  if (v > kFarPixels) return kFarPixels;
  if (v < -kFarPixels) return -kFarPixels;
  return v;
}

// An operation given a number that is not finite changes nothing and says so.
inline bool finiteArgument(double value, const char *operation) {
  if (std::isfinite(value)) return true;
  char text[160];
  std::snprintf(text, sizeof text, "%s: %g is not a finite number; nothing changed", operation,
                value);
  sgError(text);
  return false;
}

inline void markChanged() {
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
}

}  // namespace
