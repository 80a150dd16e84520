// Throughput of the generator for one binaural voice plus one noise voice, for four binaural
// voices and for one voice of each type, on the scalar sin and on each vector sine the
// processor has, beside a bare loop that
// does only the arithmetic every frame needs with the scalar sin: two sines per tone, two
// random numbers and the noise filter, the sums, the master gains and the two saturating
// 16-bit conversions.
#include "engine/BinauralBeat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlockFrames = 4096;  // the sound card's buffer

// On a shared machine the best repetition is the one least disturbed by others.
double best(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

// `tones` binaural voices, with two entries so they glide, and optionally a noise voice after
// them; long enough that a benchmark run rarely wraps.
void loadSchedule(double seconds, int loops, int tones = 1, bool noise = true) {
  const int count = tones + (noise ? 1 : 0);
  BB_InitVoices(count);
  for (int t = 0; t < tones; ++t) {
    BB_SetupVoice(t, BB_VOICETYPE_BINAURALBEAT, 0, 2);
    BB_EntryRecord *tone = BB_Voice[t].entry;
    tone[0] = BB_EntryRecord{};
    tone[0].duration = seconds / 2;
    tone[0].basefreq = 200 + 37 * t;
    tone[0].beatfreq_half = 5;
    tone[0].volume_left = tone[0].volume_right = 0.6 / tones;
    tone[1] = tone[0];
    tone[1].basefreq = 150 + 23 * t;
    tone[1].beatfreq_half = 2;
  }
  if (noise) {
    BB_SetupVoice(tones, BB_VOICETYPE_PINKNOISE, 0, 1);
    BB_EntryRecord &n = BB_Voice[tones].entry[0];
    n.duration = seconds;
    n.volume_left = n.volume_right = 0.3;
  }
  for (int v = 0; v < count; ++v) BB_CalibrateVoice(v);
  BB_FixVoiceDurations();
  BB_Loops = loops;
  BB_Reset();
  BB_PauseFlag.store(0, std::memory_order_release);
}

// The conversion of one frame as the generator does it: both sums truncated to 16 bits,
// times the master gains, truncated again, saturating.
#if defined(__SSE2__)
inline void convertFrame(int16_t *out, double left, double right, __m128d gains) {
  const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
  __m128d x = _mm_min_pd(_mm_max_pd(_mm_set_pd(right, left), lo), hi);
  x = _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(x)), gains);
  x = _mm_min_pd(_mm_max_pd(x, lo), hi);
  const __m128i samples = _mm_cvttpd_epi32(x);
  const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(samples, samples));
  std::memcpy(out, &pair, sizeof pair);
}
#else
inline int16_t saturate(double x) {
  x = x > -32768.0 ? x : -32768.0;
  x = x < 32767.0 ? x : 32767.0;
  return static_cast<int16_t>(static_cast<int>(x));
}
#endif

