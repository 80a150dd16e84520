// The sample generator: the 16-frame update rule, the three voice types, glides, wraps, loops,
// pause, stereo swap and gains, saturation, manual beat control and the half-beat hook.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using GeneratorTest = EngineTest;

// Samples are interleaved, left before right: frame 3 is out[6] and out[7].
int16_t leftAt(const std::vector<int16_t> &out, int frame) { return out[2 * frame]; }
int16_t rightAt(const std::vector<int16_t> &out, int frame) { return out[2 * frame + 1]; }

// Rising zero crossings of one channel: the tone's frequency over a span of whole seconds.
int risingCrossings(const std::vector<int16_t> &out, int channel) {
  int crossings = 0;
  // The scan starts at the channel's second sample, so that out[i - 2] exists. Zero counts as the
  // upper side: the samples -5, 0, 5 hold one crossing, not two.
  for (size_t i = 2 + channel; i < out.size(); i += 2) {
    if (out[i - 2] < 0 && out[i] >= 0) ++crossings;
  }
  return crossings;
}

// An entry lists its duration in seconds, base frequency, full beat and the two volumes. The beat
// of 10 is split around 200 Hz, giving 205 Hz on the left and 195 Hz on the right; at full volume
// the peak is BB_SIN_SCALER.
const VoiceSetup kTone{BB_VOICETYPE_BINAURALBEAT, {{10, 200, 10, 1, 1}}};

TEST_F(GeneratorTest, BinauralVoiceSplitsTheBeatBetweenTheEars) {
  loadVoices({kTone});
  const std::vector<int16_t> out = render(441000);
  // One rising crossing per cycle gives 205 * 10 = 2050. The tolerance of one covers the ends: the
  // sine starts just above zero, with no negative sample before it.
  EXPECT_NEAR(risingCrossings(out, 0), 2050, 1);  // 205 Hz for 10 s
  EXPECT_NEAR(risingCrossings(out, 1), 1950, 1);  // 195 Hz
  const auto [low, high] = std::minmax_element(out.begin(), out.end());
  EXPECT_GE(*high, 16382);
  EXPECT_LE(*high, BB_SIN_SCALER);
  EXPECT_LE(*low, -16382);
  EXPECT_GE(*low, -BB_SIN_SCALER);
  // Half a beat in frames: 44100 / 10 / 2 = 2205.
  EXPECT_EQ(BB_Voice[0].userfunc_period, 2205u);
  EXPECT_EQ(BB_Voice[0].cur_beatfreq, 10.0);
}

TEST_F(GeneratorTest, FirstFramesOfAToneFollowTheSineExactly) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{10, 200, 10, 0.5, 0.25}}}});
  const std::vector<int16_t> out = render(5);
  double phaseL = 0, phaseR = 0;
  for (int f = 0; f < 5; ++f) {
    // The phase moves before the sine is taken, so the first sample is the sine of one step, not
    // 0. The casts below drop the fraction toward zero. Five frames stay within one update and far
    // below a full turn, so this model needs neither a glide nor a phase wrap.
    phaseL += 205 * BB_SAMPLE_FACTOR;
    phaseR += 195 * BB_SAMPLE_FACTOR;
    EXPECT_EQ(leftAt(out, f), static_cast<int>(std::sin(phaseL) * BB_SIN_SCALER * 0.5));
    EXPECT_EQ(rightAt(out, f), static_cast<int>(std::sin(phaseR) * BB_SIN_SCALER * 0.25));
  }
}

TEST_F(GeneratorTest, NoiseFilterStartsAtTheDocumentedValues) {
  loadVoices({{BB_VOICETYPE_PINKNOISE, {{10, 0, 0, 1, 1}}}});
  const std::vector<int16_t> out = render(3);
  // The filter state starts at 1 and the first two random numbers are 266156294 and 560016230.
  // Left: (31 * 1 + (266156294 >> 15)) >> 5 = (31 + 8122) >> 5 = 254; right: (31 + 17090) >> 5 =
  // 535. Negative sums round down: the left value of frame 1 is (31 * 254 - 44209) >> 5 = -1136.
  const int expected[3][2] = {{254, 535}, {-1136, -242}, {-1428, -417}};
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(leftAt(out, f), expected[f][0]) << "frame " << f;
    EXPECT_EQ(rightAt(out, f), expected[f][1]) << "frame " << f;
  }
  EXPECT_EQ(BB_Voice[0].noise_left, -1428);
  EXPECT_EQ(BB_Voice[0].noise_right, -417);
}

