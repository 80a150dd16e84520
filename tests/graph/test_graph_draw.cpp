// Drawing into the off-screen pixmap, read back pixel by pixel: background, grid rows and
// columns with their labels, the play position, voice lines and point markers.
#include <algorithm>
#include <string>

#include "GraphFixture.h"
#include "engine/BinauralBeat.h"

using namespace graphtest;

namespace {

const Rgb kBackground = From16(65000, 65000, 65000);
const Rgb kGrid = From16(55555, 55555, 55555);
const Rgb kPlay = From16(65535, 0, 0);
const Rgb kSelectedVoice = From16(65535, 0, 65535);
const Rgb kOtherVoice = From16(32768, 32768, 65535);
const Rgb kMarker = From16(0, 0, 0);
const Rgb kSelectedMarker = From16(65535, 32768, 32768);

class GraphDraw : public GraphAreaTest {
 protected:
  void SetUp() override {
    GraphAreaTest::SetUp();
    BB_TotalDuration = 0;  // no play line unless a case asks for one
    BB_CurrentSampleCount = 0;
    Open(600, 300);
  }
  void TearDown() override {
    BB_TotalDuration = 0;
    BB_CurrentSampleCount = 0;
    GraphAreaTest::TearDown();
  }

  void Draw() {
    SG_ConvertDataToXY(graph());
    SG_DrawGraph(graph());
    area_->Capture();
  }

  // Every y in column x, or every x in row y, that has the given colour.
  std::vector<int> RowsWith(int x, const Rgb &colour) const {
    std::vector<int> out;
    for (int y = 0; y < area_->height(); ++y)
      if (area_->At(x, y) == colour) out.push_back(y);
    return out;
  }
  std::vector<int> ColumnsWith(int y, const Rgb &colour) const {
    std::vector<int> out;
    for (int x = 0; x < area_->width(); ++x)
      if (area_->At(x, y) == colour) out.push_back(x);
    return out;
  }

