// Transport, progress and status in the real window: the play/pause/stop state machine on a
// real sound server, forward and rewind at the ends of a pass, the progress-bar seek, the
// progress and projected run-time texts, the loop entry, volume and balance.
#include <portaudio.h>

#include <cmath>

#include "WindowFixture.h"
#include "audio/SonaxisAudio.h"

// GTEST_SKIP returns from the function it expands in, so this has to be a macro used directly in a
// test body; a helper function would only return to its caller and the test would run on. An empty
// value still counts as set, since only a null from getenv skips.
#define REQUIRE_SOUND_SERVER()                                                      \
  do {                                                                              \
    if (std::getenv("SONAXIS_TEST_SINK") == nullptr)                                \
      GTEST_SKIP() << "SONAXIS_TEST_SINK is not set: no sound server for playback"; \
  } while (0)

namespace {

using namespace windowtest;

const char *LabelText(GtkWidget *label) { return gtk_label_get_text(GTK_LABEL(label)); }
const char *ButtonLabel() { return gtk_button_get_label(GTK_BUTTON(main_buttonPlayPause)); }

// A button without an image, or an image without a stock id, gives an empty string, so a wrong
// button fails the comparison instead of building a std::string from null.
std::string ButtonStock() {
  GtkWidget *image = gtk_button_get_image(GTK_BUTTON(main_buttonPlayPause));
  if (!image) return "";
  gchar *stock = nullptr;
  gtk_image_get_stock(GTK_IMAGE(image), &stock, nullptr);
  return stock ? stock : "";
}

bool StreamActive() {
  // The pointer is loaded once, so the null test and the query see the same stream. PortAudio
  // answers 1 for active, 0 for inactive and a negative code for an error; comparing with 1 keeps
  // an error from passing as playing.
  PaStream *stream = playAudio_SoundStream.load();
  return stream && Pa_IsStreamActive(stream) == 1;
}

template <typename Predicate>
bool WaitFor(Predicate predicate, double seconds) {
  // Each round sleeps 5 ms, hence 200 rounds per second: a limit of 5 gives 1000 polls. Time spent
  // in Flush comes on top, so the limit is a minimum.
  for (int i = 0; i < seconds * 200; ++i) {
    if (predicate()) return true;
    Flush();
    g_usleep(5000);
  }
  // One last look catches a change that came during the final sleep.
  return predicate();
}

// One voice of `seconds`, played `loops` times, loaded into the engine.
void Schedule(double seconds, int loops) {
  SG_Cleanup();
  SG_Init(main_pixmap_Graph);
  SG_Voice *v = SG_AddNewVoiceToEnd(nullptr, 0);
  SG_FirstVoice = v;
  // The single point lasts the whole of `seconds`, so one pass is exactly seconds * 44100 frames,
  // the figure the tests calculate with.
  SG_AddNewDataPointToEnd(nullptr, v, seconds, 4, 0.2, 0.2, 200, 0);
  SG_ConvertDataToXY(main_drawing_area);
  main_LoadBinauralBeatSoundEngine();
  // The number of loops is stored before BB_Reset, so the reset already runs with the number asked
  // for.
  BB_Loops.store(loops);
  BB_Reset();
}

class TransportTest : public WindowTest {
 protected:
  void TearDown() override {
    // The stream is stopped before the sound output is cleaned up. The flag is a global that
    // outlives the test, so it goes back to 0 here, also after a failed assertion.
    main_OnButton_Stop();
    playAudio_SoundCleanup();
    main_sonaxis_guiflag = 0;
  }
};

TEST_F(TransportTest, StoppedPlayingPausedCompletedAndPlayAgainFromTheStart) {
  REQUIRE_SOUND_SERVER();
  main_sonaxis_guiflag = 1;
  Schedule(1.5, 1);
  ASSERT_EQ(main_playAudio_SoundInit(), 0) << main_sTmp;
  main_OnButton_Stop();
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Stopped");
  EXPECT_STREQ(ButtonLabel(), "_Play");
  EXPECT_EQ(ButtonStock(), "gtk-media-play");
  EXPECT_EQ(sonaxis_pauseflag, -1);
  EXPECT_FALSE(StreamActive());

  main_OnButton_Play(main_buttonPlayPause);
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Playing");
  EXPECT_STREQ(ButtonLabel(), "_Pause");
  EXPECT_EQ(ButtonStock(), "gtk-media-pause");
  EXPECT_EQ(sonaxis_pauseflag, 0);
  // 4096 frames are about 0.09 s of the 66150 in this pass, so the pause that follows falls well
  // inside it, away from both ends.
  ASSERT_TRUE(WaitFor([] { return BB_CurrentSampleCount.load() > 4096; }, 5));

  // Pause keeps the position: no frames are asked for while the stream stands.
  main_OnButton_Play(main_buttonPlayPause);
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Paused");
  EXPECT_STREQ(ButtonLabel(), "_Play");
  EXPECT_FALSE(StreamActive());
  const uint32_t pausedAt = BB_CurrentSampleCount.load();
  // A running stream would ask for about 13230 frames in these 300 ms, so an unchanged count shows
  // that it really stands.
  g_usleep(300000);
  EXPECT_EQ(BB_CurrentSampleCount.load(), pausedAt);

  // Resume from there, play to the end; the labels' refresh notices the completion.
  main_OnButton_Play(main_buttonPlayPause);
  // Not an equality: the audio thread may already have moved the count on between the resume and
  // this load.
  EXPECT_GE(BB_CurrentSampleCount.load(), pausedAt);
  ASSERT_TRUE(WaitFor([] { return (BB_InfoFlag.load() & BB_COMPLETED) != 0; }, 10));
  // The engine only raises the flag; this refresh acts on it by changing the status, stopping the
  // stream and rewinding the count.
  main_UpdateGUI_Labels();
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Schedule Completed");
  EXPECT_STREQ(ButtonLabel(), "_Play");
  EXPECT_FALSE(StreamActive());
  EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  // A second refresh prints the rewound position. The 1.5 s left are shown as 1sec because the
  // fraction is dropped.
  main_UpdateGUI_Labels();
  EXPECT_STREQ(LabelText(main_labelCurrentRuntime),
               "Progress: 0min 0sec  Remaining: 0min 1sec (Loop: 1/1)");

  // Play again starts from the beginning of the schedule.
  main_OnButton_Play(main_buttonPlayPause);
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Playing");
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 0u);
  ASSERT_TRUE(WaitFor([] { return BB_CurrentSampleCount.load() > 0; }, 5));
  // Less than one second in, at the first poll that sees movement, means that playback began at
  // the start of the pass.
  EXPECT_LT(BB_CurrentSampleCount.load(), 44100u);
}

