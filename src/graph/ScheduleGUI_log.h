// Helpers private to src/graph: the module's debug and error lines, and the graph's size.
// Debug lines print only with SG_DebugFlag set, as "ScheduleGUI <line>: <text>[ <value>]".
#pragma once

#include <cstdio>

#include "graph/ScheduleGUI.h"

namespace {

inline void sg_debug(int line, const char *text) {
  if (SG_DebugFlag) fprintf(stderr, "%s %d: %s\n", "ScheduleGUI", line, text);
}
inline void sg_debug(int line, const char *text, int value) {
  if (SG_DebugFlag) fprintf(stderr, "%s %d: %s %d\n", "ScheduleGUI", line, text, value);
}
inline void sg_debug(int line, const char *text, double value) {
  if (SG_DebugFlag) fprintf(stderr, "%s %d: %s %g\n", "ScheduleGUI", line, text, value);
}
inline void sg_debug(int line, const char *text, const char *value) {
  if (SG_DebugFlag) fprintf(stderr, "%s %d: %s %s\n", "ScheduleGUI", line, text, value ? value : "");
}
inline void sg_debug(int line, const char *text, const void *value) {
  if (SG_DebugFlag) fprintf(stderr, "%s %d: %s %p\n", "ScheduleGUI", line, text, value);
}

// Error lines print whatever the debug flag says.
inline void sg_error(const char *text) { fprintf(stderr, "ScheduleGUI: #Error# %s\n", text); }

// The drawing area's allocated width and height at this moment; 0 by 0 without a widget.
inline void sg_graph_size(GtkWidget *graph, int *width, int *height) {
  *width = 0;
  *height = 0;
  if (!graph) return;
  GtkAllocation allocation;
  gtk_widget_get_allocation(graph, &allocation);
  *width = allocation.width;
  *height = allocation.height;
}

}  // namespace

#define SG_DEBUG(...) sg_debug(__LINE__, __VA_ARGS__)
