// The isochronic and monaural tones and the white and brown noises, by what is heard: pulse
// rate and shape, carrier and tone frequencies by a DFT, the steepest step at a pulse edge,
// noise spectra and levels; and, as for the older voices, the same sound on every run, in any
// blocks and with the vector sine as with the scalar sin.
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>
#include <string>

namespace {

using VoiceTypesTest = EngineTest;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<double> channel(const std::vector<int16_t> &out, int which, size_t from = 0) {
  std::vector<double> x;
  for (size_t i = 2 * from + which; i < out.size(); i += 2) x.push_back(out[i]);
  return x;
}

// Renders `voices` from the start, the random generator seeded as at start-up (or with `mcgn`).
std::vector<int16_t> renderSchedule(const std::vector<VoiceSetup> &voices, int frames,
                                    int blockFrames = 4096, uint32_t mcgn = 3677) {
  startSchedule(voices, mcgn);
  return render(frames, blockFrames);
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>> &a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * kPi / static_cast<double>(len);
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power per bin of `x`, averaged over Hann-windowed segments of `size` frames (Welch).
std::vector<double> powerSpectrum(const std::vector<double> &x, size_t size) {
  std::vector<double> power(size / 2 + 1, 0.0);
  size_t segments = 0;
  for (size_t start = 0; start + size <= x.size(); start += size, ++segments) {
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < size; ++i) {
      a[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / size));
    }
    fft(a);
    for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(a[k]);
  }
  for (double &p : power) p /= static_cast<double>(segments);
  return power;
}

// The frequency of the strongest bin above 20 Hz, over one segment of 2^16 frames.
double peakFrequency(const std::vector<double> &x) {
  const size_t size = 1 << 16;
  const std::vector<double> power = powerSpectrum(x, size);
  const size_t low = static_cast<size_t>(20 * size / kRate);
  const size_t peak = std::max_element(power.begin() + low, power.end()) - power.begin();
  return peak * kRate / size;
}

// The amplitude of the component at `hz` over a whole number of its cycles.
double amplitudeAt(const std::vector<double> &x, double hz) {
  std::complex<double> sum = 0;
  for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -2 * kPi * hz * n / kRate);
  return 2 * std::abs(sum) / static_cast<double>(x.size());
}

double rms(const std::vector<double> &x) {
  return std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(), 0.0) / x.size());
}

double maxStep(const std::vector<double> &x) {
  double step = 0;
  for (size_t n = 1; n < x.size(); ++n) step = std::max(step, std::fabs(x[n] - x[n - 1]));
  return step;
}

// The envelope of a pulsed tone: the rectified signal averaged over one cycle of the tone.
std::vector<double> envelope(const std::vector<double> &x, double toneHz) {
  const size_t width = static_cast<size_t>(std::lround(kRate / toneHz));
  std::vector<double> env(x.size(), 0.0);
  double sum = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    sum += std::fabs(x[n]);
    if (n >= width) sum -= std::fabs(x[n - width]);
    env[n] = sum / static_cast<double>(width);
  }
  return env;
}

struct Transitions {
  std::vector<size_t> rises, falls;
};

// Where the envelope crosses half its largest value, upwards and downwards.
Transitions transitionsOf(const std::vector<double> &env) {
  const double half = *std::max_element(env.begin(), env.end()) / 2;
  Transitions t;
  for (size_t n = 1; n < env.size(); ++n) {
    if (env[n - 1] < half && env[n] >= half) t.rises.push_back(n);
    if (env[n - 1] >= half && env[n] < half) t.falls.push_back(n);
  }
  return t;
}

struct PulseCase {
  const char *name;
  double basefreq, beat;
  double volume_left, volume_right;
  double manualBeat;   // non-zero: the manual beat control, which overrides the schedule's
  double edgeSeconds;  // how long each fade lasts
};

