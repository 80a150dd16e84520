// The audio-file store: every audio file that a voice has used, decoded once into packed
// 16-bit stereo frames and kept by its exact name, so that reloading the engine after each
// edit does not read the file again. Engine voices point into the store but never own it.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <glib.h>

#include "audio/SonaxisAudio.h"
#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"

// Built, searched and freed on the main thread only; the generator reaches the frames through
// the voices' copies of the pointers, which main_CleanupAudioFileData detaches first.
std::vector<main_AudioDataRecord> main_AudioData;
int main_AudioDataCount = 0;

namespace {

struct SndfileCloser {
  void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// A frame: the first channel in bits 0-15, the second in bits 16-31.
inline int32_t packFrame(int16_t first, int16_t second) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(first)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// Reads every stereo frame straight into the array: on a little-endian machine a frame's two
// interleaved samples already are one packed element, so no second copy of the file is made.
sf_count_t readStereo(SNDFILE *file, int32_t *frames, sf_count_t count) {
  auto *samples = reinterpret_cast<short *>(frames);
  sf_count_t done = 0;
  while (done < count) {
    sf_count_t got = sf_readf_short(file, samples + 2 * done, count - done);
    if (got <= 0) break;
    done += got;
  }
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
    for (sf_count_t i = 0; i < done; ++i) frames[i] = packFrame(samples[2 * i], samples[2 * i + 1]);
  }
  return done;
}

// Reads mono frames a block at a time and puts each sample into both halves of its element.
sf_count_t readMono(SNDFILE *file, int32_t *frames, sf_count_t count) {
  short block[4096];
  sf_count_t done = 0;
  while (done < count) {
    sf_count_t want = std::min<sf_count_t>(count - done, sizeof block / sizeof block[0]);
    sf_count_t got = sf_readf_short(file, block, want);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) frames[done + i] = packFrame(block[i], block[i]);
    done += got;
  }
  return done;
}

// Where a voice's audio file is read from. A relative name is looked for beside the current
// schedule file first, so that a schedule moved together with its sounds still finds them,
// and then, as it always was, in the working directory. The store keys its records by this
// path, so two schedules in different directories naming "rain.wav" get their own sounds.
std::string locate(const char *filename) {
  if (filename[0] == '\0' || g_path_is_absolute(filename) ||
      main_sCurrentSonaxisFilenameAndPath.empty())
    return filename;
  gchar *directory = g_path_get_dirname(main_sCurrentSonaxisFilenameAndPath.c_str());
  gchar *beside = g_build_filename(directory, filename, nullptr);
  std::string path = strcmp(directory, ".") != 0 && g_file_test(beside, G_FILE_TEST_EXISTS)
                         ? std::string(beside)
                         : std::string(filename);
  g_free(beside);
  g_free(directory);
  return path;
}

}  // namespace

int main_CheckSndfileVersion() {
  char version[520] = "";
  sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
  if (version[0] != '\0') {
    MAIN_DBG("Your sndfile version:", version);
    return 0;
  }
  MAIN_ERR("Couldn't get sndfile version; did you install it?");
  main_Window().MessageDialogBox("You need to install the sndfile library", 3, 1);
  return -1;
}

int main_CheckSndfileFormat(int format) { return main_FindAudioFormat(format) ? 1 : 0; }

