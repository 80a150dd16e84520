// Speed of the graph paths a drag and an edit take: recomputing positions, a full redraw into
// the pixmap (a drag redraws on every motion event) and loading the graph into the engine.
// Schedule: 4 voices with 10,000 points in all; graph 800 by 400 pixels. Needs an X server.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RandomGraph.h"
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

namespace {

constexpr int kWidth = 800, kHeight = 400;

// The window, the drawing area and the schedule, made once for all benchmarks.
struct Scene {
  GtkWidget *window = nullptr;
  GtkWidget *area = nullptr;

  Scene() {
    if (!gtk_init_check(nullptr, nullptr)) {
      fprintf(stderr, "bench_graph needs an X display (run under xvfb-run)\n");
      exit(1);
    }
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    for (int i = 0; i < 2000 && !ready(); ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      g_usleep(1000);
    }
    if (!ready()) {
      fprintf(stderr, "bench_graph: the drawing area did not get its size\n");
      exit(1);
    }
    GdkPixmap *pixmap = gdk_pixmap_new(area->window, kWidth, kHeight, -1);
    SG_Init(pixmap);
    g_object_unref(pixmap);

    bench::FillRandomGraph();
    SG_SelectVoice(SG_FirstVoice);
    SG_ConvertDataToXY(area);
  }

  bool ready() const {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    return gtk_widget_get_realized(area) && a.width == kWidth && a.height == kHeight;
  }
};

Scene &scene() {
  static Scene s;
  return s;
}

void BM_ConvertDataToXY(benchmark::State &state) {
  Scene &s = scene();
  for (auto _ : state) {
    SG_ConvertDataToXY(s.area);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertDataToXY)->Unit(benchmark::kMillisecond);

// Includes the X server's work: gdk_flush waits until the server has drawn everything.
void BM_DrawGraph(benchmark::State &state) {
  Scene &s = scene();
  SG_GraphType = static_cast<int>(state.range(0));
  SG_ConvertDataToXY(s.area);
  for (auto _ : state) {
    SG_DrawGraph(s.area);
    gdk_flush();
  }
  SG_GraphType = SG_GRAPHTYPE_BASEFREQ;
}
BENCHMARK(BM_DrawGraph)
    ->Arg(SG_GRAPHTYPE_BEATFREQ)
    ->Arg(SG_GRAPHTYPE_BASEFREQ)
    ->Arg(SG_GRAPHTYPE_VOLUME)
    ->Arg(SG_GRAPHTYPE_BALANCE)
    ->Unit(benchmark::kMillisecond);

// One motion event of a drag: positions, then the redraw.
void BM_ConvertAndDraw(benchmark::State &state) {
  Scene &s = scene();
  for (auto _ : state) {
    SG_ConvertDataToXY(s.area);
    SG_DrawGraph(s.area);
    gdk_flush();
  }
}
BENCHMARK(BM_ConvertAndDraw)->Unit(benchmark::kMillisecond);

// Moving the whole selection of every point a hair to the right and back, as a drag's motion
// events do; each move also keeps the points in time order.
void BM_MoveSelectedDataPoints(benchmark::State &state) {
  Scene &s = scene();
  std::vector<int> states;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice)
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) states.push_back(p->state);
  SG_SelectDataPoints_All(1);
  SG_ConvertDataToXY(s.area);
  for (auto _ : state) {
    SG_MoveSelectedDataPoints(s.area, 0.01, 0);
    SG_MoveSelectedDataPoints(s.area, -0.01, 0);
  }
  size_t i = 0;  // the other benchmarks draw the scene's own selection
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice)
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) p->state = states[i++];
  SG_ConvertDataToXY(s.area);
}
BENCHMARK(BM_MoveSelectedDataPoints)->Unit(benchmark::kMillisecond);

void BM_LoadBinauralBeatSoundEngine(benchmark::State &state) {
  scene();
  for (auto _ : state) {
    main_LoadBinauralBeatSoundEngine();
    benchmark::DoNotOptimize(BB_Voice);
  }
  BB_CleanupVoices();
}
BENCHMARK(BM_LoadBinauralBeatSoundEngine)->Unit(benchmark::kMillisecond);

}  // namespace