// The pulse rate is the beat, half of each period sounds, the carrier is the base frequency,
// each ear at its own volume, every pulse reaches full volume and true silence.
TEST_F(VoiceTypesTest, IsochronicTonePulsesAtTheBeat) {
  const PulseCase cases[] = {
      {"10 Hz pulses of 400 Hz, right ear at half", 400, 10, 1.0, 0.5, 0, 0.002},
      {"40 Hz pulses of 400 Hz", 400, 40, 0.8, 0.8, 0, 0.002},
      {"200 Hz pulses of 2 kHz: the edges shrink to a quarter period", 2000, 200, 0.7, 0.7, 0,
       0.00125},
      {"4 Hz pulses of 100 Hz, with 5 ms edges", 100, 4, 1.0, 1.0, 0, 0.005},
      {"manual beat of 10 Hz over a scheduled 40 Hz", 400, 40, 1.0, 1.0, 10, 0.002},
  };
  for (const PulseCase &c : cases) {
    SCOPED_TRACE(c.name);
    loadVoices(
        {{BB_VOICETYPE_ISOCHRONIC, {{10, c.basefreq, c.beat, c.volume_left, c.volume_right}}}});
    if (c.manualBeat != 0) {
      BB_Voice[0].manual_beatfreq_half = c.manualBeat / 2;
      BB_ManualFreqOffsetControl = 1;
    }
    alignToUpdate();
    BB_Reset();
    const std::vector<int16_t> out = render(3 * 44100);
    BB_ManualFreqOffsetControl = 0;
    const double beat = c.manualBeat != 0 ? c.manualBeat : c.beat;
    const double period = kRate / beat;
    const std::vector<double> left = channel(out, 0), right = channel(out, 1);

    const Transitions t = transitionsOf(envelope(left, c.basefreq));
    ASSERT_GE(t.rises.size(), 5u);
    const double measured =
        static_cast<double>(t.rises.back() - t.rises.front()) / (t.rises.size() - 1);
    EXPECT_NEAR(measured, period, 1.0);
    double on = 0;
    int pulses = 0;
    for (size_t r = 0; r + 1 < t.rises.size(); ++r) {
      EXPECT_NEAR(static_cast<double>(t.rises[r + 1] - t.rises[r]), period, 3.0) << "pulse " << r;
      const auto fall = std::upper_bound(t.falls.begin(), t.falls.end(), t.rises[r]);
      ASSERT_NE(fall, t.falls.end());
      on += static_cast<double>(*fall - t.rises[r]);
      ++pulses;
    }
    EXPECT_NEAR(on / pulses / period, 0.5, 0.02) << "half of each period sounds";

    EXPECT_NEAR(peakFrequency(left), c.basefreq, 1.0);
    const double full = BB_SIN_SCALER * c.volume_left;
    // Each pulse reaches full volume, and in each period the tone is silent for half a period
    // less one fade.
    for (size_t r = 1; r + 1 < t.rises.size(); ++r) {
      double peak = 0;
      for (size_t n = t.rises[r]; n < t.rises[r + 1]; ++n)
        peak = std::max(peak, std::fabs(left[n]));
      EXPECT_GE(peak, 0.98 * full) << "pulse " << r;
      EXPECT_LE(peak, full);
    }
    size_t silent = 0;
    for (size_t n = 0; n < left.size(); ++n) silent += left[n] == 0 && right[n] == 0;
    EXPECT_NEAR(static_cast<double>(silent) / left.size(), 0.5 - c.edgeSeconds * beat, 0.02);
    // Both ears hear the same pulses, each at its own volume.
    const double ratio = c.volume_right / c.volume_left;
    for (size_t n = 0; n < left.size(); ++n) {
      ASSERT_NEAR(right[n], left[n] * ratio, 1.0 + ratio) << "frame " << n;
    }
  }
}

struct EdgeCase {
  const char *name;
  std::vector<EntrySetup> entries;
};

// No sample-to-sample step larger than the steepest of a full-scale tone at the carrier:
// 2 pi f / 44100 times the amplitude, with one unit for the truncation to 16 bits: in every
// fade, from the voice's start, into and out of a steady stretch at beat 0, and across glides.
// Low tones get longer fades, or their pulses would be steeper than the tone.
TEST_F(VoiceTypesTest, PulseEdgesAreNoSteeperThanTheToneItself) {
  const EdgeCase cases[] = {
      {"400 Hz at 10 Hz", {{3, 400, 10, 1, 1}}},
      {"400 Hz at 40 Hz", {{3, 400, 40, 1, 1}}},
      {"2 kHz at 200 Hz", {{3, 2000, 200, 1, 1}}},
      {"100 Hz at 10 Hz", {{3, 100, 10, 1, 1}}},
      {"60 Hz at 20 Hz, half volume", {{3, 60, 20, 0.5, 0.5}}},
      {"gliding down to beat 0, steady, then up again",
       {{1, 400, 10, 1, 1}, {1, 400, 0, 1, 1}, {1, 400, 0, 1, 1}}},
      {"gliding beat 4 to 40 Hz", {{1.5, 400, 4, 1, 1}, {1.5, 400, 40, 1, 1}}},
  };
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> out =
        renderSchedule({{BB_VOICETYPE_ISOCHRONIC, c.entries}}, 3 * 44100);
    const EntrySetup &e = c.entries[0];
    const double limit = 2 * kPi * e.basefreq / kRate * BB_SIN_SCALER * e.volume_left + 1.0;
    std::vector<double> left = channel(out, 0);
    left.insert(left.begin(), 0.0);  // the silence before the voice starts
    EXPECT_LE(maxStep(left), limit);
    EXPECT_LE(maxStep(channel(out, 1)), limit);
  }
}