int main_LoadSoundFile(const char *filename, int32_t **pcm_data, uint32_t *pcm_count) {
  if (main_CheckSndfileVersion() != 0) return 1;
  *pcm_data = nullptr;
  *pcm_count = 0;
  MAIN_DBG("Loading PCM File:", filename);

  SF_INFO info{};
  SndfileHandle file(sf_open(filename, SFM_READ, &info));
  if (!file) {
    // Standard error, not standard output: with -o the output is the WAV stream itself.
    std::fprintf(stderr, "%s\n", sf_strerror(nullptr));
    return 1;
  }
  if (info.channels < 1 || info.channels > 2) {
    MAIN_DBG("Error : channels", info.channels);
    return 1;
  }
  // The engine counts frames in 32 bits, and an empty file would leave it nothing to loop.
  if (info.frames <= 0 || info.frames > static_cast<sf_count_t>(UINT32_MAX)) {
    MAIN_DBG("Error : frames", static_cast<double>(info.frames));
    return 1;
  }

  const sf_count_t announced = info.frames;
  // Left uninitialised on purpose: every element is written by the read below, and untouched
  // pages of a large file cost no memory until then.
  std::unique_ptr<int32_t[]> frames(new (std::nothrow) int32_t[announced]);
  MAIN_DBG("Channels:", info.channels);
  if (!frames) return 1;

  sf_count_t read;
  if (info.channels == 2) {
    MAIN_DBG("Reading stereo data");
    read = readStereo(file.get(), frames.get(), announced);
  } else {
    MAIN_DBG("Reading mono data; converting to stereo");
    read = readMono(file.get(), frames.get(), announced);
  }
  file.reset();

  MAIN_DBG("readcount: ", static_cast<unsigned>(read));
  MAIN_DBG("framecount: ", static_cast<unsigned>(announced));
  MAIN_DBG("array sizeof (bytes):", static_cast<unsigned>(announced * 4));
  if (read <= 0) return 1;
  if (read < announced) {
    // The library delivered less than it announced: keep only what was read, in an array of
    // that size, so the voice never plays the unwritten rest.
    std::unique_ptr<int32_t[]> shorter(new (std::nothrow) int32_t[read]);
    if (shorter) {
      std::memcpy(shorter.get(), frames.get(), static_cast<size_t>(read) * sizeof(int32_t));
      frames = std::move(shorter);
    }
  }
  *pcm_count = static_cast<uint32_t>(read);
  *pcm_data = frames.release();
  MAIN_DBG("array elements: (shorts)", *pcm_count);
  return 0;
}

void main_ProcessAudioFile(const char *name, int32_t **pcm_data, uint32_t *pcm_count) {
  const std::string path = locate(name);
  const char *filename = path.c_str();
  for (const main_AudioDataRecord &record : main_AudioData) {
    if (record.filename == path) {
      *pcm_data = record.pcm_data.get();
      *pcm_count = record.pcm_count;
      MAIN_DBG("Audio Data already loaded, not loading", filename);
      return;
    }
  }
  MAIN_DBG("Audio Data not already loaded, loading", filename);

  int32_t *data = nullptr;
  uint32_t count = 0;
  if (main_LoadSoundFile(filename, &data, &count) != 0) {
    MAIN_ERR("Did not find valid audio data at:");
    MAIN_ERR(filename);
    return;
  }
  std::unique_ptr<int32_t[]> owned(data);
  try {
    main_AudioData.push_back(main_AudioDataRecord{std::move(owned), count, filename});
  } catch (const std::bad_alloc &) {
    MAIN_ERR("Did not find valid audio data at:");
    MAIN_ERR(filename);
    return;
  }
  main_AudioDataCount = static_cast<int>(main_AudioData.size());
  *pcm_data = data;
  *pcm_count = count;
  MAIN_DBG("Number of audio files open:", main_AudioDataCount);
}

void main_CleanupAudioFileData() {
  // Under the voice exclusion: the generator is never inside a block while the voices are
  // detached and the frames freed.
  std::lock_guard<std::mutex> lock(BB_VoiceMutex);
  MAIN_DBG("NULL'ing all PCM data in BB, voices:", BB_VoiceCount);
  BB_NullAllPCMData();
  MAIN_DBG("Cleaning up Audio Data, filecount:", main_AudioDataCount);
  for (size_t i = 0; i < main_AudioData.size(); ++i) {
    main_AudioData[i].pcm_count = 0;
    MAIN_DBG("Cleaning up Audio Data, array", static_cast<int>(i));
    main_AudioData[i].pcm_data.reset();
  }
  main_AudioDataCount = 0;
  MAIN_DBG("Cleaning up last bit of Audio Data");
  std::vector<main_AudioDataRecord>().swap(main_AudioData);
}