TEST_F(GeneratorTest, NoiseVoicesShareTheRandomNumbersFrameByFrame) {
  // Two noise voices at full volume to the left only and to the right only: in each frame the
  // first voice takes two numbers, then the second takes the next two.
  loadVoices(
      {{BB_VOICETYPE_PINKNOISE, {{10, 0, 0, 1, 0}}}, {BB_VOICETYPE_PINKNOISE, {{10, 0, 0, 0, 1}}}});
  const std::vector<int16_t> out = render(40, 7);
  // The random numbers are replayed from the start state, so nothing may draw from the engine's
  // generator before the render. Unsigned arithmetic is needed because the shifts and the product
  // overflow and must wrap modulo 2^32.
  uint32_t mcgn = 3677, srgn = 127;
  auto next = [&] {
    srgn ^= srgn >> 15;
    srgn ^= srgn << 17;
    mcgn *= 69069u;
    return static_cast<int32_t>(srgn ^ mcgn);
  };
  int32_t first = 1, second = 1;
  for (int f = 0; f < 40; ++f) {
    first = (31 * first + (next() >> 15)) >> 5;
    // These two numbers go to the first voice's right channel and the second voice's left one.
    // They are drawn although the volume there is 0; leaving them out would shift the numbers that
    // follow.
    next();
    next();
    second = (31 * second + (next() >> 15)) >> 5;
    ASSERT_EQ(leftAt(out, f), first) << "frame " << f;
    ASSERT_EQ(rightAt(out, f), second) << "frame " << f;
  }
}

TEST_F(GeneratorTest, ParametersChangeOnlyEvery16Frames) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}}});
  // The first frame runs the update at position 0 and at once moves the position to 16, the place
  // of the next update. The remaining 15 frames of the run leave it alone. The 17th frame updates
  // again and glides to 100 + 200 * 16 / 44100, about 100.07.
  render(1);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 16u);
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 100.0);
  render(15);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 16u);
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 100.0);
  render(1);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 32u);
  EXPECT_DOUBLE_EQ(BB_Voice[0].cur_basefreq, 100 + 200 * 16 / 44100.0);
}

struct GlideCase {
  const char *name;
  uint32_t position;  // the update position
  double basefreq;
  double volume_left;
};

TEST_F(GeneratorTest, GlidesFollowTheEntriesAndReturnToTheFirst) {
  // Each entry glides to the values of the next, and the last one to those of the first. The
  // second entry starts at 44100, so 44112 is 12 frames into it and the frequency has dropped from
  // 300 by 200 * 12 / 44100.
  const GlideCase cases[] = {
      {"start of the first entry", 0, 100, 0.0},
      {"halfway through the first", 22048, 100 + 200 * 22048 / 44100.0, 22048 / 44100.0},
      {"end of the first", 44096, 100 + 200 * 44096 / 44100.0, 44096 / 44100.0},
      {"into the second, gliding back", 44112, 300 - 200 * 12 / 44100.0, 1 - 12 / 44100.0},
      {"last update of the pass", 88192, 300 - 200 * 44092 / 44100.0, 1 - 44092 / 44100.0},
  };
  for (const GlideCase &c : cases) {
    SCOPED_TRACE(c.name);
    loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 0, 0}, {1, 300, 4, 1, 1}}}});
    // The position is written last, after aligning and resetting, so that the single frame
    // rendered below is an update at exactly c.position.
    alignToUpdate();
    BB_Reset();
    BB_CurrentSampleCount = c.position;
    render(1);
    EXPECT_NEAR(BB_Voice[0].cur_basefreq, c.basefreq, 1e-9);
    EXPECT_NEAR(BB_Voice[0].cur_volume_left, c.volume_left, 1e-12);
    // An entry still owns the position equal to its end; the cursor moves on only once the
    // position is greater.
    EXPECT_EQ(BB_Voice[0].cur_entry, c.position > 44100 ? 1 : 0);
  }
}

