// BinauralBeat: the engine's voices and entries, the sample generator, the random generator and
// the WAV stream writer.
#include "engine/BinauralBeat.h"

#include "base/LogLine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if SONAXIS_VECTOR_SINE
#include <immintrin.h>

// glibc's vector sines (libmvec), under their vector-function ABI names: 2 lanes with SSE2,
// 4 with AVX2, 8 with AVX-512. A few units in the last place from the scalar sin; a frame
// changes only where a product of the sine lies within about 1e-12 of an integer.
extern "C" __m128d _ZGVbN2v_sin(__m128d x);
extern "C" __attribute__((target("avx2"))) __m256d _ZGVdN4v_sin(__m256d x);
extern "C" __attribute__((target("avx512f"))) __m512d _ZGVeN8v_sin(__m512d x);
#endif

// ---- Globals ------------------------------------------------------------------------------

BB_VoiceRecord *BB_Voice = nullptr;
int BB_VoiceCount = 0;
std::atomic<double> BB_TotalDuration{0.0};
std::atomic<uint32_t> BB_CurrentSampleCount{0};
std::atomic<uint32_t> BB_CurrentSampleCountLooped{0};
std::atomic<int> BB_InfoFlag{0};
std::atomic<int> BB_Loops{1};
std::atomic<int> BB_LoopCount{1};
std::atomic<double> BB_VolumeOverall_left{1.0};
std::atomic<double> BB_VolumeOverall_right{1.0};
std::atomic<int> BB_StereoSwap{0};
std::atomic<int> BB_PauseFlag{1};
std::atomic<int> BB_InCriticalLoopFlag{0};
std::atomic<int> BB_ManualFreqOffsetControl{0};
std::atomic<int> BB_WriteStopFlag{0};
std::atomic<uint32_t> BB_FileByteCount{0};
int BB_DebugFlag = 0;
void (*BB_UserSleep)(unsigned long microseconds) = nullptr;
void (*BB_UserFunc)(int voice) = nullptr;
std::atomic<uint32_t> BB_mcgn{3677};
std::atomic<uint32_t> BB_srgn{127};
std::mutex BB_VoiceMutex;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void debugLine(int line, const char *message) {
  main_LogLine(BB_DebugFlag, __FILE__, line, message);
}

void debugLine(int line, const char *message, int value) {
  main_LogLine(BB_DebugFlag, __FILE__, line, message, value);
}

void debugLine(int line, const char *message, unsigned value) {
  main_LogLine(BB_DebugFlag, __FILE__, line, message, value);
}

void errorLine(int line, const char *message, int value) {
  main_LogError(__FILE__, line, message, value);
}

