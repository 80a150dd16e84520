// A drag step in the real window: one pointer-motion event through the window's handler to
// the graph's pointer editing, which moves the dragged points and redraws the whole graph into
// the off-screen image; timed until the X server has drawn it. 10,000 points in four voices,
// the window 1920 by 1080 pixels. Run under an X server at least that large, for example
// xvfb-run -s "-screen 0 1920x1080x24" build-bench/bench/bench_window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "RandomGraph.h"
#include "app/SonaxisMain.h"
#include "app/SonaxisWindow.h"
#include "graph/ScheduleGUI.h"

namespace {

void flush() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

struct Scene {
  Scene() {
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "bench_window needs an X display (run under xvfb-run)\n");
      std::exit(1);
    }
    if (chdir(SONAXIS_SOURCE_DIR "/data") != 0 || main_InitGlade() != 0) std::exit(1);
    gtk_window_resize(GTK_WINDOW(main_window), 1920, 1080);
    for (int i = 0; i < 400; ++i) {
      flush();
      g_usleep(5000);
      if (main_window->allocation.width == 1920 && main_pixmap_Graph) break;
    }
    std::fprintf(stderr, "window %dx%d, graph %dx%d\n", main_window->allocation.width,
                 main_window->allocation.height, main_drawing_area->allocation.width,
                 main_drawing_area->allocation.height);
    bench::FillRandomGraph();
    SG_SelectVoice(SG_FirstVoice);
    SG_ConvertDataToXY(main_drawing_area);
    // Grab the first voice's tenth point, a selected one, with the left button.
    grabbed = SG_FirstVoice->FirstDataPoint;
    for (int i = 0; i < 10; ++i) grabbed = grabbed->NextDataPoint;
    GdkEventButton press{};
    press.type = GDK_BUTTON_PRESS;
    press.window = main_drawing_area->window;
    press.button = 1;
    press.x = grabbed->x;
    press.y = grabbed->y;
    main_button_press_event(main_drawing_area, &press);
  }
  SG_DataPoint *grabbed = nullptr;
};

Scene &scene() {
  static Scene s;
  return s;
}

void BM_DragStep(benchmark::State &state) {
  Scene &s = scene();
  GdkEventMotion motion{};
  motion.type = GDK_MOTION_NOTIFY;
  motion.window = main_drawing_area->window;
  motion.state = GDK_BUTTON1_MASK;
  const double x = s.grabbed->x, y = s.grabbed->y;
  int step = 0;
  for (auto _ : state) {
    // Back and forth by a few pixels, as a hand does.
    motion.x = x + (step & 1 ? 3 : 0);
    motion.y = y + (step & 1 ? 2 : 0);
    ++step;
    main_motion_notify_event(main_drawing_area, &motion);
    gdk_flush();  // until the X server has drawn the image
  }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
