// The generator's vector sines against the scalar sin: the same phases bit for bit, the same
// noise and positions, and the same frames except where a product of the sine lies within a
// few units in the last place of an integer; there a frame may differ by 1, and such frames
// must stay below one in 10^8. Every vector width the processor has is compared.
#include "EngineFixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

using VectorSineTest = EngineTest;

// The sine the engine chose at start-up, before any test selects another.
const int kLanesAtStartUp = BB_SineLanes();

// The vector widths this processor runs, widest last.
std::vector<int> vectorWidths() {
  std::vector<int> widths;
  const int before = BB_SineLanes();
  for (int lanes : {2, 4, 8}) {
    if (BB_SelectSineLanes(lanes) == lanes) widths.push_back(lanes);
  }
  BB_SelectSineLanes(before);
  return widths;
}

struct Schedule {
  std::string name;
  std::vector<VoiceSetup> voices;
  double gainL = 1, gainR = 1;  // at most 1, so a mix that differs by 1 gives a frame within 1
  bool swap = false;
  int frames = 441000;
};

// What a render leaves behind besides its frames; equal on both paths to the last bit.
struct Outcome {
  std::vector<int16_t> frames;
  std::vector<double> phases;
  std::vector<int32_t> noise;
  uint32_t pos, looped, mcgn, srgn;
  int info;
};

// Renders `s` from the fixture's fresh state with the sine of `lanes` lanes, endlessly looped.
Outcome renderWith(const Schedule &s, int lanes, int blockFrames) {
  EXPECT_EQ(BB_SelectSineLanes(lanes), lanes);
  BB_Loops = 0;
  BB_InfoFlag = 0;
  BB_VolumeOverall_left = s.gainL;
  BB_VolumeOverall_right = s.gainR;
  BB_StereoSwap = s.swap;
  startSchedule(s.voices);
  Outcome o;
  o.frames = render(s.frames, blockFrames);
  for (int v = 0; v < BB_VoiceCount; ++v) {
    o.phases.push_back(BB_Voice[v].phase_left);
    o.phases.push_back(BB_Voice[v].phase_right);
    o.noise.push_back(BB_Voice[v].noise_left);
    o.noise.push_back(BB_Voice[v].noise_right);
  }
  o.pos = BB_CurrentSampleCount.load();
  o.looped = BB_CurrentSampleCountLooped.load();
  o.mcgn = BB_mcgn.load();
  o.srgn = BB_srgn.load();
  o.info = BB_InfoFlag.load();
  return o;
}

struct Tally {
  uint64_t frames = 0;
  uint64_t differing = 0;
};

// Compares every vector width with the scalar sin on each schedule. The vector paths render in
// blocks of 4093 frames, so their runs also come short and fill a vector only in part.
void compareWidths(const std::vector<Schedule> &schedules, const char *what) {
  const std::vector<int> widths = vectorWidths();
  if (widths.empty()) GTEST_SKIP() << "this build or processor has no vector sine";
  struct Restore {
    int lanes = BB_SineLanes();
    ~Restore() { BB_SelectSineLanes(lanes); }
  } restore;
  std::vector<Tally> tallies(widths.size());
  for (const Schedule &s : schedules) {
    SCOPED_TRACE(s.name);
    const Outcome scalar = renderWith(s, 1, 4096);
    for (size_t w = 0; w < widths.size(); ++w) {
      SCOPED_TRACE(std::to_string(widths[w]) + " lanes");
      const Outcome vec = renderWith(s, widths[w], 4093);
      ASSERT_EQ(vec.frames.size(), scalar.frames.size());
      ASSERT_EQ(std::memcmp(vec.phases.data(), scalar.phases.data(),
                            sizeof(double) * scalar.phases.size()),
                0)
          << "the phase walk is not bit-identical";
      EXPECT_EQ(vec.noise, scalar.noise);
      EXPECT_EQ(vec.pos, scalar.pos);
      EXPECT_EQ(vec.looped, scalar.looped);
      EXPECT_EQ(vec.mcgn, scalar.mcgn);
      EXPECT_EQ(vec.srgn, scalar.srgn);
      EXPECT_EQ(vec.info, scalar.info);
      for (size_t f = 0; f < scalar.frames.size() / 2; ++f) {
        const int dl = vec.frames[2 * f] - scalar.frames[2 * f];
        const int dr = vec.frames[2 * f + 1] - scalar.frames[2 * f + 1];
        ASSERT_LE(std::abs(dl), 1) << "left of frame " << f;
        ASSERT_LE(std::abs(dr), 1) << "right of frame " << f;
        if (dl || dr) ++tallies[w].differing;
      }
      tallies[w].frames += scalar.frames.size() / 2;
    }
  }
  for (size_t w = 0; w < widths.size(); ++w) {
    std::printf("%s, %d lanes: %llu of %llu frames differ from the scalar sin\n", what, widths[w],
                static_cast<unsigned long long>(tallies[w].differing),
                static_cast<unsigned long long>(tallies[w].frames));
    EXPECT_LT(tallies[w].differing * 1e8, static_cast<double>(tallies[w].frames))
        << widths[w] << " lanes: " << tallies[w].differing << " of " << tallies[w].frames;
  }
}