// A beat of 0 holds the tone steady (the fade it was in completes), and the pulses come back
// when the beat does.
TEST_F(VoiceTypesTest, IsochronicToneAtBeatZeroIsSteady) {
  const std::vector<int16_t> out = renderSchedule(
      {{BB_VOICETYPE_ISOCHRONIC, {{1, 400, 10, 1, 1}, {1, 400, 0, 1, 1}, {1, 400, 0, 1, 1}}}},
      3 * 44100);
  const std::vector<double> left = channel(out, 0);
  const size_t cycle = 441;  // four cycles of the tone
  for (size_t start = 44100 + cycle; start + cycle <= 2 * 44100; start += cycle) {
    double peak = 0;
    for (size_t n = start; n < start + cycle; ++n) peak = std::max(peak, std::fabs(left[n]));
    ASSERT_GE(peak, BB_SIN_SCALER - 2.0) << "frame " << start;
  }
  // Pulsing again on the way back up: silences in the last half second.
  const std::vector<double> tail(left.end() - 22050, left.end());
  EXPECT_GT(std::count(tail.begin(), tail.end(), 0.0), 4000);
}

struct MonauralCase {
  const char *name;
  double basefreq, beat, volume_left, volume_right;
};

TEST_F(VoiceTypesTest, MonauralBeatSumsBothTonesInBothEars) {
  const MonauralCase cases[] = {
      {"300 Hz, beat 20 Hz, equal ears", 300, 20, 0.8, 0.8},
      {"200 Hz, beat 10 Hz, full volume", 200, 10, 1.0, 1.0},
      {"440 Hz, beat 6 Hz, right at a quarter", 440, 6, 1.0, 0.25},
  };
  for (const MonauralCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> out = renderSchedule(
        {{BB_VOICETYPE_MONAURAL, {{2, c.basefreq, c.beat, c.volume_left, c.volume_right}}}}, 44100);
    const std::vector<double> left = channel(out, 0), right = channel(out, 1);
    if (c.volume_left == c.volume_right) {
      EXPECT_EQ(left, right);
    } else {
      const double ratio = c.volume_right / c.volume_left;
      for (size_t n = 0; n < left.size(); ++n) {
        ASSERT_NEAR(right[n], left[n] * ratio, 1.0 + ratio) << "frame " << n;
      }
    }
    // Each tone at half the voice's volume; nothing at the base frequency between them.
    const double each = BB_SIN_SCALER * 0.5 * c.volume_left;
    EXPECT_NEAR(amplitudeAt(left, c.basefreq + c.beat / 2), each, 0.01 * each);
    EXPECT_NEAR(amplitudeAt(left, c.basefreq - c.beat / 2), each, 0.01 * each);
    EXPECT_LT(amplitudeAt(left, c.basefreq), 0.01 * each);
    // The tones meet at full volume once per beat, and never exceed it.
    const double peak = *std::max_element(left.begin(), left.end());
    EXPECT_LE(peak, 2 * each);
    EXPECT_GE(peak, 0.99 * 2 * each);
  }
}

// Octave bands centred at 125 Hz to 8 kHz: mean power per bin in decibels.
std::vector<double> octaveBandLevels(const std::vector<double> &x) {
  const size_t size = 4096;
  const std::vector<double> power = powerSpectrum(x, size);
  std::vector<double> levels;
  for (double centre = 125; centre <= 8000; centre *= 2) {
    const size_t low = static_cast<size_t>(std::ceil(centre / std::sqrt(2.0) * size / kRate));
    const size_t high = static_cast<size_t>(centre * std::sqrt(2.0) * size / kRate);
    double sum = 0;
    for (size_t k = low; k <= high; ++k) sum += power[k];
    levels.push_back(10 * std::log10(sum / (high - low + 1)));
  }
  return levels;
}