// The bare loop for `kTones` tones and, with kNoise, a noise voice: the scalar floor.
template <int kTones, bool kNoise>
void BM_BareLoop(benchmark::State &state) {
  std::vector<int16_t> out(2 * kBlockFrames);
  double phaseL[kTones] = {}, phaseR[kTones] = {}, incL[kTones], incR[kTones];
  for (int t = 0; t < kTones; ++t) {
    incL[t] = (205 + 37 * t) * BB_SAMPLE_FACTOR;
    incR[t] = (195 + 37 * t) * BB_SAMPLE_FACTOR;
  }
  // Read through volatile so the compiler cannot fold the products away.
  volatile double settings[6] = {0.6, 0.6, 0.3, 0.3, 1.0, 1.0};
  const double volL = settings[0], volR = settings[1], nvolL = settings[2], nvolR = settings[3];
  const double gainL = settings[4], gainR = settings[5];
#if defined(__SSE2__)
  const __m128d gains = _mm_set_pd(gainR, gainL);
#endif
  int32_t noiseL = 1, noiseR = 1;
  uint32_t mcgn = 3677, srgn = 127;
  for (auto _ : state) {
    for (int f = 0; f < kBlockFrames; ++f) {
      double left = 0, right = 0;
      for (int t = 0; t < kTones; ++t) {
        phaseL[t] += incL[t];
        if (phaseL[t] >= BB_TWO_PI) phaseL[t] -= BB_TWO_PI;
        phaseR[t] += incR[t];
        if (phaseR[t] >= BB_TWO_PI) phaseR[t] -= BB_TWO_PI;
        left += std::sin(phaseL[t]) * BB_SIN_SCALER * volL;
        right += std::sin(phaseR[t]) * BB_SIN_SCALER * volR;
      }
      if (kNoise) {
        srgn ^= srgn >> 15;
        srgn ^= srgn << 17;
        mcgn *= 69069u;
        noiseL = (31 * noiseL + (static_cast<int32_t>(srgn ^ mcgn) >> 15)) >> 5;
        srgn ^= srgn >> 15;
        srgn ^= srgn << 17;
        mcgn *= 69069u;
        noiseR = (31 * noiseR + (static_cast<int32_t>(srgn ^ mcgn) >> 15)) >> 5;
        left += noiseL * nvolL;
        right += noiseR * nvolR;
      }
#if defined(__SSE2__)
      convertFrame(&out[2 * f], left, right, gains);
#else
      out[2 * f] = saturate(saturate(left) * gainL);
      out[2 * f + 1] = saturate(saturate(right) * gainR);
#endif
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_BareLoop<1, true>)->Name("BM_BareLoop/ToneAndNoise")->ComputeStatistics("max", best);
BENCHMARK(BM_BareLoop<4, false>)->Name("BM_BareLoop/FourTones")->ComputeStatistics("max", best);

// The sound card's path: blocks of 4096 frames, with the sine of state.range(0) lanes (1 the
// scalar sin); a width the processor lacks is skipped.
template <int kTones, bool kNoise>
void BM_GeneratorBlocks(benchmark::State &state) {
  const int lanes = static_cast<int>(state.range(0));
  const int before = BB_SineLanes();
  if (BB_SelectSineLanes(lanes) != lanes) {
    state.SkipWithError("this processor has no vector sine of that width");
    return;
  }
  loadSchedule(3600, 0, kTones, kNoise);
  std::vector<int16_t> out(2 * kBlockFrames);
  for (auto _ : state) {
    BB_MainLoop(out.data(), 4 * kBlockFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  BB_SelectSineLanes(before);
  state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_GeneratorBlocks<1, true>)
    ->Name("BM_GeneratorBlocks/ToneAndNoise")
    ->ArgName("lanes")
    ->RangeMultiplier(2)
    ->Range(1, 8)  // the scalar sin, then 2, 4 and 8 lanes
    ->ComputeStatistics("max", best);
BENCHMARK(BM_GeneratorBlocks<4, false>)
    ->Name("BM_GeneratorBlocks/FourTones")
    ->ArgName("lanes")
    ->RangeMultiplier(2)
    ->Range(1, 8)  // the scalar sin, then 2, 4 and 8 lanes
    ->ComputeStatistics("max", best);

// One voice of type state.range(0) alone, the same hour-long gliding schedule for every type,
// with the sine of state.range(1) lanes (1 the scalar sin); the noises and the audio file use
// no sine and run once. The audio file is a second of frames in memory.
void BM_VoiceType(benchmark::State &state) {
  const int type = static_cast<int>(state.range(0));
  const int lanes = static_cast<int>(state.range(1));
  const int before = BB_SineLanes();
  if (BB_SelectSineLanes(lanes) != lanes) {
    state.SkipWithError("this processor has no vector sine of that width");
    return;
  }
  std::vector<int32_t> audio(44100);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int32_t>(0x00320007u * i);
  BB_InitVoices(1);
  BB_SetupVoice(0, type, 0, 2);
  BB_EntryRecord *e = BB_Voice[0].entry;
  e[0] = BB_EntryRecord{};
  e[0].duration = 1800;
  e[0].basefreq = 200;
  e[0].beatfreq_half = 5;
  e[0].volume_left = e[0].volume_right = 0.6;
  e[1] = e[0];
  e[1].basefreq = 150;
  e[1].beatfreq_half = 2;
  BB_CalibrateVoice(0);
  BB_FixVoiceDurations();
  if (type == BB_VOICETYPE_PCM) {
    BB_Voice[0].pcm_data = audio.data();
    BB_Voice[0].pcm_count = static_cast<uint32_t>(audio.size());
  }
  BB_Loops = 0;
  BB_Reset();
  BB_PauseFlag.store(0, std::memory_order_release);
  std::vector<int16_t> out(2 * kBlockFrames);
  for (auto _ : state) {
    BB_MainLoop(out.data(), 4 * kBlockFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  BB_InitVoices(0);  // before `audio` goes
  BB_SelectSineLanes(before);
  state.SetItemsProcessed(state.iterations() * kBlockFrames);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockFrames / 44100.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceType)
    ->ArgNames({"type", "lanes"})
    ->ArgsProduct({{BB_VOICETYPE_BINAURALBEAT, BB_VOICETYPE_ISOCHRONIC, BB_VOICETYPE_MONAURAL},
                   {1, 2, 4, 8}})
    ->ArgsProduct({{BB_VOICETYPE_PINKNOISE, BB_VOICETYPE_PCM, BB_VOICETYPE_WHITENOISE,
                    BB_VOICETYPE_BROWNNOISE},
                   {1}})
    ->ComputeStatistics("max", best);

// The console's -o path: the whole WAV stream of a 60-second schedule into /dev/null.
void BM_StreamWriter(benchmark::State &state) {
  FILE *sink = std::fopen("/dev/null", "wb");
  if (!sink) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  loadSchedule(60, 1);
  uint64_t frames = 0;
  for (auto _ : state) {
    BB_WriteWAVToStream(sink);
    frames += BB_FileByteCount.load() / 4;
  }
  std::fclose(sink);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
}
BENCHMARK(BM_StreamWriter)->Unit(benchmark::kMillisecond)->ComputeStatistics("max", best);

// The sine the generator chose at start-up, in the report's context.
const bool kContext = [] {
  benchmark::AddCustomContext("sine_lanes_at_start_up", std::to_string(BB_SineLanes()));
  return true;
}();

}  // namespace