TEST_F(TransportTest, StopWithoutSoundOutputStillRewinds) {
  Schedule(100, 1);
  // Halfway through the pass. No sound output is opened in this test, so the rewind cannot depend
  // on a stream, and no sound server is needed.
  BB_CurrentSampleCount.store(44100 * 50);
  main_OnButton_Stop();
  EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  EXPECT_STREQ(LabelText(main_labelStatus), "Status: Stopped");
  EXPECT_EQ(sonaxis_pauseflag, -1);
}

TEST_F(WindowTest, ForwardAndRewindStayInsideThePass) {
  Schedule(100, 2);
  const uint32_t pass = 100 * 44100;
  // A pass is 4410000 frames. From 0.97 a step of 0.051 would reach 1.021 passes and is held at
  // 4410000; from 0.02 a step of -0.05 would go below zero and is held at 0. The expected values
  // widen the float fraction to double, as 0.051f is not exactly 0.051 and the frame could
  // otherwise differ.
  const struct {
    double at;
    float fraction;
    uint32_t expected;
  } rows[] = {
      {0.97, 0.051f, pass},                                         // clamped at the end
      {0.5, 0.051f, uint32_t(0.5 * pass + double(0.051f) * pass)},  // a twentieth on
      {0.5, -0.05f, uint32_t(0.5 * pass + double(-0.05f) * pass)},  // back
      {0.02, -0.05f, 0},                                            // clamped at 0
  };
  for (const auto &row : rows) {
    // Two loops left and nothing looped yet is the first pass of two. All three counters are set
    // again for each row, because the previous row moved the position.
    BB_LoopCount.store(2);
    BB_CurrentSampleCountLooped.store(0);
    BB_CurrentSampleCount.store(uint32_t(row.at * pass));
    main_OnButton_ForwardRewind(row.fraction);
    EXPECT_EQ(BB_CurrentSampleCount.load(), row.expected) << row.at << " " << row.fraction;
    EXPECT_EQ(BB_LoopCount.load(), 2) << "never into another pass";
    EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 0u);
  }
}