TEST_F(GeneratorTest, PassWrapsAtTheFirstUpdateBeyondTheEnd) {
  BB_Loops = 3;
  // The reset loads the loop counter from BB_Loops, so BB_Loops has to be set first.
  BB_Reset();
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}}});
  // That is 5513 updates of 16 frames. The position already reads 88208 afterwards, but no voice
  // has looked at it yet, so the pass has not ended.
  render(88208);  // the updates at 0 .. 88192 stay inside the pass (it ends at 88200)
  EXPECT_EQ(BB_CurrentSampleCount.load(), 88208u);
  EXPECT_EQ(BB_Voice[0].cur_entry, 1);
  EXPECT_EQ(BB_InfoFlag.load() & BB_NEWLOOP, 0);
  EXPECT_NE(BB_InfoFlag.load() & BB_NEWENTRY, 0);
  render(1);  // the update at 88208 ends the pass
  // The looped count grows by the position that ended the pass, 88208 and not 88200, because a
  // pass is only left on an update. The position restarts at 0 and the same update moves it on to
  // 16.
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 88208u);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 16u);
  EXPECT_EQ(BB_Voice[0].cur_entry, 0);
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 100.0);
  EXPECT_NE(BB_InfoFlag.load() & BB_NEWLOOP, 0);
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_EQ(BB_LoopCount.load(), 2);
}

TEST_F(GeneratorTest, TheLongestPassStillEndsWithinTheFrameCounters) {
  // The loader cuts every voice at BB_MAX_PASS_SECONDS: a pass of that length must end and wrap
  // like any other, with room left in the 32-bit position for the steps past its end.
  BB_Loops = 2;
  BB_Reset();
  loadVoices(
      {{BB_VOICETYPE_BINAURALBEAT, {{BB_MAX_PASS_SECONDS - 1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}}});
  const uint32_t end = BB_Voice[0].entry[1].end_sample;
  EXPECT_EQ(end, static_cast<uint32_t>(BB_MAX_PASS_SECONDS * 44100));
  EXPECT_LT(end, UINT32_MAX - 44100u * 60) << "a minute of room at least";
  // Starting 4000 frames before the end spares the test from rendering the whole pass. Of the 8192
  // frames about half fall after the wrap, which keeps the new position below 8192, while the
  // looped count takes the full position beyond the end.
  BB_CurrentSampleCount = end - 4000;
  render(8192);
  EXPECT_NE(BB_InfoFlag.load() & BB_NEWLOOP, 0);
  EXPECT_EQ(BB_LoopCount.load(), 1);
  EXPECT_LT(BB_CurrentSampleCount.load(), 8192u);
  EXPECT_GT(BB_CurrentSampleCountLooped.load(), end);
}

TEST_F(GeneratorTest, LastLoopSetsCompletedAndLogsIt) {
  BB_Loops = 2;
  BB_Reset();
  BB_DebugFlag = 1;
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.5, 100, 4, 1, 1}}}});
  testing::internal::CaptureStderr();
  // Half a second is 22050 frames. The update at 22048 is still inside, the one at 22064 ends the
  // pass, and it happens in the 22065th frame.
  render(22065);  // first pass ends at update 22064
  const std::string firstPass = testing::internal::GetCapturedStderr();
  EXPECT_EQ(BB_LoopCount.load(), 1);
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_EQ(firstPass.find("Schedule complete"), std::string::npos);

  testing::internal::CaptureStderr();
  // The second pass also takes 22064 frames. Its closing update falls in frame 44129, counted from
  // one, which is the last of the 22065 + 22064 rendered so far.
  render(22064);
  const std::string secondPass = testing::internal::GetCapturedStderr();
  EXPECT_EQ(BB_LoopCount.load(), 0);
  EXPECT_NE(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 2u * 22064);
  // The source line number is matched by a pattern, so edits to the engine don't break the test.
  // The anchors at both ends demand that this is the sole message.
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      secondPass, testing::internal::RE("^BinauralBeat\\.cpp [0-9]+: Schedule complete\n$")))
      << secondPass;
}

TEST_F(GeneratorTest, EndlessLoopsNeverComplete) {
  // The counter starts at 0 and is decremented before it is compared with 0, so it runs -1, -2 and
  // so on without meeting the completion test. A pass of 441 frames ends at update 448; 22050
  // frames hold 49 such wraps, hence a count below -40.
  BB_Loops = 0;
  BB_Reset();
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.01, 100, 4, 1, 1}}}});
  render(441 * 50);
  EXPECT_EQ(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_LT(BB_LoopCount.load(), -40);
  EXPECT_NE(BB_InfoFlag.load() & BB_NEWLOOP, 0);
}

