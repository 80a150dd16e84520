// The generator against a literal, frame-by-frame model of its algorithm: every voice updated
// and mixed in turn within each frame. The engine renders in 16-frame runs, voice by voice; the
// sound must be the same to the last bit.
#include "EngineFixture.h"

#include <cmath>

namespace {

using ReferenceTest = EngineTest;

// The limits are tested before the cast because converting a double outside the target's range is
// undefined in C++. The negated first test also sends NaN to -32768. Values in between lose their
// fraction toward zero: -3.7 becomes -3.
int16_t truncate16(double x) {
  if (!(x > -32768.0)) return -32768;
  if (x >= 32767.0) return 32767;
  return static_cast<int16_t>(x);
}

// The model works on a copy of the loaded voices and of the engine's running state.
struct Model {
  std::vector<BB_VoiceRecord> voices;
  std::vector<std::vector<BB_EntryRecord>> entries;
  // The first modelled frame is an update, so the engine has to stand right before one when the
  // model is built.
  int countdown = 1;
  // From the end of an update frame on, pos is the position of the next update, not of the frame
  // being mixed.
  uint32_t pos = 0, looped = 0;
  int loopCount = 0, info = 0;
  uint32_t mcgn = 3677, srgn = 127;
  double gainL = 1, gainR = 1;
  bool swap = false;
  bool paused = false, manual = false;

  // Build the model after loading and resetting the engine and before rendering. Phases, cursors
  // and current values are not copied but start from a new record, so they match only a freshly
  // loaded voice. Fields are copied one by one, and the entries by value, so that later engine
  // changes can't leak in.
  Model() : voices(BB_VoiceCount) {
    for (int v = 0; v < BB_VoiceCount; ++v) {
      const BB_VoiceRecord &from = BB_Voice[v];
      BB_VoiceRecord &to = voices[v];
      to.type = from.type;
      to.mute = from.mute.load();
      to.entry_count = from.entry_count;
      to.noise_left = from.noise_left;
      to.noise_right = from.noise_right;
      to.pcm_data = from.pcm_data;
      to.pcm_count = from.pcm_count;
      entries.emplace_back(from.entry, from.entry + from.entry_count);
    }
    loopCount = BB_LoopCount.load();
  }

  // The state wraps modulo 2^32. From the start state, srgn becomes 0x00FE007F and mcgn
  // 0x0F233979, and their exclusive or is 266156294.
  int32_t noise() {
    srgn ^= srgn >> 15;
    srgn ^= srgn << 17;
    mcgn *= 69069u;
    return static_cast<int32_t>(srgn ^ mcgn);
  }

  void update(int vi) {
    BB_VoiceRecord &v = voices[vi];
    std::vector<BB_EntryRecord> &e = entries[vi];
    if (v.entry_count == 0) return;
    // Walking back serves seeks to an earlier place. It comes first and ensures that the chosen
    // entry starts at or before pos, so the unsigned subtraction below doesn't wrap.
    while (e[v.cur_entry].start_sample > pos && v.cur_entry > 0) {
      info |= BB_NEWENTRY;
      --v.cur_entry;
    }
    while (e[v.cur_entry].end_sample < pos) {
      info |= BB_NEWENTRY;
      // Running off the last entry ends the pass for all voices, whichever voice gets there first.
      // Voices earlier in the list have already used the old position in this frame; later ones
      // see 0.
      if (++v.cur_entry >= v.entry_count) {
        looped += pos;
        pos = 0;
        for (BB_VoiceRecord &other : voices) other.cur_entry = 0;
        info |= BB_NEWLOOP;
        // Only reaching exactly 0 completes the schedule. A counter that starts at 0 goes negative
        // and loops endlessly, and one that has completed keeps counting down.
        if (--loopCount == 0) info |= BB_COMPLETED;
        break;
      }
    }
    // The mute test follows the cursor walk, so a muted voice keeps its place and can still end a
    // pass.
    if (v.mute) return;
    const BB_EntryRecord &x = e[v.cur_entry];
    const double f = x.duration == 0 ? 0 : (pos - x.start_sample) / (x.duration * 44100);
    v.cur_volume_left = x.volume_left + x.volume_left_spread * f;
    v.cur_volume_right = x.volume_right + x.volume_right_spread * f;
    if (v.type == BB_VOICETYPE_BINAURALBEAT) {
      v.cur_basefreq = x.basefreq + x.basefreq_spread * f;
      const double half =
          manual ? v.manual_beatfreq_half : x.beatfreq_half + x.beatfreq_half_spread * f;
      v.phase_inc_left = (v.cur_basefreq + half) * BB_SAMPLE_FACTOR;
      v.phase_inc_right = (v.cur_basefreq - half) * BB_SAMPLE_FACTOR;
    } else if (v.type == BB_VOICETYPE_PCM && v.pcm_data) {
      v.pcm_pos = pos % v.pcm_count;
    }
  }