// Zero-filled arrays that report exhaustion as null rather than by an exception.
template <typename T>
std::unique_ptr<T[]> allocateZeroed(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

using Entries = std::unique_ptr<BB_EntryRecord[]>;

// What BB_Voice and every voice's `entry` point into. Changed only under BB_VoiceMutex, or by
// the loader while the generator is paused.
std::unique_ptr<BB_VoiceRecord[]> voiceStore;
std::unique_ptr<Entries[]> entryStore;
// The generator's per-voice scratch, sized with the voices so that it allocates nothing.
std::unique_ptr<unsigned char[]> voiceActive;  // the voice renders in this run
std::unique_ptr<uint32_t[]> noiseDraws;        // 2 x 16 random numbers per voice
// Per voice, a run's left and right phases and its left and right contributions to the mix,
// 16 frames each: with a vector sine the generator can mix a frame again with the scalar sin.
constexpr int kScratchPerVoice = 4 * BB_UPDATEPERIOD_SAMPLES;
std::unique_ptr<double[]> voiceScratch;

bool voiceExists(int voice) { return BB_Voice && voice >= 0 && voice < BB_VoiceCount; }

void freeVoices() {
  BB_Voice = nullptr;
  BB_VoiceCount = 0;
  entryStore.reset();
  voiceStore.reset();
  voiceActive.reset();
  noiseDraws.reset();
  voiceScratch.reset();
}

void rewindCursors() {
  for (int i = 0; i < BB_VoiceCount; ++i) BB_Voice[i].cur_entry = 0;
}

// Seconds to a frame position, truncated toward zero. Out-of-range values (negative, NaN, more
// than 2^32 frames, about 27 hours) saturate instead of being undefined.
uint32_t framesAt(double seconds) {
  const double frames = seconds * 44100.0;
  if (!(frames > 0.0)) return 0;
  if (frames >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(frames);
}

}  // namespace

// ---- Voices -------------------------------------------------------------------------------

int BB_InitVoices(int count) {
  std::unique_lock<std::mutex> lock(BB_VoiceMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The generator is inside a block; it lets go within one block.
    debugLine(__LINE__, "Waiting to exit datalock until Cleanup:", 1);
    lock.lock();
  }
  // Paused even when no voices existed: the new voices are filled in outside the lock.
  BB_PauseFlag.store(1, kRelaxed);
  freeVoices();
  if (count < 0) return 0;
  if (count == 0) return 1;
  const size_t n = static_cast<size_t>(count);
  auto voices = allocateZeroed<BB_VoiceRecord>(n);
  auto entries = allocateZeroed<Entries>(n);
  auto active = allocateZeroed<unsigned char>(n);
  auto draws = allocateZeroed<uint32_t>(n * 2 * BB_UPDATEPERIOD_SAMPLES);
  auto scratch = allocateZeroed<double>(n * kScratchPerVoice);
  if (!voices || !entries || !active || !draws || !scratch) {
    errorLine(__LINE__, "Out of memory for voices:", count);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    voices[i].noise_left = 1;
    voices[i].noise_right = 1;
  }
  voiceStore = std::move(voices);
  entryStore = std::move(entries);
  voiceActive = std::move(active);
  noiseDraws = std::move(draws);
  voiceScratch = std::move(scratch);
  BB_Voice = voiceStore.get();
  BB_VoiceCount = count;
  return 1;
}

int BB_SetupVoice(int voice, int type, int mute, int entryCount) {
  if (!voiceExists(voice)) return 0;
  BB_VoiceRecord &v = BB_Voice[voice];
  v.type = type;
  v.mute.store(mute, kRelaxed);
  v.entry_count = 0;
  v.entry = nullptr;
  entryStore[voice].reset();
  v.cur_entry = 0;
  if (entryCount < 0) return 0;
  if (entryCount > 0) {
    entryStore[voice] = allocateZeroed<BB_EntryRecord>(static_cast<size_t>(entryCount));
    if (!entryStore[voice]) {
      errorLine(__LINE__, "Out of memory for entries:", entryCount);
      return 0;
    }
  }
  v.entry = entryStore[voice].get();
  v.total_duration = 0;
  v.entry_count = entryCount;
  v.envelope_phase = v.envelope_phase_inc = 0.0;
  v.envelope_ramp = v.envelope_ramp_inc = 0.0;
  return 1;
}

int BB_CalibrateVoice(int voice) {
  if (!voiceExists(voice)) return 0;
  BB_VoiceRecord &v = BB_Voice[voice];
  const int n = v.entry_count;
  v.total_duration = 0;
  for (int i = 0; i < n; ++i) {
    v.total_duration += v.entry[i].duration;
    v.entry[i].end_sample = framesAt(v.total_duration);
  }
  for (int i = 0; i < n; ++i) {
    BB_EntryRecord &e = v.entry[i];
    const BB_EntryRecord &next = v.entry[i + 1 < n ? i + 1 : 0];  // the last glides to the first
    e.start_sample = i > 0 ? v.entry[i - 1].end_sample : 0;
    e.volume_left_end = next.volume_left;
    e.volume_left_spread = next.volume_left - e.volume_left;
    e.volume_right_end = next.volume_right;
    e.volume_right_spread = next.volume_right - e.volume_right;
    e.basefreq_end = next.basefreq;
    e.basefreq_spread = next.basefreq - e.basefreq;
    e.beatfreq_half_end = next.beatfreq_half;
    e.beatfreq_half_spread = next.beatfreq_half - e.beatfreq_half;
  }
  if (v.total_duration > BB_TotalDuration.load(kRelaxed)) BB_TotalDuration.store(v.total_duration);
  return 1;
}

int BB_DetermineTotalDuration() {
  double longest = 0;
  for (int i = 0; i < BB_VoiceCount; ++i) {
    if (BB_Voice[i].total_duration > longest) longest = BB_Voice[i].total_duration;
  }
  BB_TotalDuration.store(longest);
  return longest < 2147483647.0 ? static_cast<int>(longest) : 2147483647;
}

int BB_FixVoiceDurations() {
  BB_TotalDuration.store(0.0);
  BB_DetermineTotalDuration();
  const double total = BB_TotalDuration.load();
  int changed = 0;
  for (int i = 0; i < BB_VoiceCount; ++i) {
    BB_VoiceRecord &v = BB_Voice[i];
    if (v.total_duration < total && v.entry_count > 0) {
      v.entry[v.entry_count - 1].duration += total - v.total_duration;
      BB_CalibrateVoice(i);
      ++changed;
    }
  }
  return changed;
}

void BB_Reset() {
  BB_InfoFlag.fetch_and(~BB_COMPLETED);
  BB_LoopCount.store(BB_Loops.load());
  BB_CurrentSampleCount.store(0);
  BB_CurrentSampleCountLooped.store(0);
  BB_ResetAllVoices();
}

void BB_ResetAllVoices() {
  std::lock_guard<std::mutex> lock(BB_VoiceMutex);
  rewindCursors();
}

void BB_NullAllPCMData() {
  for (int i = 0; i < BB_VoiceCount; ++i) {
    BB_Voice[i].pcm_data = nullptr;
    BB_Voice[i].pcm_count = 1;  // keeps the generator's modulo defined
    BB_Voice[i].pcm_pos = 0;
  }
}

void BB_CleanupVoices() {
  std::lock_guard<std::mutex> lock(BB_VoiceMutex);
  freeVoices();
}

// ---- Generator ----------------------------------------------------------------------------

namespace {

constexpr int kRun = BB_UPDATEPERIOD_SAMPLES;  // the longest run of frames with one update

// The sines of `n` phases, `n` a multiple of the lanes. Null is the scalar sin, frame by frame.
using SineRun = void (*)(const double *phases, double *sines, int n);

#if SONAXIS_VECTOR_SINE
// Each helper alone is compiled for its instruction set, so the engine runs on any x86-64;
// they only move numbers, so the mix keeps its arithmetic whatever the helpers' target.
void sinesSse2(const double *phases, double *sines, int n) {
  for (int i = 0; i < n; i += 2) _mm_storeu_pd(sines + i, _ZGVbN2v_sin(_mm_loadu_pd(phases + i)));
}

__attribute__((target("avx2"))) void sinesAvx2(const double *phases, double *sines, int n) {
  for (int i = 0; i < n; i += 4) {
    _mm256_storeu_pd(sines + i, _ZGVdN4v_sin(_mm256_loadu_pd(phases + i)));
  }
}

__attribute__((target("avx512f"))) void sinesAvx512(const double *phases, double *sines, int n) {
  for (int i = 0; i < n; i += 8) {
    _mm512_storeu_pd(sines + i, _ZGVeN8v_sin(_mm512_loadu_pd(phases + i)));
  }
}
#endif

// The widest vector sine this processor runs, in lanes; 1 without one.
int widestSineLanes() {
#if SONAXIS_VECTOR_SINE
  __builtin_cpu_init();  // also valid before other static constructors have run
  if (__builtin_cpu_supports("avx512f")) return 8;
  if (__builtin_cpu_supports("avx2")) return 4;
  return 2;  // every x86-64 processor has SSE2
#else
  return 1;
#endif
}

SineRun sineRunFor(int lanes) {
#if SONAXIS_VECTOR_SINE
  switch (lanes) {
    case 8:
      return sinesAvx512;
    case 4:
      return sinesAvx2;
    case 2:
      return sinesSse2;
    default:
      break;
  }
#endif
  (void)lanes;
  return nullptr;
}

// The sine at start-up: the widest vector sine unless SONAXIS_SCALAR_SINE=1 (any value but
// empty or 0) asks for the scalar sin, to compare the two.
int startUpSineLanes() {
  const char *scalar = std::getenv("SONAXIS_SCALAR_SINE");
  if (scalar && *scalar && std::strcmp(scalar, "0") != 0) return 1;
  return widestSineLanes();
}

// Lanes of the sine the generator uses, read once per block; 0 until chosen. The choice is made
// during static initialisation, or by whatever asks first if that runs earlier (a static
// constructor elsewhere): getenv and cpuid, no allocation, no lock.
std::atomic<int> sineLanes{0};

int currentSineLanes() {
  int lanes = sineLanes.load(kRelaxed);
  if (lanes == 0) {
    int unchosen = 0;
    lanes = startUpSineLanes();
    if (!sineLanes.compare_exchange_strong(unchosen, lanes, kRelaxed)) lanes = unchosen;
  }
  return lanes;
}

[[maybe_unused]] const int sineChosenAtStartUp = currentSineLanes();

// Frames to the next parameter update. Starts at 1 so the first frame after program start is
// an update frame, and is never reset: every consumer continues the same 16-frame rhythm. Only
// the one thread driving the generator touches it; atomic because that thread changes.
std::atomic<int> updateCountdown{1};

uint32_t nextRand(uint32_t &mcgn, uint32_t &srgn) {
  srgn ^= srgn >> 15;
  srgn ^= srgn << 17;
  mcgn *= 69069u;
  return srgn ^ mcgn;
}

// 22050 / beat, the frames between two calls of BB_UserFunc. A beat of 0 or below would make
// the period infinite or negative: the hook then never fires.
uint32_t halfBeatPeriod(double beat) {
  const double period = 22050.0 / beat;
  if (!(period >= 0.0 && period < 4294967295.0)) return UINT32_MAX;
  return static_cast<uint32_t>(period);
}

// What a run of frames reads once, and the info bits its update frame sets.
struct BlockState {
  BB_VoiceRecord *voices;
  int count;
  void (*hook)(int);
  int infoBits;
};

void rewindAfterPass(uint32_t &pos, BlockState &b) {
  BB_CurrentSampleCountLooped.fetch_add(pos, kRelaxed);
  pos = 0;
  // Position 0, already moved on by the update frame's 16.
  BB_CurrentSampleCount.store(BB_UPDATEPERIOD_SAMPLES, kRelaxed);
  for (int i = 0; i < b.count; ++i) b.voices[i].cur_entry = 0;
  b.infoBits |= BB_NEWLOOP;
  if (BB_LoopCount.fetch_sub(1) == 1) {
    b.infoBits |= BB_COMPLETED;
    debugLine(__LINE__, "Schedule complete");
  }
}

constexpr double kPi = BB_TWO_PI / 2;
constexpr double kHalfPi = BB_TWO_PI / 4;

// The isochronic pulse's edges: raised-cosine fades of half a period of the tone, so the
// envelope never steepens the tone beyond a tone's own slope, but never shorter than 2 ms (a
// click) nor longer than 8 ms (a blurred pulse).
constexpr double kEdgeShortest = 0.002;
constexpr double kEdgeLongest = 0.008;

// The pulse's steps per frame for a tone at `base` pulsed at `beat` (Hz, its sign ignored).
// Where an edge would last longer than a quarter of the beat's period (above 125 Hz for 2 ms
// edges) the edges shrink to a quarter period each, so every pulse still reaches full volume
// and silence. A beat of 0 holds the tone steady: a pulse that was fading out fades back in.
void setPulse(BB_VoiceRecord &v, double base, double beat) {
  beat = std::fabs(beat);
  v.envelope_phase_inc = std::fmod(beat / 44100.0, 1.0);  // absurd beats still wrap in a frame
  double edge = 0.5 / std::fabs(base);
  if (!(edge >= kEdgeShortest)) edge = kEdgeShortest;
  if (edge > kEdgeLongest) edge = kEdgeLongest;
  if (beat > 0.0 && edge > 0.25 / beat) edge = 0.25 / beat;
  v.envelope_ramp_inc = 1.0 / (edge * 44100.0);
}

// The update of voice `vi` at position `pos`: moves its entry cursor to the entry holding `pos`
// (ending the pass when it runs off the last entry, which sets `pos` to 0) and, unless muted,
// recomputes its volumes, frequencies and audio-file position.
void updateVoice(int vi, uint32_t &pos, bool muted, bool manual, BlockState &b) {
  BB_VoiceRecord &v = b.voices[vi];
  if (v.entry_count <= 0) return;  // nothing to follow; the voice stays silent
  if (v.cur_entry < 0 || v.cur_entry >= v.entry_count) {
    debugLine(__LINE__, "Resetting Voices: CurEntry:", v.cur_entry);
    debugLine(__LINE__, "Resetting Voices: EntryCount:", v.entry_count);
    debugLine(__LINE__, "Resetting Voices: Voice:", vi);
    for (int i = 0; i < b.count; ++i) b.voices[i].cur_entry = 0;
  }
  while (v.entry[v.cur_entry].start_sample > pos && v.cur_entry > 0) {
    b.infoBits |= BB_NEWENTRY;
    --v.cur_entry;
  }
  while (v.entry[v.cur_entry].end_sample < pos) {
    b.infoBits |= BB_NEWENTRY;
    if (++v.cur_entry >= v.entry_count) {
      rewindAfterPass(pos, b);
      break;
    }
  }
  if (muted) return;

  const BB_EntryRecord &e = v.entry[v.cur_entry];
  double f = 0.0;
  if (e.duration == 0.0) {
    debugLine(__LINE__, "Duration == 0!");
  } else {
    f = static_cast<double>(pos - e.start_sample) / (e.duration * 44100.0);
  }
  v.cur_volume_left = e.volume_left + e.volume_left_spread * f;
  v.cur_volume_right = e.volume_right + e.volume_right_spread * f;
  if (v.type == BB_VOICETYPE_BINAURALBEAT || v.type == BB_VOICETYPE_MONAURAL ||
      v.type == BB_VOICETYPE_ISOCHRONIC) {
    v.cur_basefreq = e.basefreq + e.basefreq_spread * f;
    double half;
    if (manual) {
      half = v.manual_beatfreq_half;
    } else {
      half = e.beatfreq_half + e.beatfreq_half_spread * f;
      v.cur_beatfreq = half * 2.0;
      v.userfunc_period = halfBeatPeriod(v.cur_beatfreq);
    }
    if (v.type == BB_VOICETYPE_ISOCHRONIC) {
      v.phase_inc_left = v.phase_inc_right = v.cur_basefreq * BB_SAMPLE_FACTOR;
      setPulse(v, v.cur_basefreq, half * 2.0);
    } else {
      v.phase_inc_left = (v.cur_basefreq + half) * BB_SAMPLE_FACTOR;
      v.phase_inc_right = (v.cur_basefreq - half) * BB_SAMPLE_FACTOR;
    }
  } else if (v.type == BB_VOICETYPE_PCM && v.pcm_data && v.pcm_count > 0) {
    // The file's position is tied to the schedule's at every update.
    v.pcm_pos = pos % v.pcm_count;
  }
}

// One run of at most 16 frames with the same parameters, mixed voice by voice: each voice adds
// its frames to `left` and `right` in voice order, so every frame's sums are exactly those of
// mixing frame by frame (and much faster: each voice's state stays in registers).
struct Mix {
  double lr[2 * BB_UPDATEPERIOD_SAMPLES];  // left and right sums, frame after frame
  // With a vector sine, where each voice keeps its phases and contributions (voiceScratch);
  // null on the scalar path.
  double *scratch;
  // Bit f set: a vector sine entered frame f. Only such a frame can need a second mix; the
  // others (silent pulses, noises, audio files) would come out the same again.
  uint32_t sined;
};

// The scratch of voice `vi`: phases at [0, 32), contributions at [32, 64), each left, right,
// left, right, frame after frame.
double *phasesOf(const Mix &m, int vi) { return m.scratch + vi * kScratchPerVoice; }
double *keptOf(const Mix &m, int vi) {
  return m.scratch ? m.scratch + vi * kScratchPerVoice + 2 * kRun : nullptr;
}

// An isochronic voice keeps a run's tone phases at [0, 16) of its scratch and the pulse's
// gains at [16, 32).
double *isoTonesOf(const Mix &m, int vi) { return m.scratch + vi * kScratchPerVoice; }
double *isoGainsOf(const Mix &m, int vi) { return m.scratch + vi * kScratchPerVoice + kRun; }

// Adds one contribution to the mix and, with a vector sine, keeps it for a second mix.
inline void addTo(Mix &m, double *kept, int at, double x) {
  m.lr[at] += x;
  if (kept) kept[at] = x;
}

// How a block evaluates the sines: `run` null for the scalar sin.
struct Sines {
  SineRun run;
  int lanes;
};

// Pink noise's one-pole low-pass: 31/32 of the old value plus 1/32 of white noise in
// -65536..65535.
inline int32_t pinkStep(int32_t state, uint32_t r) {
  return (31 * state + (static_cast<int32_t>(r) >> 15)) >> 5;
}

// The only pink-noise voice rendered in a tone's loop: its filter states and the random
// generator, in locals while the loop runs, given back by keep().
template <bool kNoise>
struct FusedNoise {
  int32_t left = 0, right = 0;
  uint32_t mc, sr;
  FusedNoise(const BB_VoiceRecord *noise, uint32_t mcgn, uint32_t srgn) : mc(mcgn), sr(srgn) {
    if (kNoise) {
      left = noise->noise_left;
      right = noise->noise_right;
    }
  }
  void step() {
    left = pinkStep(left, nextRand(mc, sr));
    right = pinkStep(right, nextRand(mc, sr));
  }
  void keep(BB_VoiceRecord *noise, uint32_t &mcgn, uint32_t &srgn) const {
    if (!kNoise) return;
    noise->noise_left = left;
    noise->noise_right = right;
    mcgn = mc;
    srgn = sr;
  }
};

// The half-beat hook for the `run` frames a tone voice has just rendered.
inline void runHalfBeatHook(BB_VoiceRecord &v, int vi, int run, void (*hook)(int)) {
  if (!hook) return;
  for (int f = 0; f < run; ++f) {
    if (++v.userfunc_counter >= v.userfunc_period) {
      v.userfunc_counter = 0;
      hook(vi);
    }
  }
}

#if SONAXIS_VECTOR_SINE
// The tone of renderTone with the sines of the whole run evaluated at once. The phase walk is
// the same sequence of additions and wraps, so every phase is bit for bit the scalar path's;
// the noise's serial chain runs in the same loop, beside the walk's. Phases, sines and
// contributions lie left, right, left, right, as the mix does.
template <bool kNoise>
void renderToneVector(BB_VoiceRecord &v, int vi, int run, Mix &m, void (*hook)(int),
                      BB_VoiceRecord *noise, int ni, uint32_t &mcgn, uint32_t &srgn, Sines sines) {
  double *phases = phasesOf(m, vi);
  double values[2 * kRun];
  int32_t noiseValues[2 * kRun];
  double phaseL = v.phase_left, phaseR = v.phase_right;
  const double incL = v.phase_inc_left, incR = v.phase_inc_right;
  FusedNoise<kNoise> chain(noise, mcgn, srgn);
#pragma GCC unroll 4
  for (int f = 0; f < run; ++f) {
    phaseL += incL;
    if (phaseL >= BB_TWO_PI) phaseL -= BB_TWO_PI;
    phaseR += incR;
    if (phaseR >= BB_TWO_PI) phaseR -= BB_TWO_PI;
    phases[2 * f] = phaseL;
    phases[2 * f + 1] = phaseR;
    if (kNoise) {
      chain.step();
      noiseValues[2 * f] = chain.left;
      noiseValues[2 * f + 1] = chain.right;
    }
  }
  // A short run fills the last vector with phases whose sines are not used.
  const int n = (2 * run + sines.lanes - 1) & -sines.lanes;  // lanes are a power of two
  for (int i = 2 * run; i < n; ++i) phases[i] = 0.0;
  sines.run(phases, values, n);
  m.sined |= (1u << run) - 1;

  // Both channels of a frame at once, lane by lane the products and the order of additions of
  // the scalar path: (sine x 16383) x volume added to the sum, then the noise.
  const __m128d scaler = _mm_set1_pd(BB_SIN_SCALER);
  const __m128d volumes = _mm_set_pd(v.cur_volume_right, v.cur_volume_left);
  const __m128d noiseVolumes =
      kNoise ? _mm_set_pd(noise->cur_volume_right, noise->cur_volume_left) : _mm_setzero_pd();
  double *kept = keptOf(m, vi);
  double *noiseKept = kNoise ? keptOf(m, ni) : nullptr;
#pragma GCC unroll 4
  for (int f = 0; f < run; ++f) {
    const __m128d tone = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(values + 2 * f), scaler), volumes);
    __m128d sum = _mm_add_pd(_mm_loadu_pd(m.lr + 2 * f), tone);
    _mm_storeu_pd(kept + 2 * f, tone);
    if (kNoise) {
      const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(noiseValues + 2 * f));
      const __m128d hiss = _mm_mul_pd(_mm_cvtepi32_pd(pair), noiseVolumes);
      sum = _mm_add_pd(sum, hiss);
      _mm_storeu_pd(noiseKept + 2 * f, hiss);
    }
    _mm_storeu_pd(m.lr + 2 * f, sum);
  }
  runHalfBeatHook(v, vi, run, hook);
  v.phase_left = phaseL;
  v.phase_right = phaseR;
  chain.keep(noise, mcgn, srgn);
}
#endif

