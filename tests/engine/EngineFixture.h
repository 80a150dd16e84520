// Shared set-up for the engine tests: schedules built from small tables, an engine rewound to a
// known state, and rendering helpers.
#pragma once

#include "engine/BinauralBeat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct EntrySetup {
  double duration;
  double basefreq;
  double beatfreq;  // the full beat; the engine stores half of it
  double volume_left;
  double volume_right;
};

struct VoiceSetup {
  int type;
  std::vector<EntrySetup> entries;
  int mute = 0;
};

// Loads the voices the way the schedule loader does and publishes them to the generator.
inline void loadVoices(const std::vector<VoiceSetup> &voices) {
  ASSERT_EQ(BB_InitVoices(static_cast<int>(voices.size())), 1);
  BB_TotalDuration = 0.0;
  for (int v = 0; v < static_cast<int>(voices.size()); ++v) {
    const VoiceSetup &setup = voices[v];
    ASSERT_EQ(BB_SetupVoice(v, setup.type, setup.mute, static_cast<int>(setup.entries.size())), 1);
    for (size_t e = 0; e < setup.entries.size(); ++e) {
      BB_EntryRecord &entry = BB_Voice[v].entry[e];
      entry.duration = setup.entries[e].duration;
      entry.basefreq = setup.entries[e].basefreq;
      entry.beatfreq_half = setup.entries[e].beatfreq * 0.5;
      entry.volume_left = setup.entries[e].volume_left;
      entry.volume_right = setup.entries[e].volume_right;
    }
    BB_CalibrateVoice(v);
  }
  BB_FixVoiceDurations();
  BB_PauseFlag.store(0, std::memory_order_release);
}

// Renders `frames` frames in blocks of `blockFrames` (1 is the stream writer's definition).
inline std::vector<int16_t> render(int frames, int blockFrames = 4096) {
  std::vector<int16_t> out(2 * static_cast<size_t>(frames));
  for (int done = 0; done < frames; done += blockFrames) {
    const int n = done + blockFrames <= frames ? blockFrames : frames - done;
    BB_MainLoop(out.data() + 2 * done, 4 * n);
  }
  return out;
}

// Brings the generator's 16-frame rhythm to the point where the next frame is an update frame,
// without touching any voice (the frames are rendered paused).
inline void alignToUpdate() {
  const int paused = BB_PauseFlag.exchange(1);
  int16_t frame[2];
  const uint32_t before = BB_CurrentSampleCount.load();
  for (int i = 0; i < 16 && BB_CurrentSampleCount.load() == before; ++i) BB_MainLoop(frame, 4);
  for (int i = 0; i < 15; ++i) BB_MainLoop(frame, 4);
  BB_PauseFlag.store(paused);
}

// A short audio file for audio-file voices: 1000 stereo frames, no two alike.
inline const std::vector<int32_t> &testAudio() {
  static const std::vector<int32_t> audio = [] {
    std::vector<int32_t> a(1000);
    for (int i = 0; i < 1000; ++i) a[i] = static_cast<int32_t>(0x00320000u * i + 7u * i);
    return a;
  }();
  return audio;
}

// Loads `voices` for a render from the very start: the random generator seeded as at start-up
// (or with `mcgn`), audio-file voices playing `audio`, the 16-frame rhythm at an update frame,
// the engine rewound.
inline void startSchedule(const std::vector<VoiceSetup> &voices, uint32_t mcgn = 3677,
                          const std::vector<int32_t> &audio = testAudio()) {
  BB_mcgn = mcgn;
  BB_srgn = 127;
  loadVoices(voices);
  for (int v = 0; v < BB_VoiceCount; ++v) {
    if (BB_Voice[v].type != BB_VOICETYPE_PCM) continue;
    BB_Voice[v].pcm_data = const_cast<int32_t *>(audio.data());
    BB_Voice[v].pcm_count = static_cast<uint32_t>(audio.size());
  }
  alignToUpdate();
  BB_Reset();
}

// Everything written to a FILE (a WAV stream, say), collected in memory.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;
  FILE *file() { return file_; }
  std::string contents() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  FILE *file_;
};

// Each test starts from the engine's defaults, rewound, with the random generator as at start-up
// and the next frame an update frame.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BB_InitVoices(0);
    BB_Loops = 1;
    BB_VolumeOverall_left = 1.0;
    BB_VolumeOverall_right = 1.0;
    BB_StereoSwap = 0;
    BB_ManualFreqOffsetControl = 0;
    BB_WriteStopFlag = 0;
    BB_UserFunc = nullptr;
    BB_DebugFlag = 0;
    BB_InfoFlag = 0;
    BB_TotalDuration = 0.0;
    BB_mcgn = 3677;
    BB_srgn = 127;
    alignToUpdate();
    BB_Reset();
  }
  void TearDown() override {
    BB_UserFunc = nullptr;
    BB_DebugFlag = 0;
    BB_CleanupVoices();
  }
};
