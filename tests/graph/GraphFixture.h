// Test support for the schedule graph: a real drawing area of a known size in a window under the
// X server, a pixmap handed to the graph, pixel read-back, and small graph builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/ScheduleGUI.h"

namespace graphtest {

// Values of one data point for the builders, in the order a reader thinks of them.
struct Pt {
  double duration;
  double beatfreq = 0;
  double volume_left = 0.5;
  double volume_right = 0.5;
  double basefreq = 100;
  int state = 0;
};

// Appends a voice with the given points to the graph (making it the head of an empty list).
inline SG_Voice *AddVoice(const std::vector<Pt> &points, int type = 0) {
  SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, type);
  if (!SG_FirstVoice) SG_FirstVoice = voice;
  SG_DataPoint *last = nullptr;
  for (const Pt &p : points) {
    last = SG_AddNewDataPointToEnd(last, voice, p.duration, p.beatfreq, p.volume_left,
                                   p.volume_right, p.basefreq, p.state);
  }
  return voice;
}

inline SG_DataPoint *PointAt(SG_Voice *voice, int index) {
  SG_DataPoint *p = voice->FirstDataPoint;
  while (p && index-- > 0) p = p->NextDataPoint;
  return p;
}

inline SG_Voice *VoiceAt(int index) {
  SG_Voice *v = SG_FirstVoice;
  while (v && index-- > 0) v = v->NextVoice;
  return v;
}

inline std::vector<double> Durations(const SG_Voice *voice) {
  std::vector<double> out;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint)
    out.push_back(p->duration);
  return out;
}

inline std::vector<int> VoiceIDs() {
  std::vector<int> out;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) out.push_back(v->ID);
  return out;
}

// Every link of the graph agrees with its counterpart, and every point names its voice.
inline void ExpectConsistentLinks() {
  const SG_Voice *prevVoice = nullptr;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    EXPECT_EQ(v->PrevVoice, prevVoice);
    ASSERT_NE(v->FirstDataPoint, nullptr) << "voice " << v->ID << " has no point";
    const SG_DataPoint *prev = nullptr;
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      EXPECT_EQ(p->PrevDataPoint, prev);
      EXPECT_EQ(p->parent, v);
      prev = p;
    }
    prevVoice = v;
  }
}

// Brings the module back to its start-up state between tests.
inline void ResetGraphModule() {
  SG_Cleanup();
  SG_DataHasChanged = 0;
  SG_GraphHasChanged = 0;
  SG_DebugFlag = 0;
  SG_SelectionBox = 0;
  SG_GraphType = SG_GRAPHTYPE_BASEFREQ;
  SG_UndoRedo = SG_BackupData{};
  SG_CopyPaste = SG_BackupData{};
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream &operator<<(std::ostream &os, const Rgb &c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A 16-bit colour as it reads back from a 24-bit pixmap.
constexpr Rgb From16(int r, int g, int b) { return {r >> 8, g >> 8, b >> 8}; }

// A GtkWindow holding a realized GtkDrawingArea allocated exactly width by height, whose
// off-screen pixmap is handed to the graph with SG_Init.
class GraphArea {
 public:
  GraphArea(int width, int height) : width_(width), height_(height) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(area_, width, height);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show_all(window_);
    // A loaded machine (a parallel run under the sanitizers) may take a while to lay it out.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!Ready() && g_get_monotonic_time() < deadline) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (!Ready()) g_usleep(1000);
    }
    if (Ready()) {
      GdkPixmap *pixmap = gdk_pixmap_new(area_->window, width, height, -1);
      SG_Init(pixmap);
      g_object_unref(pixmap);  // the graph keeps its own reference
    }
  }
  ~GraphArea() { gtk_widget_destroy(window_); }
  GraphArea(const GraphArea &) = delete;
  GraphArea &operator=(const GraphArea &) = delete;

  bool Ready() const {
    GtkAllocation a;
    gtk_widget_get_allocation(area_, &a);
    return gtk_widget_get_realized(area_) && a.width == width_ && a.height == height_;
  }
  GtkWidget *widget() const { return area_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Reads the whole pixmap back; call after drawing.
  void Capture() {
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(
        nullptr, SG_pixmap, gtk_widget_get_colormap(area_), 0, 0, 0, 0, width_, height_);
    ASSERT_NE(pixbuf, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar *data = gdk_pixbuf_get_pixels(pixbuf);
    pixels_.assign(static_cast<size_t>(width_) * height_, Rgb{0, 0, 0});
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const guchar *p = data + y * stride + x * channels;
        pixels_[static_cast<size_t>(y) * width_ + x] = Rgb{p[0], p[1], p[2]};
      }
    }
    g_object_unref(pixbuf);
  }
  Rgb At(int x, int y) const { return pixels_.at(static_cast<size_t>(y) * width_ + x); }

 private:
  int width_, height_;
  GtkWidget *window_ = nullptr;
  GtkWidget *area_ = nullptr;
  std::vector<Rgb> pixels_;
};

// Fixture for the cases that use only the model: a clean module around each case, no display.
class GraphModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGraphModule(); }
  void TearDown() override { ResetGraphModule(); }
};

// Opens the X display for the toolkit. Under a parallel test run many clients connect at once
// and the server may turn a connection away while its queue of new clients is full, so a
// refused connection is tried again for a few seconds before the display counts as absent.
inline bool OpenDisplay() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (gtk_init_check(nullptr, nullptr)) return true;
    g_usleep(100 * 1000);
  }
  return false;
}

// Fixture for every graph test that needs widgets: the toolkit on the X server, and a clean
// module around each case.
class GraphTest : public GraphModuleTest {
 protected:
  static void SetUpTestSuite() {
    static const bool ok = OpenDisplay();
    displayOk_ = ok;
  }
  void SetUp() override {
    ASSERT_TRUE(displayOk_) << "needs an X display: run under xvfb-run";
    GraphModuleTest::SetUp();
  }

  static inline bool displayOk_ = false;
};

// A graph test with a drawing area of the size the case opens; the area goes before the module
// is reset.
class GraphAreaTest : public GraphTest {
 protected:
  void Open(int width, int height) {
    area_ = std::make_unique<GraphArea>(width, height);
    ASSERT_TRUE(area_->Ready());
  }
  void TearDown() override {
    area_.reset();
    GraphTest::TearDown();
  }
  GtkWidget *graph() const { return area_->widget(); }

  std::unique_ptr<GraphArea> area_;
};

}  // namespace graphtest
