// Pointer editing of the graph: the three mouse handlers, the hit test, moving the selected
// points with their edge rules, and inserting a point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

// A point is under the pointer when it lies strictly within this many pixels on both axes.
constexpr double kHitRadius = 6.0;

// The vertical push-back settles in at most three passes (the third only absorbs a rounding
// step); the bound keeps any case not foreseen from spinning the main loop.
constexpr int kMaxMovePasses = 8;

// Start corner of the rubber band: the press position with the fractions dropped.
int box_anchor_x = 0;
int box_anchor_y = 0;

// Where the pointer stood horizontally at the last press or drag step. A voice's first point
// never leaves time 0, so its own x says nothing about how far the pointer has gone: a drag by
// a first point moves the rest of the selection by the pointer's movement since this position
// instead (starting from the point as drawn, which for its right-edge copy is at the width).
double grab_x = 0;

bool near(double a, double b) { return std::fabs(a - b) < kHitRadius; }

bool hits(const SG_DataPoint *p, double x, double y) { return near(p->x, x) && near(p->y, y); }

// How far the selection went past each edge in one move pass (0 where it did not).
struct Overshoot {
  double top = 0;     // most negative y
  double bottom = 0;  // largest y - H
  double left = 0;    // most negative x
  double right = 0;   // largest x - W
};

// Shifts every selected point (hidden voices included) by dx, dy; a voice's first point stays
// at time 0 and moves only vertically. Returns the overshoot after the shift.
Overshoot shiftSelected(double dx, double dy, double W, double H) {
  Overshoot o;
  forEachPoint([&](SG_DataPoint *p) {
    if (!selected(p)) return;
    p->y += dy;
    if (p->y < 0) o.top = std::fmin(o.top, p->y);
    if (p->y > H) o.bottom = std::fmax(o.bottom, p->y - H);
    if (!p->PrevDataPoint) {
      p->x = 0;
      return;
    }
    p->x += dx;
    if (p->x < 0) o.left = std::fmin(o.left, p->x);
    if (p->x > W) o.right = std::fmax(o.right, p->x - W);
  });
  return o;
}

// Vertical extent of the selection, to tell whether it can fit between the edges at all.
double selectionHeight() {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  forEachPoint([&](const SG_DataPoint *p) {
    if (!selected(p)) return;
    lo = std::fmin(lo, p->y);
    hi = std::fmax(hi, p->y);
  });
  return hi > lo ? hi - lo : 0;
}

// Puts each selected point that moved left in front of the unselected points now to its right,
// never in front of the voice's first point, which holds time 0. Unselected points stay where
// they are, so the ones met so far are listed in order and each selected point finds its place
// among them directly, instead of stepping back over every selected point before it (for a
// dragged selection of thousands of points, millions of steps per motion event).
void reorderAfterLeftMove() {
  std::vector<SG_DataPoint *> unselected;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!v->FirstDataPoint) continue;
    unselected.clear();
    for (SG_DataPoint *p = v->FirstDataPoint->NextDataPoint, *next; p; p = next) {
      next = p->NextDataPoint;
      if (!selected(p)) {
        unselected.push_back(p);
        continue;
      }
      size_t j = unselected.size();
      while (j > 0 && unselected[j - 1]->x > p->x) --j;
      if (j < unselected.size()) SG_InsertLink(p, unselected[j]);
    }
  }
}

SG_DataPoint *firstUnselected(SG_DataPoint *p) {
  while (p && selected(p)) p = p->NextDataPoint;
  return p;
}

// Lets the unselected points now left of a selected point that moved right pass in front of it.
// The first unselected point after a run of selected points is looked up once for the run and
// carried along it, so a long selection is walked once.
void reorderAfterRightMove() {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    SG_DataPoint *follower = nullptr, *previous = nullptr;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!selected(p)) continue;
      // Points that passed went in front of the point they passed, so nothing after it has
      // changed: a point right after the previous selected one shares its follower.
      if (!previous || p->PrevDataPoint != previous) follower = firstUnselected(p->NextDataPoint);
      previous = p;
      while (follower && follower->x < p->x) {
        SG_DataPoint *after = firstUnselected(follower->NextDataPoint);
        if (!SG_InsertLink(follower, p)) break;
        follower = after;
      }
    }
  }
}