// A tone. With `kNoise` it also renders `noise`, the only noise voice, when that directly
// follows the tone: in one loop the noise's serial chain of random numbers runs in the shadow
// of the sines. The tone's sums still come first in every frame.
template <bool kNoise>
void renderTone(BB_VoiceRecord &v, int vi, int run, Mix &m, void (*hook)(int),
                BB_VoiceRecord *noise, int ni, uint32_t &mcgn, uint32_t &srgn, Sines sines) {
#if SONAXIS_VECTOR_SINE
  if (sines.run) {
    renderToneVector<kNoise>(v, vi, run, m, hook, noise, ni, mcgn, srgn, sines);
    return;
  }
#else
  (void)ni;
  (void)sines;
#endif
  double phaseL = v.phase_left, phaseR = v.phase_right;
  const double incL = v.phase_inc_left, incR = v.phase_inc_right;
  const double volL = v.cur_volume_left, volR = v.cur_volume_right;
  FusedNoise<kNoise> chain(noise, mcgn, srgn);
  const double noiseL = kNoise ? noise->cur_volume_left : 0.0;
  const double noiseR = kNoise ? noise->cur_volume_right : 0.0;
  for (int f = 0; f < run; ++f) {
    phaseL += incL;
    if (phaseL >= BB_TWO_PI) phaseL -= BB_TWO_PI;
    phaseR += incR;
    if (phaseR >= BB_TWO_PI) phaseR -= BB_TWO_PI;
    m.lr[2 * f] += std::sin(phaseL) * BB_SIN_SCALER * volL;
    m.lr[2 * f + 1] += std::sin(phaseR) * BB_SIN_SCALER * volR;
    if (kNoise) {
      chain.step();
      m.lr[2 * f] += chain.left * noiseL;
      m.lr[2 * f + 1] += chain.right * noiseR;
    }
  }
  runHalfBeatHook(v, vi, run, hook);
  v.phase_left = phaseL;
  v.phase_right = phaseR;
  chain.keep(noise, mcgn, srgn);
}