  // The label `text` must appear with its top-left corner at (x, y): the graph's pixels there
  // match the same text drawn with the graph's own layout on the background. The first row and
  // column are left out, because the grid line under the label runs through them.
  void ExpectLabel(int x, int y, const std::string &text, int maxWidth, int maxHeight) {
    ASSERT_NE(SG_layout, nullptr);
    pango_layout_set_text(SG_layout, text.c_str(), -1);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(SG_layout, &lw, &lh);
    ASSERT_GT(lw, 1);
    const int w = std::min({lw, maxWidth, area_->width() - x});
    const int h = std::min({lh, maxHeight, area_->height() - y});
    GdkPixmap *ref = gdk_pixmap_new(graph()->window, lw, lh, -1);
    GdkGC *gc = gdk_gc_new(ref);
    GdkColor bg = {0, 65000, 65000, 65000};
    gdk_gc_set_rgb_fg_color(gc, &bg);
    gdk_draw_rectangle(ref, gc, TRUE, 0, 0, lw, lh);
    gdk_draw_layout(ref, graph()->style->black_gc, 0, 0, SG_layout);
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(nullptr, ref, gtk_widget_get_colormap(graph()),
                                                     0, 0, 0, 0, lw, lh);
    ASSERT_NE(pixbuf, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar *data = gdk_pixbuf_get_pixels(pixbuf);
    int differing = 0, inked = 0;
    for (int j = 1; j < h; ++j) {
      for (int i = 1; i < w; ++i) {
        const guchar *p = data + j * stride + i * channels;
        const Rgb want{p[0], p[1], p[2]};
        if (!(want == kBackground)) ++inked;
        if (!(area_->At(x + i, y + j) == want)) ++differing;
      }
    }
    g_object_unref(pixbuf);
    g_object_unref(gc);
    g_object_unref(ref);
    EXPECT_GT(inked, 0) << "label \"" << text << "\" compared no ink";
    EXPECT_EQ(differing, 0) << "label \"" << text << "\" at " << x << "," << y;
  }
};

// A schedule that sets the scale without drawing anything: one hidden voice.
void HiddenScale(double totalSeconds, double maxBeat, double maxBase) {
  SG_Voice *v = AddVoice({{totalSeconds, maxBeat, 0.5, 0.5, maxBase}});
  v->hide = 1;
}

struct GridRowsCase {
  const char *name;
  int view;
  double maxBeat, maxBase;
  std::vector<int> rows;
  std::vector<std::string> labels;  // bottom row first
};

class GraphGridRows : public GraphDraw, public testing::WithParamInterface<GridRowsCase> {};

std::vector<int> Every(double start, double step, int count) {
  std::vector<int> out;
  for (int k = count - 1; k >= 0; --k) out.push_back(static_cast<int>(start - k * step + 0.5));
  return out;
}

std::vector<std::string> Labels(double first, double step, int count, const char *unit) {
  std::vector<std::string> out;
  for (int k = 0; k < count; ++k) {
    char text[32];
    snprintf(text, sizeof text, "%g%s", first + k * step, unit);
    out.push_back(text);
  }
  return out;
}

TEST_P(GraphGridRows, SpacingAndLabels) {
  const GridRowsCase &c = GetParam();
  SG_GraphType = c.view;
  HiddenScale(600, c.maxBeat, c.maxBase);
  Draw();
  // Column 590 lies right of the last minute line (540) and of every label.
  EXPECT_EQ(RowsWith(590, kGrid), c.rows);
  ASSERT_EQ(c.rows.size(), c.labels.size());
  const int spacing = c.rows.size() > 1 ? c.rows[1] - c.rows[0] : 300;
  // Rows are listed top first, labels bottom first.
  for (size_t k = 0; k < c.labels.size(); ++k) {
    ExpectLabel(0, c.rows[c.rows.size() - 1 - k], c.labels[k], 59, spacing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphGridRows,
    testing::Values(
        // 30 pixels a hertz: ten rows, the last on the top edge.
        GridRowsCase{"Beat10Hz", SG_GRAPHTYPE_BEATFREQ, 10, 100, Every(270, 30, 10),
                     Labels(1, 1, 10, " hz")},
        // 7.5 pixels a hertz is too close: every second hertz, 15 pixels apart.
        GridRowsCase{"Base40HzDoubles", SG_GRAPHTYPE_BASEFREQ, 10, 40, Every(285, 15, 20),
                     Labels(2, 2, 20, " hz")},
        GridRowsCase{"Volume", SG_GRAPHTYPE_VOLUME, 10, 100, Every(281.25, 18.75, 16),
                     Labels(0.0625, 0.0625, 16, " vol")},
        GridRowsCase{"Balance", SG_GRAPHTYPE_BALANCE, 10, 100, Every(281.25, 18.75, 16),
                     Labels(-0.875, 0.125, 16, " bal")}),
    [](const testing::TestParamInfo<GridRowsCase> &i) { return std::string(i.param.name); });

struct GridColumnsCase {
  const char *name;
  double total;
  std::vector<int> columns;
  std::vector<std::string> labels;
};

class GraphGridColumns : public GraphDraw, public testing::WithParamInterface<GridColumnsCase> {};

TEST_P(GraphGridColumns, SpacingAndLabels) {
  const GridColumnsCase &c = GetParam();
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  HiddenScale(c.total, 10, 100);
  Draw();
  // Row 255 lies between the hertz rows 240 and 270 and above the time labels.
  EXPECT_EQ(ColumnsWith(255, kGrid), c.columns);
  ASSERT_EQ(c.columns.size(), c.labels.size());
  const int spacing = c.columns.size() > 1 ? c.columns[1] - c.columns[0] : 600;
  for (size_t k = 0; k < c.labels.size(); ++k) {
    ExpectLabel(c.columns[k], 292, c.labels[k], spacing, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphGridColumns,
    testing::Values(
        GridColumnsCase{"TenMinutes",
                        600,
                        {60, 120, 180, 240, 300, 360, 420, 480, 540},
                        {"1m", "2m", "3m", "4m", "5m", "6m", "7m", "8m", "9m"}},
        // 1200 pixels a minute halves five times: 37.5 pixels for 1.875 seconds.
        GridColumnsCase{"HalfAMinute",
                        30,
                        {38, 75, 113, 150, 188, 225, 263, 300, 338, 375, 413, 450, 488, 525, 563},
                        {"2s", "4s", "6s", "8s", "9s", "11s", "13s", "15s", "17s", "19s", "21s",
                         "23s", "24s", "26s", "28s"}},
        GridColumnsCase{"FiveMinutesInHalfMinutes",
                        300,
                        {60, 120, 180, 240, 300, 360, 420, 480, 540},
                        {"30s", "1m", "1m30s", "2m", "2m30s", "3m", "3m30s", "4m", "4m30s"}},
        // 9.6 pixels a minute doubles twice: 38.4 pixels for 4 minutes.
        GridColumnsCase{"AnHourAndAQuarter",
                        3750,
                        {38, 77, 115, 154, 192, 230, 269, 307, 346, 384, 422, 461, 499, 538, 576},
                        {"4m", "8m", "12m", "16m", "20m", "24m", "28m", "32m", "36m", "40m", "44m",
                         "48m", "52m", "56m", "60m"}}),
    [](const testing::TestParamInfo<GridColumnsCase> &i) { return std::string(i.param.name); });

TEST_F(GraphDraw, BackgroundFillsTheRest) {
  HiddenScale(600, 10, 100);
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  Draw();
  EXPECT_EQ(area_->At(510, 250), kBackground);
  EXPECT_EQ(area_->At(599, 1), kBackground);
  EXPECT_EQ(area_->At(310, 155), kBackground);
}

struct PlayCase {
  const char *name;
  double engineSeconds;
  uint32_t samples;
  int x;  // -1: no line
};

class GraphPlayLine : public GraphDraw, public testing::WithParamInterface<PlayCase> {};

TEST_P(GraphPlayLine, AdvancesInWholeSeconds) {
  const PlayCase &c = GetParam();
  HiddenScale(100, 10, 100);
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  BB_TotalDuration = c.engineSeconds;
  BB_CurrentSampleCount = c.samples;
  Draw();
  const std::vector<int> expected = c.x < 0 ? std::vector<int>{} : std::vector<int>{c.x};
  EXPECT_EQ(ColumnsWith(150, kPlay), expected);
  if (c.x >= 0) {
    EXPECT_EQ(RowsWith(c.x, kPlay).size(), 300u) << "the line runs over the full height";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphPlayLine,
    testing::Values(PlayCase{"Start", 100, 0, 0},
                    PlayCase{"JustUnderASecondMore", 100, 25 * 44100 + 44099, 150},
                    PlayCase{"TwentySixSeconds", 100, 26 * 44100, 156},
                    PlayCase{"RoundsToTheNearestPixel", 70, 5 * 44100, 43},
                    PlayCase{"NoEngineSchedule", 0, 5 * 44100, -1}),
    [](const testing::TestParamInfo<PlayCase> &i) { return std::string(i.param.name); });

// Beat view scaled by a hidden 20 Hz voice (15 pixels a hertz). The selected voice runs
// (0,225) -> (200,150) -> (400,180) -> right-edge copy (600,225), its middle point selected;
// the other voice is one selected point at (0,75), drawn as a line to (600,75).
class GraphVoices : public GraphDraw {
 protected:
  void SetUp() override {
    GraphDraw::SetUp();
    SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
    HiddenScale(600, 20, 100);
    selected_ = AddVoice({{200, 5}, {200, 10, 0.5, 0.5, 100, 1}, {200, 8}});
    other_ = AddVoice({{600, 15, 0.5, 0.5, 100, 1}});
    SG_SelectVoice(selected_);
    Draw();
  }
  void ExpectCorners(int x, int y, const Rgb &colour) {
    EXPECT_EQ(area_->At(x - 3, y - 3), colour) << x << "," << y;
    EXPECT_EQ(area_->At(x + 3, y - 3), colour) << x << "," << y;
    EXPECT_EQ(area_->At(x - 3, y + 3), colour) << x << "," << y;
    EXPECT_EQ(area_->At(x + 3, y + 3), colour) << x << "," << y;
  }
  SG_Voice *selected_ = nullptr;
  SG_Voice *other_ = nullptr;
};

TEST_F(GraphVoices, SelectedVoiceLinesInItsColour) {
  EXPECT_EQ(area_->At(80, 195), kSelectedVoice);   // first segment
  EXPECT_EQ(area_->At(300, 165), kSelectedVoice);  // second segment
  EXPECT_EQ(area_->At(480, 198), kSelectedVoice);  // back to the first point at the right edge
}

TEST_F(GraphVoices, OtherVoiceLinesInTheirColour) {
  EXPECT_EQ(area_->At(450, 75), kOtherVoice);
  EXPECT_EQ(area_->At(20, 75), kOtherVoice);
}

TEST_F(GraphVoices, HiddenVoicesAreNotDrawn) {
  // The hidden 20 Hz voice would run along the top edge; only the grid row is there.
  EXPECT_EQ(area_->At(450, 0), kGrid);
}

TEST_F(GraphVoices, MarkersInTheirColours) {
  ExpectCorners(200, 150, kSelectedMarker);
  ExpectCorners(400, 180, kMarker);
  // Right-edge copies: the selected voice's first point is not selected, the other one is.
  EXPECT_EQ(area_->At(597, 222), kMarker);
  EXPECT_EQ(area_->At(597, 228), kMarker);
  EXPECT_EQ(area_->At(599, 222), kMarker);
  EXPECT_EQ(area_->At(597, 72), kSelectedMarker);
  EXPECT_EQ(area_->At(597, 78), kSelectedMarker);
  // The first points at the left edge show the right half of their squares.
  EXPECT_EQ(area_->At(3, 222), kMarker);
  EXPECT_EQ(area_->At(3, 78), kSelectedMarker);
}

TEST_F(GraphVoices, SelectingTheOtherVoiceSwapsLineColours) {
  SG_SelectVoice(other_);
  Draw();
  EXPECT_EQ(area_->At(450, 75), kSelectedVoice);
  EXPECT_EQ(area_->At(80, 195), kOtherVoice);
}

TEST_F(GraphDraw, AShortVoiceStillRunsToTheRightEdge) {
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  HiddenScale(600, 10, 100);
  // 300 seconds of a 600-second schedule: (0,150) -> (200,240), then back to (600,150).
  AddVoice({{200, 5}, {100, 2}});
  Draw();
  EXPECT_EQ(RowsWith(100, kOtherVoice), std::vector<int>{195});
  EXPECT_EQ(RowsWith(400, kOtherVoice), std::vector<int>{195});
}

TEST_F(GraphDraw, PointsFarOffTheGraphKeepTheirLinesOffIt) {
  // 15 pixels a hertz, a point at -2000 Hz lies 30,000 pixels below the bottom edge (more than
  // the display's 16-bit coordinates hold). Its lines leave through the bottom edge near both
  // ends of the graph and never reach the upper half.
  SG_GraphType = SG_GRAPHTYPE_BEATFREQ;
  HiddenScale(600, 20, 100);
  AddVoice({{300, 10}, {300, -4000}});
  Draw();
  int drawnAbove = 0;
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < area_->width(); ++x) {
      if (area_->At(x, y) == kOtherVoice) ++drawnAbove;
    }
  }
  EXPECT_EQ(drawnAbove, 0);
  EXPECT_EQ(area_->At(0, 160), kOtherVoice);
}

TEST_F(GraphDraw, DrawingStateIsMadeOnceAndReused) {
  HiddenScale(600, 10, 100);
  Draw();
  GdkGC *gc = SG_gc;
  PangoLayout *layout = SG_layout;
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(layout, nullptr);
  Draw();
  EXPECT_EQ(SG_gc, gc);
  EXPECT_EQ(SG_layout, layout);
  // The labels use a 6-point copy of the widget's font.
  const PangoFontDescription *font = pango_layout_get_font_description(SG_layout);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(pango_font_description_get_size(font), 6 * PANGO_SCALE);
}

TEST_F(GraphDraw, DrawingResourcesLiveWhileTheGraphHoldsThem) {
  // The window drops its own reference as soon as it has handed a pixmap over; the graph's
  // reference keeps it until the next pixmap or the cleanup, and no longer.
  GdkPixmap *first = gdk_pixmap_new(graph()->window, 600, 300, -1);
  GdkPixmap *second = gdk_pixmap_new(graph()->window, 600, 300, -1);
  gpointer firstAlive = first, secondAlive = second;
  g_object_add_weak_pointer(G_OBJECT(first), &firstAlive);
  g_object_add_weak_pointer(G_OBJECT(second), &secondAlive);
  SG_Init(first);
  g_object_unref(first);
  HiddenScale(600, 10, 100);
  Draw();
  EXPECT_NE(firstAlive, nullptr);
  gpointer gcAlive = SG_gc, layoutAlive = SG_layout;
  g_object_add_weak_pointer(G_OBJECT(SG_gc), &gcAlive);
  g_object_add_weak_pointer(G_OBJECT(SG_layout), &layoutAlive);
  SG_Init(second);
  g_object_unref(second);
  EXPECT_EQ(firstAlive, nullptr);
  EXPECT_NE(secondAlive, nullptr);
  SG_Cleanup();
  EXPECT_EQ(secondAlive, nullptr);
  EXPECT_EQ(gcAlive, nullptr);
  EXPECT_EQ(layoutAlive, nullptr);
  EXPECT_EQ(SG_pixmap, nullptr);
  EXPECT_EQ(SG_gc, nullptr);
  EXPECT_EQ(SG_layout, nullptr);
}

TEST_F(GraphDraw, WithoutAPixmapNothingIsDrawn) {
  SG_Cleanup();  // drops the pixmap
  AddVoice({{1}});
  SG_ConvertDataToXY(graph());
  SG_DrawGraph(graph());
  EXPECT_EQ(SG_gc, nullptr);
  EXPECT_EQ(SG_layout, nullptr);
}

}  // namespace
