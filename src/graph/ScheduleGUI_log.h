// Helpers private to src/graph: the module's debug and error lines, and the graph's size.
// Debug lines print only with SG_DebugFlag set, as "<source file> <line>: <text>[ <value>]".
#pragma once

#include <cstdio>

#include "base/LogLine.h"
#include "graph/ScheduleGUI.h"

namespace {

// Error lines print whatever the debug flag says.
inline void sgError(const char *text) { fprintf(stderr, "ScheduleGUI: #Error# %s\n", text); }

// The drawing area's allocated width and height at this moment; 0 by 0 without a widget.
inline void sgGraphSize(GtkWidget *graph, int *width, int *height) {
  *width = 0;
  *height = 0;
  if (!graph) return;
  GtkAllocation allocation;
  gtk_widget_get_allocation(graph, &allocation);
  *width = allocation.width;
  *height = allocation.height;
}

}  // namespace

#define SG_DEBUG(...) main_LogLine(SG_DebugFlag, __FILE__, __LINE__, __VA_ARGS__)