GdkEventButton ClickAt(double x) {
  GdkEventButton event{};
  event.type = GDK_BUTTON_PRESS;
  event.button = 1;
  event.x = x;
  return event;
}

TEST_F(WindowTest, ProgressBarClickSeeksOverAllPasses) {
  const int width = main_ProgressBar->allocation.width;
  // A bar with a real layout is needed: on one only a few pixels wide, the half and quarter clicks
  // would hardly differ.
  ASSERT_GT(width, 10);
  // The middle of a two-pass schedule is the start of the second pass.
  Schedule(100, 2);
  // Two passes of 100 s make 200 s, so half the width is 100 s: one pass done, one left, and
  // position 0 in the second.
  GdkEventButton middle = ClickAt(width / 2.0);
  main_progressbar_button_press_event(main_ProgressBar, &middle);
  EXPECT_EQ(BB_LoopCount.load(), 1);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 100u * 44100u);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(main_entryLoops)), "2");
  // A quarter of a forever schedule seeks within the current pass only.
  Schedule(100, 0);
  // Both loop counters start away from zero, so a seek that touched them would show up below.
  BB_LoopCount.store(-3);
  BB_CurrentSampleCountLooped.store(4 * 100 * 44100);
  GdkEventButton quarter = ClickAt(width / 4.0);
  main_progressbar_button_press_event(main_ProgressBar, &quarter);
  EXPECT_EQ(BB_LoopCount.load(), -3);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 4u * 100u * 44100u);
  // The tolerance is one pixel's worth of frames plus one for rounding: on a bar 400 pixels wide,
  // 4410000 / 400 + 1 = 11026.
  EXPECT_NEAR(BB_CurrentSampleCount.load(), 25 * 44100, 44100 * 100.0 / width + 1);
}

TEST_F(WindowTest, ProgressAndProjectedRuntimeTextsByLoopCount) {
  // The elapsed time is looped plus current. In the third row 600 s + 10 s = 610 s of 900 s, which
  // leaves 290 s or 4min 50sec. The loop shown is loops - loopCount + 1: 3 - 1 + 1 = 3, and for
  // the endless row 0 + 2 + 1 = 3. An endless schedule has no remaining time and its bar stays at
  // 0.
  const struct {
    int loops, loopCount;
    uint32_t looped, current;
    const char *progress, *projected;
    double bar;
  } rows[] = {
      {1, 1, 0, 65 * 44100, "Progress: 1min 5sec  Remaining: 3min 55sec (Loop: 1/1)",
       "Projected Runtime: 5min 0sec ", 65 / 300.0},
      {2, 2, 0, 65 * 44100, "Progress: 1min 5sec  Remaining: 8min 55sec (Loop: 1/2)",
       "Projected Runtime: 10min 0sec (5min 0sec x 2)", 65 / 600.0},
      {3, 1, 600 * 44100, 10 * 44100, "Progress: 10min 10sec  Remaining: 4min 50sec (Loop: 3/3)",
       "Projected Runtime: 15min 0sec (5min 0sec x 3)", 610 / 900.0},
      {0, -2, 600 * 44100, 65 * 44100, "Progress: 11min 5sec (Loop: 3/inf)",
       "Projected Runtime: Forever (5min 0sec x inf)", 0},
  };
  for (const auto &row : rows) {
    Schedule(300, row.loops);
    main_SetLoops(row.loops);
    // The counters are stored after Schedule and main_SetLoops, so that neither call can overwrite
    // the position under test.
    BB_LoopCount.store(row.loopCount);
    BB_CurrentSampleCountLooped.store(row.looped);
    BB_CurrentSampleCount.store(row.current);
    main_UpdateGUI_Labels();
    main_UpdateGUI_Progressbar();
    EXPECT_STREQ(LabelText(main_labelCurrentRuntime), row.progress) << row.loops;
    EXPECT_STREQ(LabelText(main_labelTotalRuntime), row.projected) << row.loops;
    EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(main_ProgressBar)), row.bar, 1e-6);
  }
}