TEST_F(GeneratorTest, PausedEngineRendersSilenceWhileTimeGoesOn) {
  loadVoices({kTone});
  render(16);
  const double phase = BB_Voice[0].phase_left;
  BB_PauseFlag = 1;
  std::vector<int16_t> out = render(64);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(BB_CurrentSampleCount.load(), 80u);
  // The phase stands still during the pause although the position has moved by 64, so the tone
  // resumes without a jump in its waveform.
  EXPECT_EQ(BB_Voice[0].phase_left, phase);
  BB_PauseFlag = 0;
  out = render(16);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 96u);
}

TEST_F(GeneratorTest, EmptyEngineRendersSilence) {
  ASSERT_EQ(BB_InitVoices(0), 1);
  // The engine starts paused, and a paused engine is silent anyway. Without this line the test
  // would prove nothing about an empty voice list.
  BB_PauseFlag = 0;
  const std::vector<int16_t> out = render(48, 5);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(BB_CurrentSampleCount.load(), 48u);
}

TEST_F(GeneratorTest, VoiceWithoutEntriesRendersNothing) {
  ASSERT_EQ(BB_InitVoices(3), 1);
  ASSERT_EQ(BB_SetupVoice(0, BB_VOICETYPE_BINAURALBEAT, 0, 0), 1);
  ASSERT_EQ(BB_SetupVoice(1, BB_VOICETYPE_PINKNOISE, 0, 0), 1);
  ASSERT_EQ(BB_SetupVoice(2, BB_VOICETYPE_PCM, 0, 0), 1);
  for (int v = 0; v < 3; ++v) BB_CalibrateVoice(v);
  BB_FixVoiceDurations();
  BB_PauseFlag = 0;
  BB_Voice[0].cur_entry = 3;  // out of range, as a broken caller might leave it
  const std::vector<int16_t> out = render(100);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  // A draw multiplies this state by 69069, so an unchanged start value shows that none took place.
  EXPECT_EQ(BB_mcgn.load(), 3677u);  // the noise voice drew no numbers
}

TEST_F(GeneratorTest, ThreeByteBlockRendersNothing) {
  loadVoices({kTone});
  // A stereo frame takes four bytes. Lengths that hold no whole frame, negative ones included,
  // must leave both the buffer and the position alone, since moving the position would consume an
  // update.
  for (int bytes : {3, 0, -4}) {
    int16_t buffer[4] = {111, 222, 333, 444};
    BB_MainLoop(buffer, bytes);
    EXPECT_EQ(buffer[0], 111);
    EXPECT_EQ(buffer[1], 222);
    EXPECT_EQ(BB_CurrentSampleCount.load(), 0u);
  }
  int16_t buffer[4] = {111, 222, 333, 444};
  BB_MainLoop(buffer, 7);  // one frame, the rest untouched
  EXPECT_EQ(BB_CurrentSampleCount.load(), 16u);
  EXPECT_NE(buffer[0], 111);
  EXPECT_EQ(buffer[2], 333);
  EXPECT_EQ(buffer[3], 444);
}

TEST_F(GeneratorTest, BlockSizeDoesNotChangeTheSound) {
  const std::vector<VoiceSetup> schedule = {
      {BB_VOICETYPE_BINAURALBEAT, {{0.3, 150, 8, 0.6, 0.4}, {0.45, 90, 3, 0.2, 0.9}}},
      {BB_VOICETYPE_PINKNOISE, {{0.2, 0, 0, 0.3, 0.1}, {0.1, 0, 0, 0.05, 0.5}}},
      {BB_VOICETYPE_BINAURALBEAT, {{0.5, 400, 20, 0.3, 0.3}}, 1},
      {BB_VOICETYPE_PINKNOISE, {{0.75, 0, 0, 0.4, 0.4}}},
  };
  BB_Loops = 2;
  auto renderWith = [&](int block) {
    // Each render has to begin from the same position, phases, filter states and random numbers;
    // otherwise the outputs would differ for reasons other than the block size.
    startSchedule(schedule);
    return render(70001, block);
  };
  const std::vector<int16_t> reference = renderWith(1);
  // Sizes 3 and 17 cut the 16-frame runs at changing places, 16 coincides with them, and the large
  // ones hold many runs. The frame count 70001 also leaves a shorter last block for each of these
  // sizes.
  for (int block : {3, 16, 17, 1000, 4096}) {
    EXPECT_EQ(renderWith(block), reference) << "blocks of " << block << " frames";
  }
}