TEST_F(VectorSineTest, EngineTestSchedulesSoundAsWithTheScalarSin) {
  const VoiceSetup full{BB_VOICETYPE_BINAURALBEAT, {{10, 200, 10, 1, 1}}};
  const VoiceSetup tone{BB_VOICETYPE_BINAURALBEAT,
                        {{0.2, 180, 6, 0.7, 0.2}, {0.13, 90, 2, 0.1, 0.8}}};
  const VoiceSetup noise{BB_VOICETYPE_PINKNOISE, {{0.1, 0, 0, 0.4, 0.6}, {0.23, 0, 0, 0.9, 0.05}}};
  const VoiceSetup file{BB_VOICETYPE_PCM, {{0.33, 0, 0, 0.5, 1.0}}};
  const VoiceSetup mutedTone{BB_VOICETYPE_BINAURALBEAT, {{0.5, 300, 9, 1, 1}}, 1};
  const VoiceSetup loudTone{BB_VOICETYPE_BINAURALBEAT,
                            {{0.1, 440, 30, 1, 1}, {0.2, 220, 1, 1, 0.9}}};
  const VoiceSetup glide{BB_VOICETYPE_BINAURALBEAT,
                         {{0.3, 150, 8, 0.6, 0.4}, {0.45, 90, 3, 0.2, 0.9}}};
  const VoiceSetup lopsided{BB_VOICETYPE_BINAURALBEAT, {{10, 300, 40, 0.9, 0.6}}};
  const std::vector<Schedule> schedules = {
      {"a tone at full volume", {full}},
      {"three tones at full volume, clipping", {full, full, full}},
      {"a tone and a noise after it", {tone, noise}},
      {"a noise, then a tone", {noise, tone}, 0.8, 0.5},
      {"two noises around a muted tone", {noise, mutedTone, noise, tone}, 1, 1, true},
      {"tones, noise and an audio file", {tone, file, loudTone, noise}, 0.9, 0.7},
      {"loud tones and a noise, clipping", {loudTone, loudTone, noise, loudTone}, 1, 1, true},
      {"gliding tone, noises and a muted tone",
       {glide,
        {BB_VOICETYPE_PINKNOISE, {{0.2, 0, 0, 0.3, 0.1}, {0.1, 0, 0, 0.05, 0.5}}},
        {BB_VOICETYPE_BINAURALBEAT, {{0.5, 400, 20, 0.3, 0.3}}, 1},
        {BB_VOICETYPE_PINKNOISE, {{0.75, 0, 0, 0.4, 0.4}}}}},
      {"lopsided tone, swapped at half gain", {lopsided}, 1.0, 0.5, true},
  };
  compareWidths(schedules, "engine test schedules");
}

// Several minutes of random binaural schedules: tones from 20 Hz to 1.5 kHz with beats up to
// 40 Hz, and volumes that are often 1, 0.5 or 0.25, where a tone's peak product is an integer
// and a sine of nearly 1 decides the frame.
TEST_F(VectorSineTest, RandomBinauralSchedulesSoundAsWithTheScalarSin) {
  std::mt19937 rng(20261221);
  auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
  };
  auto volume = [&] {
    const double round[] = {1.0, 0.5, 0.25};
    const unsigned pick = rng() % 6;
    return pick < 3 ? round[pick] : uniform(0, 1);
  };
  std::vector<Schedule> schedules;
  for (int i = 0; i < 8; ++i) {
    Schedule s;
    s.name = "random schedule " + std::to_string(i);
    const int tones = 1 + static_cast<int>(rng() % 4);
    const double scale = 1.0 / tones;  // keeps most of the mix in range
    for (int t = 0; t < tones; ++t) {
      VoiceSetup v{BB_VOICETYPE_BINAURALBEAT, {}};
      const int entries = 1 + static_cast<int>(rng() % 5);
      for (int e = 0; e < entries; ++e) {
        v.entries.push_back({uniform(0.5, 12), uniform(20, 1500), uniform(0, 40),
                             volume() * (t ? scale : 1), volume() * (t ? scale : 1)});
      }
      s.voices.push_back(v);
    }
    if (rng() % 2) s.voices.push_back({BB_VOICETYPE_PINKNOISE, {{5, 0, 0, 0.1, 0.2}}});
    s.frames = 30 * 44100;
    schedules.push_back(s);
  }
  compareWidths(schedules, "random binaural schedules");
}

// The start-up choice: the widest vector sine the processor's flags name, or the scalar sin when
// the environment asks for it (ctest runs this file a second time with SONAXIS_SCALAR_SINE=1).
TEST_F(VectorSineTest, StartUpTakesTheWidestSineUnlessTheEnvironmentSaysScalar) {
  const int atStartUp = kLanesAtStartUp;
  EXPECT_EQ(BB_SineLanes(), atStartUp) << "a test left another sine selected";
  const char *scalar = std::getenv("SONAXIS_SCALAR_SINE");
  if (scalar && std::strcmp(scalar, "1") == 0) {
    EXPECT_EQ(atStartUp, 1);
  } else {
#if SONAXIS_EXPECT_VECTOR_SINE
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line)) {
      if (line.rfind("flags", 0) == 0) {
        flags = line + " ";
        break;
      }
    }
    ASSERT_FALSE(flags.empty());
    const int expected = flags.find(" avx512f ") != std::string::npos ? 8
                         : flags.find(" avx2 ") != std::string::npos  ? 4
                                                                      : 2;
    EXPECT_EQ(atStartUp, expected) << flags;
#else
    EXPECT_EQ(atStartUp, 1);
#endif
  }
  // Any width can be left for the scalar sin and back; widths that do not exist are refused.
  EXPECT_EQ(BB_SelectSineLanes(1), 1);
  EXPECT_EQ(BB_SineLanes(), 1);
  EXPECT_EQ(BB_SelectSineLanes(3), 1);
  EXPECT_EQ(BB_SelectSineLanes(16), 1);
  const int widest = BB_SelectSineLanes(0);
  EXPECT_GE(widest, atStartUp);
  EXPECT_EQ(BB_SelectSineLanes(atStartUp), atStartUp);
}

}  // namespace
