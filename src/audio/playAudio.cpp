// Sound-card output: one PortAudio stream of 16-bit stereo frames at 44100 frames per second
// whose callback asks the engine's generator for every buffer.
#include <cstdio>
#include <cstring>

#include "audio/SonaxisAudio.h"
#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"

// Written by the main thread (open, close); read by the callback, which renders only while it
// is set. The callback never runs while the main thread clears it: Pa_StopStream returns only
// after the last callback has finished.
std::atomic<PaStream *> playAudio_SoundStream{nullptr};
int playAudio_SoundDevice = playAudio_DefaultDevice;

namespace {

constexpr double kFrameRate = 44100.0;
constexpr unsigned long kFramesPerBuffer = 4096;

// Opens the output stream on `device`. Device numbers outside the library's range are refused
// here rather than handed on: PortAudio reads negative numbers as special selectors.
PaError openOutputStream(int device, PaStream **stream) {
  if (device < 0 || device >= Pa_GetDeviceCount()) return paInvalidDevice;
  const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
  if (info == nullptr) return paInvalidDevice;
  PaStreamParameters out{};
  out.device = device;
  out.channelCount = 2;
  out.sampleFormat = paInt16;
  // The generous default: buffers of 4096 frames are long already, and an underrun would
  // be heard as a gap.
  out.suggestedLatency = info->defaultHighOutputLatency;
  out.hostApiSpecificStreamInfo = nullptr;
  return Pa_OpenStream(stream, nullptr, &out, kFrameRate, kFramesPerBuffer, paClipOff,
                       playAudio_SoundCallback, nullptr);
}

}  // namespace

int playAudio_SoundInit(char *message) {
  MAIN_DBG("Starting PortAudio sound");
  PaError err = playAudio_Initialize();
  if (err != paNoError) {
    std::snprintf(message, main_sTmpSize, "Audio System Init: %s", Pa_GetErrorText(err));
    return 1;
  }
  if (playAudio_SoundDevice == playAudio_DefaultDevice) {
    playAudio_SoundDevice = Pa_GetDefaultOutputDevice();
  }

  PaStream *stream = nullptr;
  err = openOutputStream(playAudio_SoundDevice, &stream);
  if (err == paNoError) playAudio_SoundStream.store(stream);
  std::snprintf(message, main_sTmpSize, "Init Audio System: %s [device %d]", Pa_GetErrorText(err),
                playAudio_SoundDevice);
  if (err != paNoError) {
    MAIN_ERR(message);
    return 1;
  }
  return 0;
}

int playAudio_SoundStart() {
  PaStream *stream = playAudio_SoundStream.load();
  if (stream == nullptr) return paBadStreamPtr;
  return Pa_StartStream(stream);
}

double playAudio_SoundLatency() {
  PaStream *stream = playAudio_SoundStream.load();
  const PaStreamInfo *info = stream ? Pa_GetStreamInfo(stream) : nullptr;
  return info ? info->outputLatency : 0.0;
}

int playAudio_SoundCleanup() {
  MAIN_DBG("Stopping PortAudio sound");
  if (PaStream *stream = playAudio_SoundStream.load()) {
    // Stopping first guarantees that no callback is running once the pointer is cleared.
    if (Pa_IsStreamStopped(stream) == 0) Pa_StopStream(stream);
    Pa_CloseStream(stream);
  }
  PaError err = Pa_Terminate();
  playAudio_SoundStream.store(nullptr);
  playAudio_SoundDevice = playAudio_DefaultDevice;
  return err;
}

int playAudio_SoundCallback(const void *input, void *output, unsigned long frames,
                            const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags status,
                            void *userData) {
  (void)input;
  (void)time;
  (void)status;
  (void)userData;
  if (playAudio_SoundStream.load(std::memory_order_acquire) != nullptr) {
    BB_MainLoop(output, static_cast<int>(frames * 4));
  } else {
    std::memset(output, 0, frames * 4);
  }
  return paContinue;
}