// Least-squares slope of the band levels, in decibels per octave.
double slopePerOctave(const std::vector<double> &levels) {
  const double n = static_cast<double>(levels.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    sx += i;
    sy += levels[i];
    sxx += static_cast<double>(i * i);
    sxy += i * levels[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
  const double mb = std::accumulate(b.begin(), b.end(), 0.0) / b.size();
  double ab = 0, aa = 0, bb = 0;
  for (size_t n = 0; n < a.size(); ++n) {
    ab += (a[n] - ma) * (b[n] - mb);
    aa += (a[n] - ma) * (a[n] - ma);
    bb += (b[n] - mb) * (b[n] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

std::vector<double> differences(const std::vector<double> &x) {
  std::vector<double> d;
  for (size_t n = 1; n < x.size(); ++n) d.push_back(x[n] - x[n - 1]);
  return d;
}

struct NoiseCase {
  const char *name;
  int type;
  double slopeLow, slopeHigh;  // dB per octave over the bands
  double spread;               // largest minus smallest band level at most, dB
};

TEST_F(VoiceTypesTest, NoiseSpectraLevelsAndChannels) {
  const NoiseCase cases[] = {
      {"white: flat", BB_VOICETYPE_WHITENOISE, -0.5, 0.5, 3.0},
      {"brown: falls 6 dB per octave", BB_VOICETYPE_BROWNNOISE, -7.0, -5.0, 100.0},
  };
  const int frames = 64 * 4096;
  // The reference level: the pink noise at volume 1, its first second let settle.
  const double pink =
      rms(channel(renderSchedule({{BB_VOICETYPE_PINKNOISE, {{10, 0, 0, 1, 1}}}}, frames), 0));
  for (const NoiseCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> out = renderSchedule({{c.type, {{10, 0, 0, 1, 1}}}}, frames);
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch ? "right" : "left");
      const std::vector<double> x = channel(out, ch);
      const std::vector<double> levels = octaveBandLevels(x);
      const double slope = slopePerOctave(levels);
      EXPECT_GE(slope, c.slopeLow);
      EXPECT_LE(slope, c.slopeHigh);
      EXPECT_LE(*std::max_element(levels.begin(), levels.end()) -
                    *std::min_element(levels.begin(), levels.end()),
                c.spread);
      // About as loud as the pink noise at the same volume, far from clipping.
      EXPECT_NEAR(20 * std::log10(rms(x) / pink), 0.0, 1.0);
      for (double s : x) ASSERT_LT(std::fabs(s), 32767.0);
    }
    // The ears hear independent noises. Compared by their differences from frame to frame,
    // which are nearly white for either noise: the brown noise's slow swings would leave the
    // correlation of a few seconds too uncertain to show anything.
    const std::vector<double> left = channel(out, 0), right = channel(out, 1);
    EXPECT_NE(left, right);
    EXPECT_LT(std::fabs(correlation(differences(left), differences(right))), 0.02);
  }
}

// The brown noise's leak keeps it from wandering off: the level over every second stays within a
// few decibels of the whole, and there is no standing offset.
TEST_F(VoiceTypesTest, BrownNoiseDoesNotDrift) {
  const std::vector<int16_t> out =
      renderSchedule({{BB_VOICETYPE_BROWNNOISE, {{60, 0, 0, 1, 1}}}}, 60 * 44100);
  const std::vector<double> left = channel(out, 0);
  const double whole = rms(left);
  double mean = 0;
  for (size_t start = 0; start + 44100 <= left.size(); start += 44100) {
    const std::vector<double> second(left.begin() + start, left.begin() + start + 44100);
    EXPECT_NEAR(20 * std::log10(rms(second) / whole), 0.0, 4.0) << "second " << start / 44100;
    mean += std::accumulate(second.begin(), second.end(), 0.0);
  }
  EXPECT_LT(std::fabs(mean / left.size()), 0.05 * whole) << "a standing offset";
}

// Every member of a group renders the same: the noises come from the engine's own random
// generator, two numbers per noise voice and frame, in voice order within each frame,
// whatever the blocks the consumer asks for.
TEST_F(VoiceTypesTest, NoisesAreTheSameOnEveryRunAndInAnyBlocks) {
  const std::vector<VoiceSetup> schedule = {
      {BB_VOICETYPE_WHITENOISE, {{0.2, 0, 0, 0.3, 0.5}, {0.3, 0, 0, 0.6, 0.1}}},
      {BB_VOICETYPE_BINAURALBEAT, {{0.5, 200, 8, 0.3, 0.3}}},
      {BB_VOICETYPE_BROWNNOISE, {{0.5, 0, 0, 0.5, 0.5}}},
      {BB_VOICETYPE_PINKNOISE, {{0.5, 0, 0, 0.4, 0.2}}},
      {BB_VOICETYPE_ISOCHRONIC, {{0.5, 300, 10, 0.3, 0.3}}},
      {BB_VOICETYPE_BROWNNOISE, {{0.25, 0, 0, 0.2, 0.4}, {0.25, 0, 0, 0.5, 0.1}}},
  };
  BB_Loops = 2;
  const std::vector<int16_t> reference = renderSchedule(schedule, 30001, 1);
  for (int block : {5, 16, 4096}) {
    EXPECT_EQ(renderSchedule(schedule, 30001, block), reference) << "blocks of " << block;
  }
  EXPECT_NE(renderSchedule(schedule, 30001, 4096, 12345), reference) << "another seed";

  // Four noise voices, two numbers each per frame, from the engine's generator.
  renderSchedule(schedule, 1000);
  const uint32_t mcgn = BB_mcgn.load(), srgn = BB_srgn.load();
  BB_mcgn = 3677;
  BB_srgn = 127;
  for (int i = 0; i < 4 * 2 * 1000; ++i) BB_Rand();
  EXPECT_EQ(mcgn, BB_mcgn.load());
  EXPECT_EQ(srgn, BB_srgn.load());
}

TEST_F(VoiceTypesTest, UnknownTypesStaySilentAndDrawNothing) {
  const VoiceSetup noise{BB_VOICETYPE_PINKNOISE, {{1, 0, 0, 0.5, 0.5}}};
  const VoiceSetup tone{BB_VOICETYPE_BINAURALBEAT, {{1, 300, 10, 0.5, 0.5}}};
  const std::vector<int16_t> known = renderSchedule({tone, noise}, 20000);
  for (int type : {BB_VOICETYPE_COUNT, -1, 99}) {
    SCOPED_TRACE(type);
    const VoiceSetup unknown{type, {{1, 300, 10, 1, 1}}};
    EXPECT_EQ(renderSchedule({unknown, tone, unknown, noise}, 20000), known);
  }
}

// ---- The vector sine against the scalar sin -----------------------------------------------

struct LanesSchedule {
  std::string name;
  std::vector<VoiceSetup> voices;
  double manualBeat = 0;  // non-zero: the manual beat control for every voice
};

struct Rendered {
  std::vector<int16_t> frames;
  std::vector<double> state;  // phases and pulse states, compared bit for bit
  std::vector<int32_t> noise;
  uint32_t mcgn, srgn;
};

Rendered renderLanes(const LanesSchedule &s, int lanes, int blockFrames) {
  static std::vector<int32_t> audio = [] {
    std::vector<int32_t> a(997);
    for (int i = 0; i < 997; ++i) a[i] = static_cast<int32_t>(0x01230000u * i + 11u * i);
    return a;
  }();
  EXPECT_EQ(BB_SelectSineLanes(lanes), lanes);
  BB_Loops = 0;
  startSchedule(s.voices, 3677, audio);
  // The generator reads the manual beat at its next update, the run's first frame.
  for (int v = 0; v < BB_VoiceCount; ++v) BB_Voice[v].manual_beatfreq_half = s.manualBeat / 2;
  BB_ManualFreqOffsetControl = s.manualBeat != 0;
  Rendered r;
  r.frames = render(4 * 44100, blockFrames);
  BB_ManualFreqOffsetControl = 0;
  for (int v = 0; v < BB_VoiceCount; ++v) {
    const BB_VoiceRecord &voice = BB_Voice[v];
    r.state.insert(r.state.end(), {voice.phase_left, voice.phase_right, voice.envelope_phase,
                                   voice.envelope_ramp});
    r.noise.insert(r.noise.end(), {voice.noise_left, voice.noise_right});
  }
  r.mcgn = BB_mcgn.load();
  r.srgn = BB_srgn.load();
  return r;
}

// Full volumes put the tones' peaks on integers, where a vector sine a unit in the last place
// off would change a frame unless the generator mixes it again with the scalar sin. A tone of
// 441 Hz peaks on every 100th frame; the monaural pair of 441 Hz and 44100/116 Hz peaks
// together on every 2900th, its sum then 16383 at volume 1.
TEST_F(VoiceTypesTest, EveryTypeSoundsWithTheVectorSineAsWithTheScalarSin) {
  std::vector<int> widths;
  const int before = BB_SineLanes();
  for (int lanes : {2, 4, 8}) {
    if (BB_SelectSineLanes(lanes) == lanes) widths.push_back(lanes);
  }
  BB_SelectSineLanes(before);
  if (widths.empty()) GTEST_SKIP() << "this build or processor has no vector sine";
  struct Restore {
    int lanes;
    ~Restore() { BB_SelectSineLanes(lanes); }
  } restore{before};

  const VoiceSetup iso{BB_VOICETYPE_ISOCHRONIC, {{4, 441, 10, 1, 1}}};
  const VoiceSetup isoGlide{BB_VOICETYPE_ISOCHRONIC,
                            {{0.7, 100, 4, 1, 0.5}, {0.9, 300, 40, 0.5, 1}, {0.4, 250, 0, 1, 1}}};
  const VoiceSetup isoFast{BB_VOICETYPE_ISOCHRONIC, {{4, 2000, 200, 1, 1}}};
  const double high = 441, low = 44100.0 / 116;
  const VoiceSetup mono{BB_VOICETYPE_MONAURAL, {{4, (high + low) / 2, high - low, 1, 1}}};
  const VoiceSetup monoGlide{BB_VOICETYPE_MONAURAL, {{0.6, 150, 8, 0.5, 0.25}, {0.8, 90, 3, 1, 1}}};
  const VoiceSetup white{BB_VOICETYPE_WHITENOISE, {{4, 0, 0, 1, 1}}};
  const VoiceSetup brown{BB_VOICETYPE_BROWNNOISE, {{4, 0, 0, 1, 0.5}}};
  const VoiceSetup tone{BB_VOICETYPE_BINAURALBEAT, {{0.5, 180, 6, 1, 0.5}, {0.3, 90, 2, 0.5, 1}}};
  const VoiceSetup pink{BB_VOICETYPE_PINKNOISE, {{0.3, 0, 0, 0.4, 0.6}}};
  const VoiceSetup file{BB_VOICETYPE_PCM, {{0.33, 0, 0, 0.5, 1.0}}};
  const VoiceSetup unknown{BB_VOICETYPE_COUNT, {{1, 300, 9, 1, 1}}};
  const VoiceSetup muted{BB_VOICETYPE_ISOCHRONIC, {{1, 300, 9, 1, 1}}, 1};
  const LanesSchedule schedules[] = {
      {"isochronic", {iso}},
      {"isochronic gliding into beat 0", {isoGlide}},
      {"isochronic with shrunk edges", {isoFast}},
      {"isochronic under the manual beat", {iso}, 7},
      {"monaural", {mono}},
      {"monaural gliding", {monoGlide}},
      {"white noise", {white}},
      {"brown noise", {brown}},
      {"every type, clipping", {tone, iso, mono, pink, white, file, brown, unknown, muted, iso}},
      {"new noises around tones", {brown, tone, white, mono, isoGlide}},
  };
  for (const LanesSchedule &s : schedules) {
    SCOPED_TRACE(s.name);
    const Rendered scalar = renderLanes(s, 1, 4096);
    for (int lanes : widths) {
      SCOPED_TRACE(std::to_string(lanes) + " lanes");
      const Rendered vec = renderLanes(s, lanes, 4093);
      ASSERT_EQ(vec.frames.size(), scalar.frames.size());
      size_t differing = 0;
      for (size_t i = 0; i < scalar.frames.size(); ++i)
        differing += vec.frames[i] != scalar.frames[i];
      EXPECT_EQ(differing, 0u) << "samples that differ from the scalar sin's";
      EXPECT_EQ(
          std::memcmp(vec.state.data(), scalar.state.data(), sizeof(double) * scalar.state.size()),
          0)
          << "the phases or pulses walk differently";
      EXPECT_EQ(vec.noise, scalar.noise);
      EXPECT_EQ(vec.mcgn, scalar.mcgn);
      EXPECT_EQ(vec.srgn, scalar.srgn);
    }
  }
}

}  // namespace
