// Sound-card output and audio-file voices: what the stream callback costs per 4096-frame
// buffer with the built-in default schedule (a 45-entry binaural voice and a noise voice,
// loaded through the program's own reader and loader), and what a 10-minute stereo file costs
// to load and to hold.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"

namespace {

constexpr unsigned long kBufferFrames = 4096;
constexpr double kBufferSeconds = kBufferFrames / 44100.0;
constexpr sf_count_t kTenMinutes = 10 * 60 * 44100;

std::string scratchFile(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/sonaxis-bench-" + std::to_string(getpid()) +
         "-" + name;
}

long residentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The process's peak resident size since the last resetPeakResident(); 0 when unknown.
long peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kilobytes = 0;
  while (status >> key) {
    if (key == "VmHWM:" && status >> kilobytes) return kilobytes * 1024;
  }
  return 0;
}

// Lets the peak start again from the current resident size (Linux 4.0 and later).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SoundCallback_DefaultSchedule(benchmark::State &state) {
  const std::string path = scratchFile("default.sonaxis");
  std::ofstream(path) << main_DefaultSchedule;
  if (main_XMLReadFile(path.c_str(), nullptr, 0) != 0 || BB_VoiceCount != 2) {
    std::remove(path.c_str());
    state.SkipWithError("the default schedule did not load");
    return;
  }
  std::remove(path.c_str());
  BB_Reset();

  // The callback renders only while a stream is recorded; no device is needed to time it.
  PaStream *notOpened = reinterpret_cast<PaStream *>(&state);
  playAudio_SoundStream.store(notOpened);
  std::vector<short> buffer(2 * kBufferFrames);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    playAudio_SoundCallback(nullptr, buffer.data(), kBufferFrames, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  playAudio_SoundStream.store(nullptr);
  // The share of each buffer's 93 ms of sound that rendering it takes.
  state.counters["percent_of_buffer"] =
      100.0 * spent.count() / (static_cast<double>(state.iterations()) * kBufferSeconds);
  BB_CleanupVoices();
}
BENCHMARK(BM_SoundCallback_DefaultSchedule)->Unit(benchmark::kMicrosecond);

// Writes ten minutes of stereo noise-like data; false when the file cannot be written.
bool writeTenMinuteFile(const std::string &path) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<short> block(2 * 44100);
  uint32_t x = 12345;
  sf_count_t written = 0;
  while (written < kTenMinutes) {
    for (short &s : block) s = static_cast<short>((x = x * 1103515245u + 12345u) >> 16);
    written += sf_writef_short(file, block.data(), 44100);
  }
  return sf_close(file) == 0;
}

void BM_LoadTenMinuteStereoFile(benchmark::State &state) {
  const std::string path = scratchFile("ten-minutes.wav");
  if (!writeTenMinuteFile(path)) {
    std::remove(path.c_str());
    state.SkipWithError("cannot write the 10-minute file");
    return;
  }
  double grownBytes = 0, peakBytes = 0;
  uint32_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeakResident();
    const long before = residentBytes();
    state.ResumeTiming();
    int32_t *data = nullptr;
    main_ProcessAudioFile(path.c_str(), &data, &frames);
    benchmark::DoNotOptimize(data);
    state.PauseTiming();
    grownBytes = static_cast<double>(residentBytes() - before);
    // The peak during the load shows whether a second copy of the frames was ever held.
    peakBytes = static_cast<double>(peakResidentBytes() - before);
    main_CleanupAudioFileData();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.counters["frames"] = frames;
  state.counters["resident_MB"] = grownBytes / 1e6;
  state.counters["resident_bytes_per_frame"] = frames ? grownBytes / frames : 0;
  state.counters["peak_bytes_per_frame"] = frames ? peakBytes / frames : 0;
}
BENCHMARK(BM_LoadTenMinuteStereoFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