// Two voices mix the same in either order; the generator renders a tone followed by the only
// noise voice in one loop, and a noise voice followed by a tone one after the other.
TEST_F(GeneratorTest, ToneAndNoiseSoundTheSameInEitherOrder) {
  // The three voices all last half a second, so adding the muted one doesn't alter the pass
  // length. With just two audible voices the floating-point sum is the same in either order; a
  // third could change the rounding.
  const VoiceSetup tone{BB_VOICETYPE_BINAURALBEAT,
                        {{0.2, 180, 6, 0.7, 0.2}, {0.3, 90, 2, 0.1, 0.8}}};
  const VoiceSetup noise{BB_VOICETYPE_PINKNOISE, {{0.1, 0, 0, 0.4, 0.6}, {0.4, 0, 0, 0.9, 0.05}}};
  const VoiceSetup muted{BB_VOICETYPE_BINAURALBEAT, {{0.5, 300, 9, 1, 1}}, 1};
  auto renderOf = [&](const std::vector<VoiceSetup> &voices) {
    startSchedule(voices);
    return render(30000, 1000);
  };
  const std::vector<int16_t> toneFirst = renderOf({tone, muted, noise});
  EXPECT_EQ(renderOf({noise, muted, tone}), toneFirst);
  EXPECT_EQ(renderOf({tone, noise}), toneFirst);
}

TEST_F(GeneratorTest, MutedVoiceIsSilentButFollowsThePosition) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}, 1}});
  // The last update is at 44128, past the boundary at 44100, so the cursor has to be on the second
  // entry even though nothing was mixed.
  const std::vector<int16_t> out = render(44132);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(BB_Voice[0].cur_entry, 1);
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 0.0);  // never recomputed
  BB_Voice[0].mute = 0;
  // These 16 frames include the update at 44144, where the unmuted voice gets its values: 300 -
  // 200 * 44 / 44100, about 299.8 Hz.
  render(16);
  EXPECT_GT(BB_Voice[0].cur_basefreq, 299.0);
}

TEST_F(GeneratorTest, StereoSwapExchangesTheMixesWithTheirGains) {
  const VoiceSetup lopsided{BB_VOICETYPE_BINAURALBEAT, {{10, 300, 40, 0.9, 0.6}}};
  loadVoices({lopsided});
  const std::vector<int16_t> plain = render(2000);

  loadVoices({lopsided});
  alignToUpdate();
  BB_Reset();
  BB_StereoSwap = 1;
  BB_VolumeOverall_left = 1.0;
  BB_VolumeOverall_right = 0.5;
  const std::vector<int16_t> swapped = render(2000);
  for (int f = 0; f < 2000; ++f) {
    // The gain belongs to the mix and travels with it: the right mix and its gain of 0.5 come out
    // on the left. The plain samples are whole numbers already, as the engine truncates the mix
    // before applying the gain and truncates again afterwards.
    ASSERT_EQ(leftAt(swapped, f), static_cast<int16_t>(rightAt(plain, f) * 0.5)) << f;
    ASSERT_EQ(rightAt(swapped, f), leftAt(plain, f)) << f;
  }
}

struct ClipCase {
  const char *name;
  int voices;
  double gain;
  bool clips;
};

TEST_F(GeneratorTest, LoudMixesSaturateInsteadOfWrapping) {
  // A full tone peaks at 16383. Three reach 49149 and one at gain 4 reaches 65532, both beyond the
  // 16-bit range; two reach 32766, just one below the upper limit, and must pass unclipped.
  const ClipCase cases[] = {
      {"three tones in the mix", 3, 1.0, true},
      {"one tone at four times the gain", 1, 4.0, true},
      {"two tones, within range", 2, 1.0, false},
  };
  for (const ClipCase &c : cases) {
    SCOPED_TRACE(c.name);
    loadVoices(std::vector<VoiceSetup>(c.voices, kTone));
    alignToUpdate();
    BB_Reset();
    BB_VolumeOverall_left = c.gain;
    BB_VolumeOverall_right = c.gain;
    const std::vector<int16_t> out = render(44100);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*high == 32767, c.clips) << *high;
    EXPECT_EQ(*low == -32768, c.clips) << *low;
    EXPECT_GT(*high, 32000);
    // A wrapped sample would flip sign against the sine: compare the sign with one tone.
    for (size_t i = 0; i < out.size(); ++i) {
      const double sine = std::sin(((i / 2) + 1) * (i % 2 ? 195 : 205) * BB_SAMPLE_FACTOR);
      // Close to a zero crossing the sample may truncate to 0, or the engine's summed phase may
      // differ slightly from this product, so the sign is only compared away from zero.
      if (std::fabs(sine) > 0.01) {
        ASSERT_EQ(out[i] > 0, sine > 0) << "sample " << i;
      }
    }
  }
}

