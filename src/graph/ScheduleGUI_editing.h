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

inline void mark_changed() {
  SG_DataHasChanged = 1;
  SG_GraphHasChanged = 1;
}

}  // namespace