// White noise: the draw's top 14 bits, -8192 to 8191. Its level (RMS 4730) is the pink
// noise's (4767) within a tenth of a decibel, and it never clips on its own.
inline int32_t whiteNoise(uint32_t r) { return static_cast<int32_t>(r) >> 18; }

// Brown noise: white noise in -2^21..2^21 integrated, with 1/512 of the sum leaking away each
// frame, a one-pole low-pass at about 13.7 Hz: above it the spectrum falls 6 dB per octave,
// and the leak keeps it from drifting. The sum carries 12 bits below the output's unit, so the
// leak's rounding adds no audible offset; its level (RMS about 4730) is the pink noise's. Held
// within full scale, so the voice never clips on its own.
constexpr int kBrownFraction = 12;
constexpr int32_t kBrownLimit = 32767 << kBrownFraction;

inline int32_t brownStep(int32_t sum, uint32_t r) {
  sum += (static_cast<int32_t>(r) >> 10) - (sum >> 9);
  return sum < -kBrownLimit ? -kBrownLimit : sum > kBrownLimit ? kBrownLimit : sum;
}

// A noise voice of type kType; `draws(f)` gives its two random numbers for frame f. Each
// channel's filter state lives in noise_left and noise_right.
template <int kType, typename Draws>
void renderNoise(BB_VoiceRecord &v, int vi, int run, Mix &m, Draws draws) {
  double *kept = keptOf(m, vi);
  int32_t nl = v.noise_left, nr = v.noise_right;
  const double volL = v.cur_volume_left, volR = v.cur_volume_right;
  for (int f = 0; f < run; ++f) {
    const auto [r1, r2] = draws(f);
    if constexpr (kType == BB_VOICETYPE_PINKNOISE) {
      nl = pinkStep(nl, r1);
      nr = pinkStep(nr, r2);
      addTo(m, kept, 2 * f, nl * volL);
      addTo(m, kept, 2 * f + 1, nr * volR);
    } else if constexpr (kType == BB_VOICETYPE_WHITENOISE) {
      nl = whiteNoise(r1);
      nr = whiteNoise(r2);
      addTo(m, kept, 2 * f, nl * volL);
      addTo(m, kept, 2 * f + 1, nr * volR);
    } else {
      nl = brownStep(nl, r1);
      nr = brownStep(nr, r2);
      addTo(m, kept, 2 * f, (nl >> kBrownFraction) * volL);
      addTo(m, kept, 2 * f + 1, (nr >> kBrownFraction) * volR);
    }
  }
  v.noise_left = nl;
  v.noise_right = nr;
}

