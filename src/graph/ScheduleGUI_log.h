// Debug and error lines of the graph module; private to src/graph.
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

}  // namespace

#define SG_DEBUG(...) sg_debug(__LINE__, __VA_ARGS__)