// A point went `overshoot` pixels beyond the right edge: the schedule grows by that much time
// and the graph is squeezed so that the farthest point sits on the edge.
void growSchedule(double overshoot, double W) {
  const double s = SG_TotalScheduleDuration / W;
  bool held = false;
  forEachPoint([s, &held](SG_DataPoint *p) {
    const double d = p->NextDataPoint ? (p->NextDataPoint->x - p->x) * s : 0.0;
    p->duration = heldDuration(d);
    held = held || p->duration != d;
  });
  SG_TotalScheduleDuration += overshoot * s;
  // A point held at the longest duration, or a rounding step below 0, no longer adds up to the
  // overshoot: the schedule is then as long as its longest voice has become.
  if (held) {
    double longest = 0.001;
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
      double length = 0;
      for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
        length += p->duration;
      }
      longest = std::fmax(longest, length);
    }
    SG_TotalScheduleDuration = longest;
  }
  const double scale = W / SG_TotalScheduleDuration;
  forEachPoint([scale](SG_DataPoint *p) {
    p->x = p->PrevDataPoint ? p->PrevDataPoint->x + p->PrevDataPoint->duration * scale : 0.0;
  });
}

// A point went above the top edge in a frequency view (top < 0): the scale grows so that it sits
// on the edge; the selected points take their new frequencies, the others keep theirs.
void growFrequencyScale(double top, double H) {
  const bool beat = SG_GraphType == SG_GRAPHTYPE_BEATFREQ;
  double &maximum = beat ? SG_MaxScheduleBeatfrequency : SG_MaxScheduleBasefrequency;
  const double f = maximum / H;
  // However far the points went, no frequency goes beyond the largest value a point may hold.
  maximum = std::fmin((H - top) * f, SG_MAX_VALUE);
  forEachPoint([&](SG_DataPoint *p) {
    double &value = beat ? p->beatfreq : p->basefreq;
    if (selected(p)) value = heldValue((H - p->y) * f);
    p->y = heldPixels(H - value * H / maximum);
  });
}

void pressLeft(GtkWidget *graph, GdkEventButton *event) {
  const bool shift = event->state & GDK_SHIFT_MASK;
  const bool control = event->state & GDK_CONTROL_MASK;
  const int W = graphWidth(graph);
  SG_DataPoint *hit = SG_TestXYForDataPoint(event->x, event->y, W);
  SG_CurrentDataPoint = hit;
  if (hit) {
    grab_x = hit->x + (!hit->PrevDataPoint && near(W + hit->x, event->x) ? W : 0);
    SG_BackupDataPoints(graph);
    SG_SelectVoice(hit->parent);
    if (!selected(hit)) {
      if (!shift) SG_DeselectDataPoints();
      hit->state = 1;
      SG_DrawGraph(graph);
    } else if (control) {
      hit->state = 0;
    }
    return;
  }
  if (!shift && !control) {
    SG_BackupDataPoints(graph);
    SG_DeselectDataPoints();
  }
  if (event->type == GDK_2BUTTON_PRESS) {
    SG_Voice *voice = SG_SelectVoice(nullptr);
    if (!voice) return;
    SG_BackupDataPoints(graph);
    SG_DataPoint *added = SG_InsertNewDataPointXY(graph, voice, event->x, event->y + 0.5);
    if (added) {
      SG_CurrentDataPoint = added;
      // The new point takes the shown quantity from the pointer height; the rest stays
      // interpolated between its neighbours.
      SG_ConvertYToData_SelectedPoints(graph);
      SG_DrawGraph(graph);
      markChanged();
      return;
    }
  }
  SG_SelectionBox = 1;
  box_anchor_x = static_cast<int>(heldPixels(event->x));
  box_anchor_y = static_cast<int>(heldPixels(event->y));
  SG_DrawGraph(graph);
}