TEST_F(GeneratorTest, AudioFileVoicePlaysItsFramesTiedToThePosition) {
  std::vector<int32_t> frames(100);
  for (int i = 0; i < 100; ++i) {
    const int16_t left = static_cast<int16_t>(100 * i - 5000), right = static_cast<int16_t>(-7 * i);
    // The left sample sits in the upper 16 bits and the right one in the lower. Going through
    // uint16_t stops a negative right sample from spreading its sign bits over the left: for i =
    // 1, -4900 and -7 give 0xECDCFFF9.
    frames[i] = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(left)) << 16) |
                                     static_cast<uint16_t>(right));
  }
  auto leftOf = [&](int i) { return 100 * i - 5000; };
  auto rightOf = [&](int i) { return -7 * i; };
  loadVoices({{BB_VOICETYPE_PCM, {{10, 0, 0, 1.0, 0.5}}}});
  // The voice is pointed at this local vector, which therefore has to outlive the rendering below.
  BB_Voice[0].pcm_data = frames.data();
  BB_Voice[0].pcm_count = 100;
  const std::vector<int16_t> out = render(120);
  for (int f = 0; f < 100; ++f) {
    ASSERT_EQ(leftAt(out, f), leftOf(f)) << f;
    ASSERT_EQ(rightAt(out, f), static_cast<int16_t>(rightOf(f) * 0.5)) << f;
  }
  // Past the file's end inside a run it restarts at the position after the update (112 mod
  // 100); the update at 112 then ties it to the position again.
  for (int f = 100; f < 112; ++f) ASSERT_EQ(leftAt(out, f), leftOf(f - 100 + 12)) << f;
  for (int f = 112; f < 120; ++f) ASSERT_EQ(leftAt(out, f), leftOf(f - 100)) << f;
}

TEST_F(GeneratorTest, AudioFileVoiceWithoutDataIsSilent) {
  // The first voice has the audio type but no frames; the second has a type number the generator
  // does not render. Both must be skipped without touching the mix.
  loadVoices({{BB_VOICETYPE_PCM, {{10, 0, 0, 1, 1}}}, {7, {{10, 0, 0, 1, 1}}}});
  const std::vector<int16_t> out = render(64);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(GeneratorTest, ManualBeatControlOverridesTheScheduledBeat) {
  loadVoices({kTone});
  render(16);
  BB_ManualFreqOffsetControl = 1;
  BB_Voice[0].manual_beatfreq_half = 20;
  render(16);
  // The manual value is already half a beat: 200 + 20 and 200 - 20. It replaces the scheduled 5 at
  // the update that opens this second run.
  EXPECT_DOUBLE_EQ(BB_Voice[0].phase_inc_left, 220 * BB_SAMPLE_FACTOR);
  EXPECT_DOUBLE_EQ(BB_Voice[0].phase_inc_right, 180 * BB_SAMPLE_FACTOR);
  EXPECT_EQ(BB_Voice[0].cur_beatfreq, 10.0);  // left as it was
  EXPECT_EQ(BB_Voice[0].userfunc_period, 2205u);
}

// The hook is a plain function and can't capture a test's locals, so its records are globals. A
// test that reads them has to clear them first.
std::vector<int> hookCalls;
int hookCallsOutsideTheVoiceLoop = 0;
void recordHook(int voice) {
  hookCalls.push_back(voice);
  if (BB_InCriticalLoopFlag.load() != 1) ++hookCallsOutsideTheVoiceLoop;
}

TEST_F(GeneratorTest, UserFunctionFiresEveryHalfBeat) {
  hookCalls.clear();
  hookCallsOutsideTheVoiceLoop = 0;
  loadVoices({{BB_VOICETYPE_PINKNOISE, {{10, 0, 0, 1, 1}}},
              kTone,
              {BB_VOICETYPE_BINAURALBEAT, {{10, 100, 4, 1, 1}}}});
  BB_UserFunc = recordHook;
  render(44100);
  // 10 Hz: every 2205 frames; 4 Hz: every 5512 frames.
  EXPECT_EQ(std::count(hookCalls.begin(), hookCalls.end(), 1), 20);
  // Half of a 4 Hz beat is 5512.5 frames, cut to 5512. Eight periods take 44096 frames and fit
  // into the second; rounding up to 5513 would need 44104 and leave seven calls.
  EXPECT_EQ(std::count(hookCalls.begin(), hookCalls.end(), 2), 8);
  EXPECT_EQ(std::count(hookCalls.begin(), hookCalls.end(), 0), 0);
  // The hook runs while the generator is inside its voice loop, which it has left on return.
  EXPECT_EQ(hookCallsOutsideTheVoiceLoop, 0);
  EXPECT_EQ(BB_InCriticalLoopFlag.load(), 0);
}

TEST_F(GeneratorTest, ZeroBeatNeverFiresTheHook) {
  hookCalls.clear();
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{10, 100, 0, 1, 1}}}});
  BB_UserFunc = recordHook;
  render(10000);
  EXPECT_TRUE(hookCalls.empty());
}