// Noise voice `vi` of type kType, the `rank`-th of the run's `count` noise voices: a single one
// draws its numbers as it goes; several take them from `predrawn` in frame-by-frame order, in
// frame f the k-th voice the pair at 2 (f count + k). Either way every frame's numbers go to
// the noise voices in voice order, whatever the runs.
template <int kType>
void renderNoiseVoice(BB_VoiceRecord &v, int vi, int run, Mix &m, int count, int rank,
                      const uint32_t *predrawn, uint32_t &mcgn, uint32_t &srgn) {
  if (count == 1) {
    renderNoise<kType>(v, vi, run, m, [&](int) {
      const uint32_t r1 = nextRand(mcgn, srgn);
      return std::pair<uint32_t, uint32_t>(r1, nextRand(mcgn, srgn));
    });
  } else {
    const uint32_t *mine = predrawn + 2 * rank;
    renderNoise<kType>(v, vi, run, m, [&](int f) {
      const uint32_t *pair = mine + 2 * count * f;
      return std::pair<uint32_t, uint32_t>(pair[0], pair[1]);
    });
  }
}

bool isNoise(int type) {
  return type == BB_VOICETYPE_PINKNOISE || type == BB_VOICETYPE_WHITENOISE ||
         type == BB_VOICETYPE_BROWNNOISE;
}

// Each of a monaural voice's two tones sounds at half the voice's volume.
constexpr double kMonauralScaler = BB_SIN_SCALER * 0.5;

// A monaural beat: both tones (phase_left at base + beat/2, phase_right at base - beat/2)
// summed, the sum in both ears. With a vector sine the phases stay in the scratch for a second
// mix.
void renderMonaural(BB_VoiceRecord &v, int vi, int run, Mix &m, Sines sines) {
  double phaseA = v.phase_left, phaseB = v.phase_right;
  const double incA = v.phase_inc_left, incB = v.phase_inc_right;
  const double volL = v.cur_volume_left, volR = v.cur_volume_right;
#if SONAXIS_VECTOR_SINE
  if (sines.run) {
    double *phases = phasesOf(m, vi);
    double values[2 * kRun];
    for (int f = 0; f < run; ++f) {
      phaseA += incA;
      if (phaseA >= BB_TWO_PI) phaseA -= BB_TWO_PI;
      phaseB += incB;
      if (phaseB >= BB_TWO_PI) phaseB -= BB_TWO_PI;
      phases[2 * f] = phaseA;
      phases[2 * f + 1] = phaseB;
    }
    const int n = (2 * run + sines.lanes - 1) & -sines.lanes;
    for (int i = 2 * run; i < n; ++i) phases[i] = 0.0;
    sines.run(phases, values, n);
    m.sined |= (1u << run) - 1;
    for (int f = 0; f < run; ++f) {
      const double sample = (values[2 * f] + values[2 * f + 1]) * kMonauralScaler;
      m.lr[2 * f] += sample * volL;
      m.lr[2 * f + 1] += sample * volR;
    }
  } else
#else
  (void)vi;
  (void)sines;
#endif
  {
    for (int f = 0; f < run; ++f) {
      phaseA += incA;
      if (phaseA >= BB_TWO_PI) phaseA -= BB_TWO_PI;
      phaseB += incB;
      if (phaseB >= BB_TWO_PI) phaseB -= BB_TWO_PI;
      const double sample = (std::sin(phaseA) + std::sin(phaseB)) * kMonauralScaler;
      m.lr[2 * f] += sample * volL;
      m.lr[2 * f + 1] += sample * volR;
    }
  }
  v.phase_left = phaseA;
  v.phase_right = phaseB;
}

// One frame of the isochronic pulse: moves the beat's cycle on, and the fade towards full in
// the cycle's first half (or always, with a beat of 0) and towards silence in its second.
// Returns the tone's gain: a raised cosine of the fade, exactly 0 when silent and 1 when full.
inline double pulseStep(double &phase, double phaseInc, double &ramp, double rampInc) {
  phase += phaseInc;
  if (phase >= 1.0) phase -= 1.0;
  if (phase < 0.5 || phaseInc == 0.0) {
    ramp += rampInc;
    if (ramp > 1.0) ramp = 1.0;
  } else {
    ramp -= rampInc;
    if (ramp < 0.0) ramp = 0.0;
  }
  if (ramp == 0.0 || ramp == 1.0) return ramp;
  return 0.5 + 0.5 * std::sin(ramp * kPi - kHalfPi);
}

