// Numbers from outside the graph: holding a schedule read from a file to what the graph can
// hold, and reading a number typed into a number dialog.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

// A number that a file gave as "nan" or "inf" means nothing; it plays as 0, not as a limit.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Replaces *value by `held`, counting a change (a NaN always counts: it equals nothing).
void hold(double *value, double held, int *changed) {
  if (!(*value == held)) {
    *value = held;
    ++*changed;
  }
}

}  // namespace

int SG_ClampDataPoints(GtkWidget *graph) {
  int changed = 0;
  forEachPoint([&changed](SG_DataPoint *p) {
    hold(&p->duration, heldDuration(finiteOrZero(p->duration)), &changed);
    hold(&p->volume_left, heldValue(finiteOrZero(p->volume_left)), &changed);
    hold(&p->volume_right, heldValue(finiteOrZero(p->volume_right)), &changed);
    hold(&p->basefreq, heldValue(finiteOrZero(p->basefreq)), &changed);
    hold(&p->beatfreq, heldValue(finiteOrZero(p->beatfreq)), &changed);
  });
  if (changed == 0) return 0;
  char text[120];
  std::snprintf(text, sizeof text, "Schedule values out of range were clamped: %d", changed);
  sgError(text);
  SG_ConvertDataToXY(graph);
  markChanged();
  return changed;
}

int SG_ParseFiniteNumber(const char *text, double *value) {
  // strtod is atof with an end: the same leading number, and text without one gives 0. It also
  // reads "nan", "inf" and, for a number too large, infinity: none of them is a usable answer.
  const double number = text ? std::strtod(text, nullptr) : 0.0;
  if (!std::isfinite(number)) return 0;
  if (value) *value = number;
  return 1;
}
