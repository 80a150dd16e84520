// Graph coordinates and drawing: values to pixel positions and back in the four views, and the
// full redraw of the graph into the off-screen pixmap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "graph/ScheduleGUI_editing.h"
#include "graph/ScheduleGUI_log.h"

namespace {

constexpr GdkColor kBackground = {0, 65000, 65000, 65000};
constexpr GdkColor kGrid = {0, 55555, 55555, 55555};
constexpr GdkColor kPlayLine = {0, 65535, 0, 0};
constexpr GdkColor kSelectedVoice = {0, 65535, 0, 65535};
constexpr GdkColor kOtherVoice = {0, 32768, 32768, 65535};
constexpr GdkColor kPointMarker = {0, 0, 0, 0};
constexpr GdkColor kSelectedPointMarker = {0, 65535, 32768, 32768};

constexpr int kLabelFontSize = 6 * PANGO_SCALE;  // 6 points

// The display takes 16-bit coordinates: a point further off the graph would wrap around and
// send its lines across it. Far enough out that a clamped line's visible part barely moves.
constexpr double kFarOff = 30000;

// A position taken to the nearest whole pixel, halves upwards; far-off (and NaN) positions are
// held at the limit, which also keeps the conversion to int defined.
inline int px(double v) {
  if (!(v > -kFarOff)) return static_cast<int>(-kFarOff);
  if (!(v < kFarOff)) return static_cast<int>(kFarOff);
  return static_cast<int>(v + 0.5);
}

// A conversion only knows the four views; anything else falls back to the beat view.
void checkGraphType() {
  if (SG_GraphType != SG_GRAPHTYPE_BEATFREQ && SG_GraphType != SG_GRAPHTYPE_BASEFREQ &&
      SG_GraphType != SG_GRAPHTYPE_VOLUME && SG_GraphType != SG_GRAPHTYPE_BALANCE) {
    SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  }
}

double yFromValues(const SG_DataPoint &p, double h) {
  switch (SG_GraphType) {
    case SG_GRAPHTYPE_BEATFREQ:
      return h - p.beatfreq * h / SG_MaxScheduleBeatfrequency;
    case SG_GRAPHTYPE_BASEFREQ:
      return h - p.basefreq * h / SG_MaxScheduleBasefrequency;
    case SG_GRAPHTYPE_VOLUME:
      return h - h * std::max(p.volume_left, p.volume_right);
    default:  // balance
      if (p.volume_left > p.volume_right) return (h / 2) * p.volume_right / p.volume_left;
      if (p.volume_right > p.volume_left) return (h / 2) * (2 - p.volume_left / p.volume_right);
      return h / 2;
  }
}

void setColour(const GdkColor &colour) {
  GdkColor c = colour;
  gdk_gc_set_rgb_fg_color(SG_gc, &c);
}

// The graphics context and the text layout are made once: a drag redraws on every motion.
void makeDrawingState(GtkWidget *graph) {
  if (!SG_gc) {
    GdkDrawable *base = graph->window ? GDK_DRAWABLE(graph->window) : GDK_DRAWABLE(SG_pixmap);
    SG_gc = gdk_gc_new(base);
    if (!gdk_gc_get_colormap(SG_gc)) gdk_gc_set_colormap(SG_gc, gtk_widget_get_colormap(graph));
  }
  if (!SG_layout) {
    PangoContext *context = gdk_pango_context_get();
    SG_layout = pango_layout_new(context);
    g_object_unref(context);
    PangoFontDescription *font = pango_font_description_copy(graph->style->font_desc);
    pango_font_description_set_size(font, kLabelFontSize);
    pango_layout_set_font_description(SG_layout, font);
    pango_font_description_free(font);
  }
}

void drawLabel(GtkWidget *graph, int x, int y, const char *text) {
  GdkGC *ink = graph->style ? graph->style->black_gc : nullptr;
  if (!ink) return;  // the style has no graphics contexts before the widget is realized
  pango_layout_set_text(SG_layout, text, -1);
  gdk_draw_layout(SG_pixmap, ink, x, y, SG_layout);
}

void drawMarker(int x, int y) { gdk_draw_rectangle(SG_pixmap, SG_gc, FALSE, x - 3, y - 3, 6, 6); }

// Reused between redraws, so that a drag does not allocate on every motion event.
std::vector<GdkPoint> g_line;

}  // namespace