// An isochronic tone: the tone at phase_left, in both ears, times the pulse's gain. The gain
// takes the scalar sin on both paths (its sine is needed only during the fades), so only the
// tone's sine differs; with a vector sine each frame's tone phase and gain stay in the scratch
// for a second mix. Silent frames add nothing, on either path.
void renderIsochronic(BB_VoiceRecord &v, int vi, int run, Mix &m, Sines sines) {
  double tone = v.phase_left;
  const double inc = v.phase_inc_left;
  double phase = v.envelope_phase, ramp = v.envelope_ramp;
  const double phaseInc = v.envelope_phase_inc, rampInc = v.envelope_ramp_inc;
  const double volL = v.cur_volume_left, volR = v.cur_volume_right;
#if SONAXIS_VECTOR_SINE
  if (sines.run) {
    double *tones = isoTonesOf(m, vi), *gains = isoGainsOf(m, vi);
    bool sounding = false;
    for (int f = 0; f < run; ++f) {
      tone += inc;
      if (tone >= BB_TWO_PI) tone -= BB_TWO_PI;
      tones[f] = tone;
      gains[f] = pulseStep(phase, phaseInc, ramp, rampInc);
      sounding |= gains[f] != 0.0;
    }
    if (sounding) {  // most of the off half of a pulse needs no sine at all
      double values[kRun];
      const int n = (run + sines.lanes - 1) & -sines.lanes;
      for (int i = run; i < n; ++i) tones[i] = 0.0;
      sines.run(tones, values, n);
      for (int f = 0; f < run; ++f) {
        if (gains[f] == 0.0) continue;
        m.sined |= 1u << f;
        const double sample = values[f] * BB_SIN_SCALER * gains[f];
        m.lr[2 * f] += sample * volL;
        m.lr[2 * f + 1] += sample * volR;
      }
    }
  } else
#else
  (void)vi;
  (void)sines;
#endif
  {
    for (int f = 0; f < run; ++f) {
      tone += inc;
      if (tone >= BB_TWO_PI) tone -= BB_TWO_PI;
      const double gain = pulseStep(phase, phaseInc, ramp, rampInc);
      if (gain == 0.0) continue;
      const double sample = std::sin(tone) * BB_SIN_SCALER * gain;
      m.lr[2 * f] += sample * volL;
      m.lr[2 * f + 1] += sample * volR;
    }
  }
  v.phase_left = v.phase_right = tone;
  v.envelope_phase = phase;
  v.envelope_ramp = ramp;
}

// A file that reaches its end restarts at the schedule position `pos`. That is the position
// after the run's first frame; in an update run the first frame never reaches the end (the
// update has just placed `pcm_pos` inside the file), so `pos` serves every frame.
void renderAudioFile(BB_VoiceRecord &v, int vi, int run, uint32_t pos, Mix &m) {
  double *kept = keptOf(m, vi);
  if (!v.pcm_data || v.pcm_count == 0) {
    // Silent, which a second mix must know as well.
    if (kept) std::fill(kept, kept + 2 * run, 0.0);
    return;
  }
  for (int f = 0; f < run; ++f) {
    if (v.pcm_pos >= v.pcm_count) v.pcm_pos = pos % v.pcm_count;
    const uint32_t frame = static_cast<uint32_t>(v.pcm_data[v.pcm_pos++]);
    // The file's samples are used at their own scale.
    addTo(m, kept, 2 * f, static_cast<int16_t>(frame >> 16) * v.cur_volume_left);
    addTo(m, kept, 2 * f + 1, static_cast<int16_t>(frame & 0xFFFFu) * v.cur_volume_right);
  }
}

#if !defined(__SSE2__)
// Truncation toward zero to a 16-bit sample, saturating instead of wrapping: voices may add up
// beyond full scale, and a wrapped value is a loud click. NaN (from absurd parameters) ends up
// at -32768 rather than undefined.
inline int16_t toSample(double x) {
  x = x > -32768.0 ? x : -32768.0;
  x = x < 32767.0 ? x : 32767.0;
  return static_cast<int16_t>(static_cast<int>(x));
}
#endif

// How far a mix with vector sines may lie from the scalar sin's: a few units in the last place
// of each tone's product, far below this.
constexpr double kNearInteger = 1e-9;
// Adding and taking away 1.5 x 2^52 rounds a double below 2^51 in magnitude to an integer.
constexpr double kRoundingMagic = 6755399441055744.0;

// A vector sine differs from the scalar sin by a few units in the last place, which changes a
// frame only where its mix lies within kNearInteger of an integer (the saturation limits are
// integers too). That is no rare accident: a tone at volume 1 reaches 16383 exactly at its
// peak, and tones of whole frequencies meet their peaks again and again. Such a frame is mixed
// again, in voice order, from the kept contributions and the scalar sin of the kept phases, so
// the output is the scalar path's frame for frame.
void mixAgain(Mix &m, const BlockState &b, int f) {
  double left = 0.0, right = 0.0;
  for (int i = 0; i < b.count; ++i) {
    if (!voiceActive[i]) continue;
    const BB_VoiceRecord &v = b.voices[i];
    const double *kept = keptOf(m, i);
    const double *phases = phasesOf(m, i);
    if (v.type == BB_VOICETYPE_BINAURALBEAT) {
      left += std::sin(phases[2 * f]) * BB_SIN_SCALER * v.cur_volume_left;
      right += std::sin(phases[2 * f + 1]) * BB_SIN_SCALER * v.cur_volume_right;
    } else if (v.type == BB_VOICETYPE_MONAURAL) {
      const double sample =
          (std::sin(phases[2 * f]) + std::sin(phases[2 * f + 1])) * kMonauralScaler;
      left += sample * v.cur_volume_left;
      right += sample * v.cur_volume_right;
    } else if (v.type == BB_VOICETYPE_ISOCHRONIC) {
      const double gain = isoGainsOf(m, i)[f];
      if (gain == 0.0) continue;
      const double sample = std::sin(isoTonesOf(m, i)[f]) * BB_SIN_SCALER * gain;
      left += sample * v.cur_volume_left;
      right += sample * v.cur_volume_right;
    } else if (isNoise(v.type) || v.type == BB_VOICETYPE_PCM) {
      left += kept[2 * f];
      right += kept[2 * f + 1];
    }
  }
  m.lr[2 * f] = left;
  m.lr[2 * f + 1] = right;
}

#if !defined(__SSE2__)
inline bool nearInteger(double x) {  // NaN is not near
  const double rounded = (x + kRoundingMagic) - kRoundingMagic;
  return std::fabs(x - rounded) < kNearInteger;
}
#endif

// The mix of `run` frames to output frames: each sum truncated to 16 bits (saturating: voices
// may add up beyond full scale, and a wrapped value is a loud click), times its master gain,
// truncated again. The gains follow the mix, not the output channel.
// With a vector sine a frame near an integer is mixed again first: with kCheck kEvery any
// frame (a vector sine entered every one), with kSined only those a vector sine entered.
enum Check { kNone, kEvery, kSined };