// Deletes the point under the pointer: Shift pulls the later points earlier.
void pressMiddle(GtkWidget *graph, GdkEventButton *event) {
  const double W = graphWidth(graph);
  const int dropTime = (event->state & GDK_SHIFT_MASK) ? 1 : 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v) || !v->FirstDataPoint) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!hits(p, event->x, event->y)) continue;
      SG_BackupDataPoints(graph);
      SG_DeleteDataPoint(p, dropTime);
      SG_ConvertDataToXY(graph);
      SG_DrawGraph(graph);
      markChanged();
      return;
    }
    SG_DataPoint *first = v->FirstDataPoint;
    if (event->x + kHitRadius > W + first->x && near(event->y, first->y) && first->NextDataPoint) {
      SG_BackupDataPoints(graph);
      SG_DeleteDataPoint(first, 0);
      SG_ConvertDataToXY(graph);
      SG_DrawGraph(graph);
      markChanged();
      return;
    }
  }
}

// The dialog reads an empty entry as -1 ("no value"): in both modes that keeps the point's own
// value, and so does an entry that is not a finite number. A negative duration would run time
// backwards in the engine, so it becomes 0; the rest is held to what a point may hold.
void applyDialogAnswer(SG_DataPoint *p, SG_DataPoint answer) {
  for (int i = 0; i < kValueFields; ++i) {
    const double value = *valueField(&answer, i);
    if (value == -1 || !finiteArgument(value, "Data point properties")) continue;
    *valueField(p, i) = i == 0 ? heldDuration(value) : heldValue(value);
  }
}

void pressRight(GtkWidget *graph, GdkEventButton *event) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v)) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (!hits(p, event->x, event->y)) continue;
      SG_BackupDataPoints(graph);
      // The dialog works on a copy (same voice and position for its readouts), so that an
      // entry it reads back as -1 can keep the point's value.
      SG_DataPoint answer = *p;
      if (SG_DataPointPropertiesDialogFunc(graph, &answer) == 1) applyDialogAnswer(p, answer);
      SG_ConvertDataToXY(graph);
      SG_DrawGraph(graph);
      markChanged();
      return;
    }
  }

  // Nothing under the pointer: edit the whole selection through a template that holds each
  // value the selected points share, or -1 where they differ.
  SG_DataPoint tmpl = {};
  bool first = true;
  forSelectedVisible([&](SG_DataPoint *p) {
    for (int i = 0; i < kValueFields; ++i) {
      double &t = *valueField(&tmpl, i);
      const double value = *valueField(p, i);
      if (first) {
        t = value;
      } else if (t != value) {
        t = -1;
      }
    }
    first = false;
  });
  tmpl.parent = nullptr;
  if (SG_DataPointPropertiesDialogFunc(graph, &tmpl) != 1) return;
  SG_BackupDataPoints(graph);
  forSelectedVisible([&](SG_DataPoint *p) { applyDialogAnswer(p, tmpl); });
  SG_ConvertDataToXY(graph);
  SG_DrawGraph(graph);
  markChanged();
}

}  // namespace

int (*SG_DataPointPropertiesDialogFunc)(GtkWidget *graph,
                                        SG_DataPoint *subject) = SG_DataPointPropertiesDialog;

SG_DataPoint *SG_TestXYForDataPoint(double x, double y, int width) {
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (!visible(v) || !v->FirstDataPoint) continue;
    // The first point is drawn again at the right edge, where the last segment ends.
    SG_DataPoint *first = v->FirstDataPoint;
    if (near(width + first->x, x) && near(first->y, y)) return first;
    for (SG_DataPoint *p = first; p; p = p->NextDataPoint) {
      if (hits(p, x, y)) return p;
    }
  }
  return nullptr;
}

