// Test support for graph editing: a 600 by 300 drawing area, synthesised pointer events fed to
// the graph's handlers, and the consistency check every edit must pass (the engine loads the
// graph, every voice keeps a point, no duration is negative, time never runs backwards).
#pragma once

#include <algorithm>

#include "GraphFixture.h"
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"

namespace edittest {

using graphtest::AddVoice;
using graphtest::Durations;
using graphtest::PointAt;
using graphtest::Pt;
using graphtest::VoiceAt;

constexpr int kW = 600;
constexpr int kH = 300;

// Seconds from a voice's start to the point.
inline double StartTime(const SG_DataPoint *point) {
  double t = 0;
  for (const SG_DataPoint *p = point->PrevDataPoint; p; p = p->PrevDataPoint) t += p->duration;
  return t;
}

inline int CountPoints(const SG_Voice *voice) {
  int n = 0;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) ++n;
  return n;
}

// One field of every point of a voice, in list order.
template <typename T>
std::vector<T> Values(const SG_Voice *voice, T SG_DataPoint::*field) {
  std::vector<T> out;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint)
    out.push_back(p->*field);
  return out;
}

inline std::vector<int> States(const SG_Voice *voice) {
  return Values(voice, &SG_DataPoint::state);
}

inline std::vector<double> Beats(const SG_Voice *voice) {
  return Values(voice, &SG_DataPoint::beatfreq);
}

inline double VoiceLength(const SG_Voice *voice) {
  double t = 0;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) t += p->duration;
  return t;
}

// Times, durations or values equal up to rounding, element by element.
inline void ExpectNear(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

// The graph is one the engine can play: checked on the graph, then by loading it.
inline void ExpectConsistent() {
  graphtest::ExpectConsistentLinks();
  int voices = 0;
  double longest = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++voices) {
    ASSERT_NE(v->FirstDataPoint, nullptr);
    EXPECT_EQ(v->FirstDataPoint->x, 0) << "voice " << v->ID;
    for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      EXPECT_GE(p->duration, 0) << "voice " << v->ID << " point at " << StartTime(p) << " s";
      if (p->PrevDataPoint) {
        EXPECT_GE(p->x, p->PrevDataPoint->x) << "voice " << v->ID << " runs backwards";
      }
    }
    longest = std::max(longest, VoiceLength(v));
  }

  main_LoadBinauralBeatSoundEngine();
  ASSERT_EQ(BB_VoiceCount, voices);
  int i = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++i) {
    ASSERT_EQ(BB_Voice[i].entry_count, CountPoints(v)) << "voice " << v->ID;
    int j = 0;
    for (const SG_DataPoint *p = v->FirstDataPoint; p->NextDataPoint; p = p->NextDataPoint, ++j) {
      EXPECT_DOUBLE_EQ(BB_Voice[i].entry[j].duration, p->duration);
    }
  }
  EXPECT_NEAR(BB_TotalDuration, longest, 1e-6);
}

#define EXPECT_CONSISTENT()            \
  do {                                 \
    SCOPED_TRACE("graph consistency"); \
    ::edittest::ExpectConsistent();    \
  } while (0)

class EditTest : public graphtest::GraphAreaTest {
 protected:
  void SetUp() override {
    GraphAreaTest::SetUp();
    if (HasFatalFailure()) return;
    Open(kW, kH);
    savedDialog_ = SG_DataPointPropertiesDialogFunc;
    savedRun_ = SG_DialogRunFunc;
    // A right click reaches the real properties dialog: unless a test answers it, it is
    // cancelled at once instead of waiting for a user.
    SG_DialogRunFunc = [](GtkDialog *) { return gint(GTK_RESPONSE_REJECT); };
  }
  void TearDown() override {
    SG_DataPointPropertiesDialogFunc = savedDialog_;
    SG_DialogRunFunc = savedRun_;
    GraphAreaTest::TearDown();
  }

  // Back to an empty graph on the same drawing area, for the next case of a table: no voices,
  // no snapshot, no clipboard, no grab or box, the flags cleared.
  void Restart() {
    graphtest::ResetGraphModule();
    GdkPixmap *pixmap = gdk_pixmap_new(graph()->window, kW, kH, -1);
    SG_Init(pixmap);
    g_object_unref(pixmap);
  }

  // Positions the points in `view`, selects the first voice and clears the change flags, as the
  // window leaves things after loading a schedule.
  void Show(int view) {
    SG_GraphType = view;
    SG_ConvertDataToXY(graph());
    SG_SelectVoice(SG_FirstVoice);
    SG_DataHasChanged = 0;
    SG_GraphHasChanged = 0;
  }

  void Press(guint button, double x, double y, guint state = 0,
             GdkEventType type = GDK_BUTTON_PRESS) {
    GdkEventButton e = ButtonEvent(type, button, x, y, state);
    SG_button_press_event(graph(), &e);
  }
  void Release(guint button, double x, double y, guint state = 0) {
    GdkEventButton e = ButtonEvent(GDK_BUTTON_RELEASE, button, x, y, state);
    SG_button_release_event(graph(), &e);
  }
  // A motion event as given; a hint leaves position and state to the window.
  void Motion(double x, double y, guint state, bool hint = false) {
    GdkEventMotion e = {};
    e.type = GDK_MOTION_NOTIFY;
    e.window = graph()->window;
    e.send_event = TRUE;
    e.x = x;
    e.y = y;
    e.state = state;
    e.is_hint = hint;
    SG_motion_notify_event(graph(), &e);
  }
  // Motion with the left button held (the state the window reports during a drag).
  void Move(double x, double y, guint state = 0) { Motion(x, y, state | GDK_BUTTON1_MASK); }
  void Click(double x, double y, guint state = 0) {
    Press(1, x, y, state);
    Release(1, x, y, state | GDK_BUTTON1_MASK);
  }
  void Drag(double x0, double y0, double x1, double y1, guint state = 0) {
    Press(1, x0, y0, state);
    Move(x1, y1, state);
    Release(1, x1, y1, state | GDK_BUTTON1_MASK);
  }
  // What GDK delivers for a double click: two presses, the second followed by a 2-press.
  void DoubleClick(double x, double y) {
    Press(1, x, y);
    Release(1, x, y, GDK_BUTTON1_MASK);
    Press(1, x, y);
    Press(1, x, y, 0, GDK_2BUTTON_PRESS);
    Release(1, x, y, GDK_BUTTON1_MASK);
  }

  GdkEventButton ButtonEvent(GdkEventType type, guint button, double x, double y,
                             guint state) const {
    GdkEventButton e = {};
    e.type = type;
    e.window = graph()->window;
    e.send_event = TRUE;
    e.x = x;
    e.y = y;
    e.state = state;
    e.button = button;
    return e;
  }

  int (*savedDialog_)(GtkWidget *, SG_DataPoint *) = nullptr;
  gint (*savedRun_)(GtkDialog *) = nullptr;
};

}  // namespace edittest