template <Check kCheck, bool kSwap>
void convertFrames(int16_t *out, Mix &m, const BlockState &b, int run, double gainL, double gainR) {
#if defined(__SSE2__)
  // Both channels of a frame at once, without branches but the rare one: this loop runs for
  // every frame.
  const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
  const __m128d gains = _mm_set_pd(gainR, gainL);
  const __m128d magic = _mm_set1_pd(kRoundingMagic), limit = _mm_set1_pd(kNearInteger);
  const __m128d absolute = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
#pragma GCC unroll 4
  for (int f = 0; f < run; ++f) {
    __m128d x = _mm_loadu_pd(m.lr + 2 * f);
    if (kCheck == kEvery || (kCheck == kSined && (m.sined >> f & 1u))) {
      const __m128d rounded = _mm_sub_pd(_mm_add_pd(x, magic), magic);
      const __m128d distance = _mm_and_pd(_mm_sub_pd(x, rounded), absolute);
      if (_mm_movemask_pd(_mm_cmplt_pd(distance, limit))) {  // NaN is not near
        mixAgain(m, b, f);
        x = _mm_loadu_pd(m.lr + 2 * f);
      }
    }
    x = _mm_min_pd(_mm_max_pd(x, lo), hi);  // NaN (from absurd parameters) becomes -32768
    x = _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(x)), gains);
    if (kSwap) x = _mm_shuffle_pd(x, x, 1);
    x = _mm_min_pd(_mm_max_pd(x, lo), hi);
    const __m128i samples = _mm_cvttpd_epi32(x);
    const int32_t pair = _mm_cvtsi128_si32(_mm_packs_epi32(samples, samples));
    std::memcpy(out + 2 * f, &pair, sizeof pair);
  }
#else
  for (int f = 0; f < run; ++f) {
    if ((kCheck == kEvery || (kCheck == kSined && (m.sined >> f & 1u))) &&
        (nearInteger(m.lr[2 * f]) || nearInteger(m.lr[2 * f + 1]))) {
      mixAgain(m, b, f);
    }
    const int16_t l = toSample(m.lr[2 * f]);
    const int16_t r = toSample(m.lr[2 * f + 1]);
    out[2 * f] = kSwap ? toSample(r * gainR) : toSample(l * gainL);
    out[2 * f + 1] = kSwap ? toSample(l * gainL) : toSample(r * gainR);
  }
#endif
}

void writeFrames(int16_t *out, Mix &m, const BlockState &b, int run, double gainL, double gainR,
                 bool swap) {
  const uint32_t every = (1u << run) - 1;
  if (m.scratch && m.sined == every) {  // any tone but a silent pulse: the frames all checked
    swap ? convertFrames<kEvery, true>(out, m, b, run, gainL, gainR)
         : convertFrames<kEvery, false>(out, m, b, run, gainL, gainR);
  } else if (m.scratch && m.sined != 0) {
    swap ? convertFrames<kSined, true>(out, m, b, run, gainL, gainR)
         : convertFrames<kSined, false>(out, m, b, run, gainL, gainR);
  } else {  // the scalar sin, or no sine at all in this run
    swap ? convertFrames<kNone, true>(out, m, b, run, gainL, gainR)
         : convertFrames<kNone, false>(out, m, b, run, gainL, gainR);
  }
}

// Renders `run` frames with the voices (the caller holds BB_VoiceMutex and the engine is not
// paused); with `update` the first frame is an update frame. `completed` tells whether that
// frame ended the last pass; with `stopAtEnd` the run then ends there. Returns the frames
// rendered.
int renderVoices(int16_t *out, int run, bool update, bool stopAtEnd, bool &completed, Sines sines) {
  BlockState b{BB_Voice, BB_VoiceCount, BB_UserFunc, 0};
  BB_InCriticalLoopFlag.store(1, kRelaxed);

  // The position of the run's first frame. An update frame reads it (seeks from other threads
  // take effect there) and moves it on by 16 in the same step, so no seek gets lost.
  uint32_t firstPos = update ? BB_CurrentSampleCount.fetch_add(BB_UPDATEPERIOD_SAMPLES, kRelaxed)
                             : BB_CurrentSampleCount.load(kRelaxed);
  const bool manual = update && BB_ManualFreqOffsetControl.load(kRelaxed) != 0;
  // Mute is read once per voice and run, for the update and the rendering alike.
  int noiseVoices = 0;
  for (int i = 0; i < b.count; ++i) {
    BB_VoiceRecord &v = b.voices[i];
    const bool muted = v.mute.load(kRelaxed) != 0;
    if (update) updateVoice(i, firstPos, muted, manual, b);
    voiceActive[i] = !muted && v.entry_count > 0;
    if (voiceActive[i] && isNoise(v.type)) ++noiseVoices;
  }
  if (b.infoBits) BB_InfoFlag.fetch_or(b.infoBits);
  completed = (b.infoBits & BB_COMPLETED) != 0;
  if (completed && stopAtEnd) run = 1;
  const uint32_t pos = update ? firstPos + BB_UPDATEPERIOD_SAMPLES : firstPos;  // the others

  // One noise voice draws its numbers as it goes; several take them from draws made up front
  // in frame-by-frame order.
  uint32_t mcgn = BB_mcgn.load(kRelaxed), srgn = BB_srgn.load(kRelaxed);
  if (noiseVoices > 1) {
    const int draws = 2 * noiseVoices * run;
    for (int i = 0; i < draws; ++i) noiseDraws[i] = nextRand(mcgn, srgn);
  }

  Mix m{};
  m.scratch = sines.run ? voiceScratch.get() : nullptr;
  int noiseRank = 0;
  for (int i = 0; i < b.count; ++i) {
    if (!voiceActive[i]) continue;
    BB_VoiceRecord &v = b.voices[i];
    switch (v.type) {
      case BB_VOICETYPE_BINAURALBEAT: {
        int next = i + 1;
        while (next < b.count && !voiceActive[next]) ++next;
        if (noiseVoices == 1 && next < b.count && b.voices[next].type == BB_VOICETYPE_PINKNOISE) {
          renderTone<true>(v, i, run, m, b.hook, &b.voices[next], next, mcgn, srgn, sines);
          i = next;
        } else {
          renderTone<false>(v, i, run, m, b.hook, nullptr, 0, mcgn, srgn, sines);
        }
        break;
      }
      case BB_VOICETYPE_PINKNOISE:
        renderNoiseVoice<BB_VOICETYPE_PINKNOISE>(v, i, run, m, noiseVoices, noiseRank++,
                                                 noiseDraws.get(), mcgn, srgn);
        break;
      case BB_VOICETYPE_WHITENOISE:
        renderNoiseVoice<BB_VOICETYPE_WHITENOISE>(v, i, run, m, noiseVoices, noiseRank++,
                                                  noiseDraws.get(), mcgn, srgn);
        break;
      case BB_VOICETYPE_BROWNNOISE:
        renderNoiseVoice<BB_VOICETYPE_BROWNNOISE>(v, i, run, m, noiseVoices, noiseRank++,
                                                  noiseDraws.get(), mcgn, srgn);
        break;
      case BB_VOICETYPE_PCM:
        renderAudioFile(v, i, run, pos, m);
        break;
      case BB_VOICETYPE_MONAURAL:
        renderMonaural(v, i, run, m, sines);
        break;
      case BB_VOICETYPE_ISOCHRONIC:
        renderIsochronic(v, i, run, m, sines);
        break;
      default:  // unknown types stay silent
        break;
    }
  }
  BB_mcgn.store(mcgn, kRelaxed);
  BB_srgn.store(srgn, kRelaxed);

  // Read at every run, so the window's changes are heard within 16 frames.
  writeFrames(out, m, b, run, BB_VolumeOverall_left.load(kRelaxed),
              BB_VolumeOverall_right.load(kRelaxed), BB_StereoSwap.load(kRelaxed) != 0);
  BB_InCriticalLoopFlag.store(0, std::memory_order_release);
  return run;
}