void SG_ConvertDataToXY(GtkWidget *graph) {
  int w, h;
  sgGraphSize(graph, &w, &h);
  SG_GetScheduleLimits();
  checkGraphType();
  const double xScale = w / SG_TotalScheduleDuration;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    double x = 0;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      p->x = x;
      // Values a file left unchecked (a negative volume beside a tiny one) may put a point
      // infinitely far off; it is drawn far off instead.
      p->y = heldPixels(yFromValues(*p, h));
      x += p->duration * xScale;
    }
  }
  SG_GraphHasChanged = 1;
}

void SG_ConvertXToDuration_AllPoints(GtkWidget *graph) {
  int w, h;
  sgGraphSize(graph, &w, &h);
  if (w <= 0) return;  // no width: positions carry no time
  const double s = SG_TotalScheduleDuration / w;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      // A point a rounding step left of its successor (or a last point on the right edge) would
      // come out a rounding step below 0: it lasts 0 s.
      p->duration = heldDuration(p->NextDataPoint ? (p->NextDataPoint->x - p->x) * s
                                                  : SG_TotalScheduleDuration - p->x * s);
    }
  }
}

void SG_ConvertYToData_SelectedPoints(GtkWidget *graph) {
  int w, h;
  sgGraphSize(graph, &w, &h);
  if (h <= 0) return;  // no height: positions carry no values
  checkGraphType();
  const double hd = h;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (p->state != 1) continue;
      switch (SG_GraphType) {
        case SG_GRAPHTYPE_BEATFREQ:
          p->beatfreq = (hd - p->y) * SG_MaxScheduleBeatfrequency / hd;
          break;
        case SG_GRAPHTYPE_BASEFREQ:
          p->basefreq = (hd - p->y) * SG_MaxScheduleBasefrequency / hd;
          break;
        case SG_GRAPHTYPE_VOLUME: {
          SG_TestDataPointGraphLimits(graph, p);
          const double vol = (hd - p->y) / hd;
          // The louder channel takes the new volume; the quieter keeps its ratio to it.
          if (p->volume_left > p->volume_right) {
            p->volume_right = vol * p->volume_right / p->volume_left;
            p->volume_left = vol;
          } else if (p->volume_right > p->volume_left) {
            p->volume_left = vol * p->volume_left / p->volume_right;
            p->volume_right = vol;
          } else {
            p->volume_left = p->volume_right = vol;
          }
          break;
        }
        default: {  // balance: the louder volume stays, the position sets the quieter one
          SG_TestDataPointGraphLimits(graph, p);
          if (p->volume_left == 0 && p->volume_right == 0) p->volume_left = p->volume_right = 1e-16;
          const double b = (hd - p->y) / hd - 0.5;
          if (b > 0) {
            p->volume_left = std::max(p->volume_left, p->volume_right);
            p->volume_right = p->volume_left * (1 - 2 * b);
          } else {
            p->volume_right = std::max(p->volume_left, p->volume_right);
            p->volume_left = p->volume_right * (1 + 2 * b);
          }
          break;
        }
      }
      // A height far off the graph times a large maximum may overflow.
      p->beatfreq = heldValue(p->beatfreq);
      p->basefreq = heldValue(p->basefreq);
      p->volume_left = heldValue(p->volume_left);
      p->volume_right = heldValue(p->volume_right);
    }
  }
}

void SG_TestDataPointGraphLimits(GtkWidget *graph, SG_DataPoint *point) {
  if (!point) return;
  int w, h;
  sgGraphSize(graph, &w, &h);
  if (point->y < 0) point->y = 0;
  if (point->y > h) point->y = h;
  if (point->x < 0) point->x = 0;
}