TEST_F(WindowTest, LoopEntryReadsWholePassesAndNoNumberIsForever) {
  // The fraction is dropped, not rounded, and text without a number reads as 0, the value for
  // endless looping. The entry is then rewritten with the number in use.
  const struct {
    const char *text;
    int loops;
    const char *shown;
  } rows[] = {{"2.9", 2, "2"}, {"", 0, "0"}, {"abc", 0, "0"}, {"0", 0, "0"}, {"3", 3, "3"}};
  for (const auto &row : rows) {
    Schedule(300, 1);
    gtk_entry_set_text(GTK_ENTRY(main_entryLoops), row.text);
    gtk_widget_activate(main_entryLoops);  // Enter, through the UI file's handler
    EXPECT_EQ(BB_Loops.load(), row.loops) << '"' << row.text << '"';
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(main_entryLoops)), row.shown);
    if (row.loops == 0) {
      EXPECT_STREQ(LabelText(main_labelTotalRuntime),
                   "Projected Runtime: Forever (5min 0sec x inf)");
    }
  }
  main_SetLoops(1);
}

TEST_F(WindowTest, VolumeAndBalanceSlidersSetTheChannelGains) {
  // Volume / 100 is the gain of the louder side. A positive balance lowers the left channel, a
  // negative one the right: volume 50 with balance 50 gives left 0.5 * (1 - 0.5) = 0.25 and right
  // 0.5.
  const struct {
    double volume, balance, left, right;
  } rows[] = {
      {100, 100, 0, 1}, {100, -50, 1, 0.5}, {100, 0, 1, 1}, {50, 50, 0.25, 0.5}, {0, 20, 0, 0},
  };
  for (const auto &row : rows) {
    gtk_range_set_value(GTK_RANGE(main_hscaleVolume), row.volume);
    gtk_range_set_value(GTK_RANGE(main_hscaleBalance), row.balance);
    EXPECT_NEAR(BB_VolumeOverall_left.load(), row.left, 1e-6) << row.volume << " " << row.balance;
    EXPECT_NEAR(BB_VolumeOverall_right.load(), row.right, 1e-6) << row.volume << " " << row.balance;
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_checkbuttonSwapStereo), TRUE);
  EXPECT_EQ(BB_StereoSwap.load(), 1);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_checkbuttonSwapStereo), FALSE);
  EXPECT_EQ(BB_StereoSwap.load(), 0);
}

TEST_F(WindowTest, LoadedGainsComeBackToTheSliders) {
  // The inverse of the slider rule: the larger gain gives the volume, the ratio of the two gives
  // the balance. For 0.8 and 0.4 that is 80 and, with the right side at half the left, -50.
  const struct {
    double left, right, volume, balance;
  } rows[] = {{0.8, 0.4, 80, -50}, {0.3, 0.6, 60, 50}, {0.7, 0.7, 70, 0}};
  for (const auto &row : rows) {
    BB_VolumeOverall_left.store(row.left);
    BB_VolumeOverall_right.store(row.right);
    BB_StereoSwap.store(1);
    main_UpdateGUI_UserDataInfo();
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(main_hscaleVolume)), row.volume, 1e-4);
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(main_hscaleBalance)), row.balance, 1e-4);
    // Moving a slider writes the gains, so the gains are read again: setting the sliders from them
    // must not leave them changed.
    EXPECT_NEAR(BB_VolumeOverall_left.load(), row.left, 1e-4);
    EXPECT_NEAR(BB_VolumeOverall_right.load(), row.right, 1e-4);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(main_checkbuttonSwapStereo)));
  }
  // Full volume, centred balance and no swap are put back, so that the last row's values do not
  // stay in the window or the engine.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(main_checkbuttonSwapStereo), FALSE);
  gtk_range_set_value(GTK_RANGE(main_hscaleVolume), 100);
  gtk_range_set_value(GTK_RANGE(main_hscaleBalance), 0);
}

}  // namespace