// The generator proper: `frames` frames into `out`, in runs that start at an update frame or
// end before one. With `stopAtEnd` (the stream writer) it stops after the frame in which the
// last pass completed, or at the next update once BB_WriteStopFlag is set, and returns how many
// frames it rendered; that output equals rendering one frame at a time and testing after each.
int generate(int16_t *out, int frames, bool stopAtEnd) {
  std::unique_lock<std::mutex> lock(BB_VoiceMutex, std::try_to_lock);
  int countdown = updateCountdown.load(kRelaxed);
  const int lanes = currentSineLanes();
  const Sines sines{sineRunFor(lanes), lanes};
  int done = 0;
  while (done < frames) {
    const bool update = countdown == 1;
    int run = update ? BB_UPDATEPERIOD_SAMPLES : countdown - 1;
    if (run > frames - done) run = frames - done;
    const bool live = lock.owns_lock() && BB_PauseFlag.load(std::memory_order_acquire) == 0 &&
                      BB_Voice && BB_VoiceCount > 0;
    bool completed = false;
    if (live) {
      run = renderVoices(out + 2 * done, run, update, stopAtEnd, completed, sines);
    } else {
      // Paused, empty, or the voices are being replaced: silence, but time goes on.
      std::memset(out + 2 * done, 0, sizeof(int16_t) * 2 * run);
      if (update) BB_CurrentSampleCount.fetch_add(BB_UPDATEPERIOD_SAMPLES);
    }
    countdown = update ? BB_UPDATEPERIOD_SAMPLES - (run - 1) : countdown - run;
    done += run;
    if (stopAtEnd && (completed || BB_WriteStopFlag.load(kRelaxed))) break;
  }
  updateCountdown.store(countdown, kRelaxed);
  return done;
}

}  // namespace

int BB_SineLanes() { return currentSineLanes(); }

int BB_SelectSineLanes(int lanes) {
  const int widest = widestSineLanes();
  if (lanes == 0) lanes = widest;
  if (lanes == 1 || (lanes <= widest && sineRunFor(lanes))) sineLanes.store(lanes, kRelaxed);
  return BB_SineLanes();
}

void BB_MainLoop(void *buffer, int byteCount) {
  if (byteCount < 4) return;
  generate(static_cast<int16_t *>(buffer), byteCount / 4, false);
}

// ---- Random generator ---------------------------------------------------------------------

uint32_t BB_Rand() {
  uint32_t mcgn = BB_mcgn.load(kRelaxed);
  uint32_t srgn = BB_srgn.load(kRelaxed);
  const uint32_t r = nextRand(mcgn, srgn);
  BB_mcgn.store(mcgn, kRelaxed);
  BB_srgn.store(srgn, kRelaxed);
  return r;
}

double BB_Rand_pm() { return static_cast<int32_t>(BB_Rand()) * (-1.0 / 2147483648.0); }

void BB_SeedRand(unsigned int mcgnSeed, unsigned int srgnSeed) {
  if (srgnSeed == UINT_MAX) srgnSeed = mcgnSeed + 1;
  BB_mcgn.store(mcgnSeed == 0 ? 0 : (mcgnSeed | 1u));
  BB_srgn.store(srgnSeed == 0 ? 0 : ((srgnSeed & 0x7FEu) | 1u));
  debugLine(__LINE__, "BB_mcgn:", static_cast<unsigned>(BB_mcgn.load()));
  debugLine(__LINE__, "BB_srgn:", static_cast<unsigned>(BB_srgn.load()));
}

// ---- WAV stream ---------------------------------------------------------------------------

namespace {

// Frames the stream writer renders per call of the generator; it stops inside a block exactly
// where rendering frame by frame would have stopped.
constexpr int kWriterBlockFrames = 4096;

void putLE(unsigned char *at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The data size of a stream that ends only at the end of its input: readers take RIFF and
// data sizes of all ones as "read until the stream ends".
constexpr uint32_t kStreamUntilEnd = 0xFFFFFFFFu;

// Header bytes that the RIFF size counts besides the data.
constexpr uint32_t kRiffHeaderBytes = 36;

// The data size for the header: BB_Loops x BB_TotalDuration x 176400, truncated toward zero.
// A stream without end (endless loops, or no voices to end a pass) and one too long for 32-bit
// sizes say "until the end" instead: an exact size there would be 0 or the length modulo 2^32,
// and readers would stop at once or early.
uint32_t expectedDataBytes() {
  if (BB_Loops.load() <= 0 || !BB_Voice || BB_VoiceCount <= 0) return kStreamUntilEnd;
  const double bytes = BB_Loops.load() * BB_TotalDuration.load() * 176400.0;
  const double largest = static_cast<double>(kStreamUntilEnd - kRiffHeaderBytes);
  if (!(bytes >= 0.0 && bytes < largest + 1.0)) return kStreamUntilEnd;
  return static_cast<uint32_t>(bytes);
}

}  // namespace

void BB_WriteWAVHeaderToStream(FILE *stream) {
  const uint32_t dataBytes = BB_FileByteCount.load();
  // Sizes past 32 bits are held at all ones, the streaming convention, instead of wrapping.
  const uint64_t riffBytes = uint64_t{dataBytes} + kRiffHeaderBytes;
  unsigned char h[44];
  std::memcpy(h + 0, "RIFF", 4);
  putLE(h + 4, riffBytes > kStreamUntilEnd ? kStreamUntilEnd : static_cast<uint32_t>(riffBytes), 4);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  putLE(h + 16, 16, 4);      // format chunk size
  putLE(h + 20, 1, 2);       // PCM
  putLE(h + 22, 2, 2);       // channels
  putLE(h + 24, 44100, 4);   // frames per second
  putLE(h + 28, 176400, 4);  // bytes per second
  putLE(h + 32, 4, 2);       // bytes per frame
  putLE(h + 34, 16, 2);      // bits per sample
  std::memcpy(h + 36, "data", 4);
  putLE(h + 40, dataBytes, 4);
  std::fwrite(h, 1, sizeof h, stream);
}

int BB_WriteWAVToStream(FILE *stream) {
  BB_FileByteCount.store(expectedDataBytes());
  BB_WriteWAVHeaderToStream(stream);
  BB_FileByteCount.store(0);
  // A stop requested before the stream began is kept, not cleared: it is a Ctrl-C that came
  // while the stream was being set up, and clearing it would let an endless stream run on.
  BB_Reset();
  int16_t block[2 * kWriterBlockFrames];
  while (!BB_WriteStopFlag.load()) {
    const int frames = generate(block, kWriterBlockFrames, true);
    // A reader that went away (a closed pipe) would otherwise be fed forever in endless mode.
    if (std::fwrite(block, 4, frames, stream) != static_cast<size_t>(frames)) return 0;
    BB_FileByteCount.fetch_add(4u * frames);
    if (BB_InfoFlag.load() & BB_COMPLETED) break;
  }
  return 1;
}
