// Small helpers shared by the editing sources of the graph; private to src/graph.
#pragma once

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_log.h"

namespace {

// The drawing area's allocated size, read at the moment of each operation.
inline int graph_width(GtkWidget *graph) {
  int w, h;
  sg_graph_size(graph, &w, &h);
  return w;
}

inline int graph_height(GtkWidget *graph) {
  int w, h;
  sg_graph_size(graph, &w, &h);
  return h;
}

// The beat and base views grow their scale at the top; the volume and balance views are bounded.
inline bool frequency_view() {
  return SG_GraphType == SG_GRAPHTYPE_BEATFREQ || SG_GraphType == SG_GRAPHTYPE_BASEFREQ;
}

inline bool visible(const SG_Voice *voice) { return voice->hide == 0; }

inline bool selected(const SG_DataPoint *point) { return point->state == 1; }

// Calls f on every point of every voice, hidden ones included, in list order.
template <typename F>
void for_each_point(F f) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) f(p);
  }
}

// Calls f on every point of the visible voices, in list order.
template <typename F>
void for_each_visible_point(F f) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) f(p);
  }
}

// Calls f on every selected point of the visible voices, in list order.
template <typename F>
void for_selected_visible(F f) {
  for_each_visible_point([&f](SG_DataPoint *p) {
    if (selected(p)) f(p);
  });
}

// The five values a user edits by number, as the rounding and properties dialogs number them:
// 0 duration, 1 volume_left, 2 volume_right, 3 basefreq, 4 beatfreq; NULL for any other number.
constexpr int kValueFields = 5;
inline double *value_field(SG_DataPoint *p, int field) {
  switch (field) {
    case 0: return &p->duration;
    case 1: return &p->volume_left;
    case 2: return &p->volume_right;
    case 3: return &p->basefreq;
    case 4: return &p->beatfreq;
    default: return nullptr;
  }
}

inline void mark_changed() {
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
}

}  // namespace