void SG_DrawGraph(GtkWidget *graph) {
  if (!SG_pixmap || !graph) return;
  makeDrawingState(graph);
  int w, h;
  sgGraphSize(graph, &w, &h);

  setColour(kBackground);
  gdk_draw_rectangle(SG_pixmap, SG_gc, TRUE, 0, 0, w, h);

  setColour(kGrid);
  switch (SG_GraphType) {
    case SG_GRAPHTYPE_BEATFREQ:
      SG_DrawGrid(graph, SG_MaxScheduleBeatfrequency, " hz");
      break;
    case SG_GRAPHTYPE_BASEFREQ:
      SG_DrawGrid(graph, SG_MaxScheduleBasefrequency, " hz");
      break;
    case SG_GRAPHTYPE_VOLUME:
      SG_DrawGrid(graph, 1.0, " vol");
      break;
    case SG_GRAPHTYPE_BALANCE:
      SG_DrawGrid(graph, -1.0, " bal");
      break;
    default:
      break;
  }

  SG_DrawCurrentPointInGraph(graph);

  // Voice lines, ending at the first point repeated at the right edge (the voice repeats).
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 1 || !v->FirstDataPoint) continue;
    setColour(v->state == 1 ? kSelectedVoice : kOtherVoice);
    g_line.clear();
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      g_line.push_back(GdkPoint{px(p->x), px(p->y)});
    }
    const SG_DataPoint *first = v->FirstDataPoint;
    const GdkPoint edge = {static_cast<int>(w + first->x), px(first->y)};
    if (g_line.size() == 1) g_line[0].x = 0;
    g_line.push_back(edge);
    gdk_draw_lines(SG_pixmap, SG_gc, g_line.data(), static_cast<gint>(g_line.size()));
    setColour(first->state == 1 ? kSelectedPointMarker : kPointMarker);
    drawMarker(edge.x, edge.y);
  }

  // Unselected markers first, so the selected ones are drawn on top of them.
  setColour(kPointMarker);
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 1) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (p->state != 1) drawMarker(px(p->x), px(p->y));
    }
  }
  setColour(kSelectedPointMarker);
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    if (v->hide == 1) continue;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      if (p->state == 1) drawMarker(px(p->x), px(p->y));
    }
  }

  gtk_widget_queue_draw_area(graph, 0, 0, w, h);
}

void SG_DrawGrid(GtkWidget *graph, double max, const char *unit) {
  if (!SG_pixmap || !SG_gc || !SG_layout || !graph) return;
  int w, h;
  sgGraphSize(graph, &w, &h);
  if (w <= 0 || h <= 0 || !std::isfinite(max)) return;
  if (!unit) unit = "";
  char text[64];

  // Horizontal lines: between 12 and 32 pixels apart, labelled with the value they mark.
  double p = h, label = 0;
  if (max > 0) {
    p = h / max;
  } else if (max < 0) {
    p = h / (2 * -max);
    label = max;
  }
  if (!std::isfinite(p) || p <= 0) return;
  double step = 1;
  if (p < 12) {
    while (p < 12) {
      p *= 2;
      step *= 2;
    }
  } else {
    while (p > 32) {
      p /= 2;
      step /= 2;
    }
  }
  for (double y = h - p; px(y) >= 0; y -= p) {
    gdk_draw_line(SG_pixmap, SG_gc, 0, px(y), w, px(y));
    label += step;
    snprintf(text, sizeof text, "%g%s", label, unit);
    drawLabel(graph, 0, px(y), text);
  }

  // Vertical lines: between 32 and 64 pixels apart, labelled with the time they mark.
  double q = 60.0 * w / SG_TotalScheduleDuration, t = 60;
  if (!std::isfinite(q) || q <= 0) return;
  if (q < 32) {
    while (q < 32) {
      q *= 2;
      t *= 2;
    }
  } else {
    while (q > 64) {
      q /= 2;
      t /= 2;
    }
  }
  double time = 0;
  for (double x = q; px(x) < w; x += q) {
    gdk_draw_line(SG_pixmap, SG_gc, px(x), 0, px(x), h);
    time += t;
    // Whole seconds, not pixels: a long schedule runs far beyond the pixel limit.
    const long long n = static_cast<long long>(std::min(time, 1e15) + 0.5);
    if (n < 60) {
      snprintf(text, sizeof text, "%llds", n);
    } else if (n % 60 == 0) {
      snprintf(text, sizeof text, "%lldm", n / 60);
    } else {
      snprintf(text, sizeof text, "%lldm%llds", n / 60, n % 60);
    }
    drawLabel(graph, px(x), h - 8, text);
  }
}

void SG_DrawCurrentPointInGraph(GtkWidget *graph) {
  if (!SG_pixmap || !SG_gc || !graph || !(BB_TotalDuration > 0)) return;
  int w, h;
  sgGraphSize(graph, &w, &h);
  const uint32_t seconds = BB_CurrentSampleCount.load(std::memory_order_relaxed) / 44100;
  setColour(kPlayLine);
  const int x = px(w / BB_TotalDuration * seconds);
  gdk_draw_line(SG_pixmap, SG_gc, x, 0, x, h);
}