TEST_F(GeneratorTest, SeeksFromOutsideTakeEffectAtTheNextUpdate) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}}});
  render(32);
  // The engine takes the written position as it is. It need not be a multiple of 16, as the later
  // seek to 1000 shows: the next update position is then 1016.
  BB_CurrentSampleCount = 66000;  // forward into the second entry: walk forward
  render(16);
  EXPECT_EQ(BB_Voice[0].cur_entry, 1);
  EXPECT_DOUBLE_EQ(BB_Voice[0].cur_basefreq, 300 - 200 * (66000 - 44100) / 44100.0);
  BB_CurrentSampleCount = 1000;  // backward: walk back
  render(16);
  EXPECT_EQ(BB_Voice[0].cur_entry, 0);
  EXPECT_DOUBLE_EQ(BB_Voice[0].cur_basefreq, 100 + 200 * 1000 / 44100.0);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1016u);
}

TEST_F(GeneratorTest, CursorOutOfRangeIsResetAndLogged) {
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{1, 100, 4, 1, 1}, {1, 300, 4, 1, 1}}},
              {BB_VOICETYPE_BINAURALBEAT, {{2, 100, 4, 1, 1}}}});
  BB_Voice[1].cur_entry = 0;
  BB_Voice[0].cur_entry = 7;
  BB_DebugFlag = 1;
  testing::internal::CaptureStderr();
  render(1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      log, testing::internal::RE("^BinauralBeat\\.cpp [0-9]+: Resetting Voices: CurEntry: 7\n"
                                 "BinauralBeat\\.cpp [0-9]+: Resetting Voices: EntryCount: 2\n"
                                 "BinauralBeat\\.cpp [0-9]+: Resetting Voices: Voice: 0\n$")))
      << log;
  // The reset happens within the same update, so the frequency already comes from entry 0.
  EXPECT_EQ(BB_Voice[0].cur_entry, 0);
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 100.0);
}

TEST_F(GeneratorTest, ZeroDurationEntryContributesItsStartValues) {
  // The first entry starts and ends at 0, so it owns position 0 alone. Its glide fraction is taken
  // as 0 instead of dividing by the duration, which gives the plain start values; at position 16
  // the cursor moves on.
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0, 500, 4, 0.5, 0.5}, {1, 100, 4, 1, 1}}}});
  BB_DebugFlag = 1;
  testing::internal::CaptureStderr();
  render(1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(": Duration == 0!\n"), std::string::npos) << log;
  EXPECT_EQ(BB_Voice[0].cur_basefreq, 500.0);
  EXPECT_EQ(BB_Voice[0].cur_volume_left, 0.5);
  BB_DebugFlag = 0;
  render(16);
  EXPECT_EQ(BB_Voice[0].cur_entry, 1);
}

TEST_F(GeneratorTest, QuietWithoutTheDebugFlag) {
  BB_Loops = 1;
  // This schedule passes through two places that log when the flag is set: the entry of zero
  // length and, at update 448, the end of the only loop.
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0, 500, 4, 0.5, 0.5}, {0.01, 100, 4, 1, 1}}}});
  testing::internal::CaptureStderr();
  render(2000);
  EXPECT_NE(BB_InfoFlag.load() & BB_COMPLETED, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