  void render(BB_VoiceRecord &v, double &L, double &R) {
    if (v.entry_count == 0) return;
    if (v.type == BB_VOICETYPE_BINAURALBEAT) {
      v.phase_left += v.phase_inc_left;
      // One subtraction is enough as long as a step is shorter than a full turn.
      if (v.phase_left >= BB_TWO_PI) v.phase_left -= BB_TWO_PI;
      v.phase_right += v.phase_inc_right;
      if (v.phase_right >= BB_TWO_PI) v.phase_right -= BB_TWO_PI;
      L += std::sin(v.phase_left) * 16383 * v.cur_volume_left;
      R += std::sin(v.phase_right) * 16383 * v.cur_volume_right;
    } else if (v.type == BB_VOICETYPE_PINKNOISE) {
      // The left number is drawn before the right one; swapping the lines would exchange the
      // channels' noise.
      v.noise_left = (31 * v.noise_left + (noise() >> 15)) >> 5;
      v.noise_right = (31 * v.noise_right + (noise() >> 15)) >> 5;
      L += v.noise_left * v.cur_volume_left;
      R += v.noise_right * v.cur_volume_right;
    } else if (v.type == BB_VOICETYPE_PCM && v.pcm_data) {
      // Outside the update frame pos is already 16 further on. With 100 frames of audio and a run
      // that began at 96, the restart is at 112 % 100 = 12.
      if (v.pcm_pos >= v.pcm_count) v.pcm_pos = pos % v.pcm_count;
      const uint32_t frame = static_cast<uint32_t>(v.pcm_data[v.pcm_pos++]);
      L += static_cast<int16_t>(frame >> 16) * v.cur_volume_left;
      R += static_cast<int16_t>(frame & 0xFFFF) * v.cur_volume_right;
    }
  }