gboolean SG_button_press_event(GtkWidget *graph, GdkEventButton *event) {
  // A position that is not a number points at nothing (GDK never sends one; a forged event may).
  if (!SG_pixmap || !std::isfinite(event->x) || !std::isfinite(event->y)) return TRUE;
  switch (event->button) {
    case 1:
      pressLeft(graph, event);
      break;
    case 2:
      pressMiddle(graph, event);
      break;
    case 3:
      pressRight(graph, event);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean SG_motion_notify_event(GtkWidget *graph, GdkEventMotion *event) {
  if (!SG_pixmap) return TRUE;
  int x, y;
  GdkModifierType state;
  if (event->is_hint) {
    gdk_window_get_pointer(event->window, &x, &y, &state);
  } else {
    if (!std::isfinite(event->x) || !std::isfinite(event->y)) return TRUE;
    x = static_cast<int>(heldPixels(event->x) + 0.5);
    y = static_cast<int>(heldPixels(event->y) + 0.5);
    state = static_cast<GdkModifierType>(event->state);
  }
  if (!(state & GDK_BUTTON1_MASK)) return TRUE;

  if (!SG_SelectionBox) {
    SG_DataPoint *grabbed = SG_CurrentDataPoint;
    if (grabbed && selected(grabbed)) {
      const double fromX = grabbed->PrevDataPoint ? grabbed->x : grab_x;
      SG_MoveSelectedDataPoints(graph, x - fromX, y - grabbed->y);
      grab_x = x;
      SG_DrawGraph(graph);
    }
    return TRUE;
  }

  SG_DrawGraph(graph);
  const int left = std::min(box_anchor_x, x), top = std::min(box_anchor_y, y);
  const int right = std::max(box_anchor_x, x), bottom = std::max(box_anchor_y, y);
  if (SG_gc) {
    GdkColor black = {0, 0, 0, 0};
    gdk_gc_set_rgb_fg_color(SG_gc, &black);
    gdk_gc_set_line_attributes(SG_gc, 1, GDK_LINE_ON_OFF_DASH, GDK_CAP_NOT_LAST, GDK_JOIN_MITER);
    gdk_draw_rectangle(SG_pixmap, SG_gc, FALSE, left, top, right - left, bottom - top);
  }
  SG_SelectDataPoints(left, top, right, bottom, (state & GDK_CONTROL_MASK) ? 0 : 1);
  if (SG_gc) gdk_gc_set_line_attributes(SG_gc, 1, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
  return TRUE;
}

gboolean SG_button_release_event(GtkWidget *graph, GdkEventButton *event) {
  if (!SG_pixmap || event->button != 1) return TRUE;
  if (SG_SelectionBox) {
    SG_SelectionBox = 0;
    SG_DrawGraph(graph);  // erases the box; the selection stays
    return TRUE;
  }
  if (!SG_CurrentDataPoint) return TRUE;
  SG_ConvertYToData_SelectedPoints(graph);
  if (SG_TotalScheduleDuration != 0 && graphWidth(graph) != 0) {
    // Even a click without a move re-times every voice to end with the schedule.
    SG_ConvertXToDuration_AllPoints(graph);
    SG_CurrentDataPoint = nullptr;
    SG_ConvertDataToXY(graph);
    SG_DrawGraph(graph);
    markChanged();
  }
  return TRUE;
}

void SG_MoveSelectedDataPoints(GtkWidget *graph, double dx, double dy) {
  if (!finiteArgument(dx, "SG_MoveSelectedDataPoints") ||
      !finiteArgument(dy, "SG_MoveSelectedDataPoints")) {
    return;
  }
  dx = heldPixels(dx);
  dy = heldPixels(dy);
  const double W = graphWidth(graph), H = graphHeight(graph);
  const bool freq = frequencyView();
  // A selection taller than the graph cannot sit between the top and bottom edges of the
  // volume and balance views; pushing it back would swing between the two edges forever.
  // Such a selection moves freely and each point then stops at the edge it crossed.
  const bool tooTall = !freq && selectionHeight() > H;

  double net = 0;
  bool settled = false;
  for (int pass = 0; pass < kMaxMovePasses; ++pass) {
    const Overshoot o = shiftSelected(dx, dy, W, H);
    net += dx;
    // A crossing of the left edge pushes the whole selection right. Vertically the bottom edge
    // holds in every view and takes precedence, because in the frequency views the scale grows
    // to make room at the top; the volume and balance views also hold the top edge.
    dx = o.left < 0 ? -o.left : 0;
    dy = 0;
    if (!tooTall) {
      if (o.bottom > 0) {
        dy = -o.bottom;
      } else if (!freq && o.top < 0) {
        dy = -o.top;
      }
    }
    if (dx == 0 && dy == 0) {
      settled = true;
      break;
    }
  }
  if (tooTall || !settled) {
    forEachPoint([&](SG_DataPoint *p) {
      if (!selected(p)) return;
      if (p->y > H) p->y = H;
      if (!freq && p->y < 0) p->y = 0;
      if (p->x < 0) p->x = 0;
    });
  }

  if (net < 0) {
    reorderAfterLeftMove();
  } else if (net > 0) {
    reorderAfterRightMove();
  }

  const Overshoot end = shiftSelected(0, 0, W, H);
  if (end.right > 0 && W > 0) growSchedule(end.right, W);
  if (freq && end.top < 0 && H > 0) growFrequencyScale(end.top, H);
}

SG_DataPoint *SG_InsertNewDataPointXY(GtkWidget *graph, SG_Voice *voice, double x, double y) {
  if (!finiteArgument(x, "SG_InsertNewDataPointXY") ||
      !finiteArgument(y, "SG_InsertNewDataPointXY")) {
    return nullptr;
  }
  if (!voice || !voice->FirstDataPoint) return nullptr;
  const double W = graphWidth(graph), H = graphHeight(graph);
  if (W <= 0) return nullptr;  // no graph, no time for a position
  // A point goes in within the graph: below the bottom edge a frequency would turn negative
  // once its height is written back, above the top one it would lie beyond the scale.
  x = heldPixels(x);
  y = std::fmax(0.0, std::fmin(heldPixels(y), H));

  // Nothing comes before time 0: a position left of the graph goes to the first segment (found
  // nowhere, it would go to the end of the voice with a negative share of time).
  SG_DataPoint *p = voice->FirstDataPoint;
  x = std::fmax(x, p->x);
  while (p->NextDataPoint && !(p->x <= x && x <= p->NextDataPoint->x)) p = p->NextDataPoint;
  SG_DataPoint *n = p->NextDataPoint;

  SG_DataPoint *added = SG_AddNewDataPointToEnd(p, voice, 0, 0, 0, 0, 0, 1);
  if (!added) return nullptr;
  if (n) SG_InsertLink(added, n);  // from the end of the voice to just after p
  added->x = x;
  added->y = y;

  // The last segment runs towards the first point again, as it is drawn.
  SG_DataPoint *r = n ? n : voice->FirstDataPoint;
  const double span = n ? n->x - p->x : W - p->x;
  // Beyond the right edge (a paste there) the values stay those at the edge, not extrapolated.
  const double f = span > 0 ? std::fmin((x - p->x) / span, 1.0) : 0.0;
  added->beatfreq = p->beatfreq + f * (r->beatfreq - p->beatfreq);
  added->basefreq = p->basefreq + f * (r->basefreq - p->basefreq);
  added->volume_left = p->volume_left + f * (r->volume_left - p->volume_left);
  added->volume_right = p->volume_right + f * (r->volume_right - p->volume_right);

  // The time is split, so every later point keeps its start. After the end of a voice that is
  // shorter than the schedule there is no time left to split: the point before stretches to
  // reach the new point, which then lasts 0 s (and the voice is longer by the stretch).
  const double old = p->duration;
  p->duration = heldDuration((x - p->x) * SG_TotalScheduleDuration / W);
  added->duration = heldDuration(old - p->duration);

  markChanged();
  return added;
}