  void frame(int16_t *out) {
    const bool updating = --countdown == 0;
    double L = 0, R = 0;
    // Each voice is updated and mixed before the next one is touched, so a wrap caused by a later
    // voice can't alter what an earlier one added. A pause skips the voices but not the countdown
    // and the position below.
    for (size_t v = 0; v < voices.size() && !paused; ++v) {
      if (updating) update(static_cast<int>(v));
      if (!voices[v].mute) render(voices[v], L, R);
    }
    // The mix is clipped before the gain and once more after it. A mix of 40000 at gain 0.5
    // therefore gives 16383, not 20000.
    const int16_t l = truncate16(L), r = truncate16(R);
    out[0] = swap ? truncate16(r * gainR) : truncate16(l * gainL);
    out[1] = swap ? truncate16(l * gainL) : truncate16(r * gainR);
    if (updating) {
      countdown = 16;
      pos += 16;
    }
  }
};

struct ReferenceCase {
  const char *name;
  std::vector<VoiceSetup> voices;
  double gainL, gainR;
  bool swap;
};

TEST_F(ReferenceTest, GeneratorEqualsTheFrameByFrameAlgorithm) {
  const VoiceSetup tone{BB_VOICETYPE_BINAURALBEAT,
                        {{0.2, 180, 6, 0.7, 0.2}, {0.13, 90, 2, 0.1, 0.8}}};
  const VoiceSetup noise{BB_VOICETYPE_PINKNOISE, {{0.1, 0, 0, 0.4, 0.6}, {0.23, 0, 0, 0.9, 0.05}}};
  const VoiceSetup file{BB_VOICETYPE_PCM, {{0.33, 0, 0, 0.5, 1.0}}};
  const VoiceSetup mutedTone{BB_VOICETYPE_BINAURALBEAT, {{0.5, 300, 9, 1, 1}}, 1};
  const VoiceSetup loudTone{BB_VOICETYPE_BINAURALBEAT,
                            {{0.1, 440, 30, 1, 1}, {0.2, 220, 1, 1, 0.9}}};
  const ReferenceCase cases[] = {
      {"a tone and a noise after it", {tone, noise}, 1, 1, false},
      {"a noise, then a tone", {noise, tone}, 0.8, 0.5, false},
      {"two noises around a muted tone", {noise, mutedTone, noise, tone}, 1, 1, true},
      {"tones, noise and an audio file", {tone, file, loudTone, noise}, 0.9, 0.7, false},
      {"clipping mix", {loudTone, loudTone, noise, loudTone}, 1.3, 1, true},
  };
  for (const ReferenceCase &c : cases) {
    SCOPED_TRACE(c.name);
    BB_Loops = 3;
    // Information bits are only ever added while rendering, so leftovers from the previous case
    // would break the comparison with the model, which starts at 0.
    BB_InfoFlag = 0;
    BB_Reset();
    BB_VolumeOverall_left = c.gainL;
    BB_VolumeOverall_right = c.gainR;
    BB_StereoSwap = c.swap;
    startSchedule(c.voices);
    Model model;
    model.gainL = c.gainL;
    model.gainR = c.gainR;
    model.swap = c.swap;

    const int frames = 50000;  // beyond the third pass, where the engine keeps going
    // Blocks of 4093 frames are no multiple of 16, so block borders fall at changing places within
    // the runs.
    const std::vector<int16_t> out = render(frames, 4093);
    for (int f = 0; f < frames; ++f) {
      int16_t expected[2];
      model.frame(expected);
      ASSERT_EQ(out[2 * f], expected[0]) << "left of frame " << f;
      ASSERT_EQ(out[2 * f + 1], expected[1]) << "right of frame " << f;
    }
    EXPECT_EQ(BB_CurrentSampleCount.load(), model.pos);
    EXPECT_EQ(BB_CurrentSampleCountLooped.load(), model.looped);
    EXPECT_EQ(BB_LoopCount.load(), model.loopCount);
    EXPECT_EQ(BB_InfoFlag.load(), model.info);
    // Equal random states show that both sides drew the same number of values, even where the
    // noise was too quiet to be heard in the samples.
    EXPECT_EQ(BB_mcgn.load(), model.mcgn);
    EXPECT_EQ(BB_srgn.load(), model.srgn);
  }
}

// What the window and the network thread change while the generator runs, applied to the
// engine and the model at the same frame.
struct Change {
  // The change takes effect before the frame with this index. The list must be in ascending order,
  // since the test renders up to each one in turn.
  int frame;
  const char *what;
  void (*apply)(Model &);
};

void setMute(Model &m, int voice, int mute) {
  BB_Voice[voice].mute = mute;
  m.voices[voice].mute = mute;
}

void seek(Model &m, uint32_t pos) {
  BB_CurrentSampleCount = pos;
  m.pos = pos;
}

void setManual(Model &m, bool on) {
  for (int v = 0; v < BB_VoiceCount; ++v) {
    // Every voice gets its own value, 1.5, 2.5 and so on, so that mixing up voices would be heard.
    BB_Voice[v].manual_beatfreq_half = 1.5 + v;
    m.voices[v].manual_beatfreq_half = 1.5 + v;
  }
  BB_ManualFreqOffsetControl = on;
  m.manual = on;
}

void setPaused(Model &m, bool on) {
  BB_PauseFlag = on;
  m.paused = on;
}

TEST_F(ReferenceTest, ChangesBetweenBlocksAreRenderedAsFrameByFrame) {
  // Mute, seeks, pause and manual beat control land between blocks of the sound card, at
  // frames that are not update frames; they take effect exactly where they would frame by
  // frame. Muting the tone or the noise switches between the generator's fused and separate
  // loops for the same voices.
  const Change changes[] = {
      {3001, "the second tone plays", [](Model &m) { setMute(m, 1, 0); }},
      {5003, "noise muted", [](Model &m) { setMute(m, 2, 1); }},
      {7007, "noise back", [](Model &m) { setMute(m, 2, 0); }},
      {9000, "first tone muted", [](Model &m) { setMute(m, 0, 1); }},
      {12345, "seek forward", [](Model &m) { seek(m, 9000); }},
      {15001, "manual beat", [](Model &m) { setMute(m, 0, 0), setManual(m, true); }},
      {18002, "seek back", [](Model &m) { seek(m, 40); }},
      {20000, "paused", [](Model &m) { setPaused(m, true); }},
      {20509, "playing", [](Model &m) { setPaused(m, false); }},
      {23000, "scheduled beat", [](Model &m) { setManual(m, false); }},
      {26013, "gains and swap",
       [](Model &m) {
         BB_VolumeOverall_left = m.gainL = 0.5;
         BB_StereoSwap = m.swap = true;
       }},
      {31000, "seek past the end", [](Model &m) { seek(m, 30000); }},
  };
  std::vector<int32_t> audio(777);
  // The lower half stays at or below 11 * 776 = 8536 and so doesn't carry into the left sample,
  // while the upper half wraps around and takes both signs.
  for (int i = 0; i < 777; ++i) audio[i] = static_cast<int32_t>(0x01230000u * i + 11u * i);
  BB_Loops = 0;
  BB_Reset();
  // At first the noise follows the first tone across a muted one.
  loadVoices({{BB_VOICETYPE_BINAURALBEAT, {{0.2, 180, 6, 0.7, 0.2}, {0.13, 90, 2, 0.1, 0.8}}},
              {BB_VOICETYPE_BINAURALBEAT, {{0.33, 250, 4, 0.3, 0.3}}, 1},
              {BB_VOICETYPE_PINKNOISE, {{0.1, 0, 0, 0.4, 0.6}, {0.23, 0, 0, 0.9, 0.05}}},
              {BB_VOICETYPE_PCM, {{0.33, 0, 0, 0.5, 1.0}}}});
  BB_Voice[3].pcm_data = audio.data();
  BB_Voice[3].pcm_count = static_cast<uint32_t>(audio.size());
  // The model assumes an update in its first frame and position 0; these two calls bring the
  // engine there.
  alignToUpdate();
  BB_Reset();
  Model model;

  const int frames = 40000;
  int done = 0;
  size_t next = 0;
  const char *since = "the start";
  while (done < frames) {
    SCOPED_TRACE(since);
    // Render up to the next change, compare that stretch, then apply the change to both sides.
    // After the last change the stretch runs to the end.
    const int until = next < std::size(changes) ? changes[next].frame : frames;
    const std::vector<int16_t> out = render(until - done, 1000);
    for (int f = 0; f < until - done; ++f) {
      int16_t expected[2];
      model.frame(expected);
      ASSERT_EQ(out[2 * f], expected[0]) << "left of frame " << done + f;
      ASSERT_EQ(out[2 * f + 1], expected[1]) << "right of frame " << done + f;
    }
    done = until;
    if (next < std::size(changes)) {
      since = changes[next].what;
      changes[next++].apply(model);
    }
  }
  EXPECT_EQ(BB_CurrentSampleCount.load(), model.pos);
  EXPECT_EQ(BB_CurrentSampleCountLooped.load(), model.looped);
  EXPECT_EQ(BB_LoopCount.load(), model.loopCount);
  EXPECT_EQ(BB_InfoFlag.load(), model.info);
  EXPECT_EQ(BB_mcgn.load(), model.mcgn);
  EXPECT_EQ(BB_srgn.load(), model.srgn);
}

}  // namespace
