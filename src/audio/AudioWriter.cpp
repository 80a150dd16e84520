// The audio writer: renders every loop of the schedule into an audio file on its own thread,
// for the window's export command and the console's -w.
#include "audio/SonaxisAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <sndfile.h>

#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"

std::string main_AudioWriteFile_name = "Sonaxis";
int main_AudioWriteFile_type = SF_FORMAT_WAV;
std::atomic<GThread *> main_AudioWriteFile_thread{nullptr};
std::atomic<int> main_AudioWriteFile_result{0};
int main_AudioWriteFile_quality = 7;

namespace {

// Held while the handle is published and while the writer clears it, so a writer that ends
// at once (the file cannot be created) cannot clear the handle before it has been stored.
std::mutex writerHandleMutex;

// Blocks are collected and handed to libsndfile together: it issues one write() per call,
// and a call per 16 frames would spend most of the export in the kernel. The stop test
// still comes before every 16-frame block, so the file is the same either way.
constexpr int kFramesPerWrite = 4096;
static_assert(kFramesPerWrite % main_AudioWriteFile_blockFrames == 0, "whole blocks");

struct SndfileCloser {
  void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Expected length of all loops in frames, not rounded; 0 for an endless schedule.
double expectedLength() {
  const double frames = BB_Loops.load() * BB_TotalDuration * 44100.0;
  return frames >= 0.0 && frames < 18446744073709551616.0 ? frames : 0.0;
}

// Expected length in frames, only a hint for the formats that use it; the file's real length
// is what the render wrote. All 64 bits are kept: a schedule of all its loops may pass 2^32
// frames (27 hours).
sf_count_t expectedFrames() {
  const double frames = expectedLength() + 0.5;
  if (!(frames < 9223372036854775807.0)) return 0;
  return static_cast<sf_count_t>(frames);
}

// The most frames a WAV file can hold: its RIFF size, which counts the 36 header bytes before
// the data, is 32 bits.
constexpr double kWavFrameLimit = (4294967295.0 - 36) / 4;

// What the file is opened as. A WAV render that may pass 4 GiB (a finite one that long, or an
// endless one) is opened as RF64: libsndfile completes it as RF64 when it grew past the limit
// and as a WAV otherwise. A render known to end below the limit stays the plain WAV with the
// 44-byte header, because the downgraded RF64 is a different WAV: an extensible format chunk
// behind a JUNK chunk, the data at byte 112. A finite render ends within a pass's last update
// and one block of the expected length; the margin is generous, as erring only costs the
// RF64 route.
int fileFormat(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV) {
    // A major format outside the table is tried as 16-bit PCM: libsndfile refuses it, and the
    // failure is reported.
    const main_AudioFormat *written = main_FindAudioFormat(major);
    return major | (written ? written->subtype : SF_FORMAT_PCM_16);
  }
  const int loops = BB_Loops.load();
  const bool fits = loops > 0 && expectedLength() + 64.0 * (loops + 1) < kWavFrameLimit;
  return (fits ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
}

// Hands `count` frames to libsndfile. Lossy encoders get them as floats: the installed
// libsndfile's MP3 encoder mangles 16-bit input (its decoded output is noise), and the codecs
// encode floats anyway, so nothing is lost.
bool writeFrames(SNDFILE *file, const short *frames, int count, std::vector<float> *floats) {
  if (count == 0) return true;
  sf_count_t written;
  if (floats) {
    floats->resize(size_t(count) * 2);
    for (size_t i = 0; i < floats->size(); ++i) (*floats)[i] = frames[i] / 32768.0f;
    written = sf_writef_float(file, floats->data(), count);
  } else {
    written = sf_writef_short(file, frames, count);
  }
  if (written == count) return true;
  MAIN_ERR("Failed to write audio data:", sf_strerror(file));
  return false;
}

// The subtype, names and extensions of one major format, when it is not 16-bit PCM under
// libsndfile's own name and extension. Opus is left out: libsndfile writes it only at 48 kHz.
struct FormatOverride {
  int major, subtype;
  const char *name, *label;
  std::vector<std::string> extensions;
  bool lossy;
};

const std::vector<FormatOverride> &formatOverrides() {
  static const std::vector<FormatOverride> overrides = {
      {SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis", "Ogg Vorbis", {"ogg", "oga"}, true},
      {SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3 (MPEG Layer III)", "MP3", {"mp3"}, true},
      // Its extension is libsndfile's for all three WAV flavours; the plain one comes first.
      {SF_FORMAT_WAV, SF_FORMAT_PCM_16, nullptr, "WAV", {"wav"}, false},
  };
  return overrides;
}

bool canWrite(int major, int subtype) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = major | subtype;
  return sf_format_check(&info) != 0;
}

std::vector<main_AudioFormat> buildFormats() {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  std::vector<main_AudioFormat> out;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const std::string name = info.name ? info.name : "";
    std::string extension = info.extension ? info.extension : "";
    for (char &c : extension) c = char(g_ascii_tolower(c));
    main_AudioFormat format{
        major, SF_FORMAT_PCM_16, name, name.substr(0, name.find(' ')), {extension}, false};
    for (const FormatOverride &o : formatOverrides()) {
      if (o.major != major) continue;
      format.subtype = o.subtype;
      if (o.name) format.name = o.name;
      format.label = o.label;
      format.extensions = o.extensions;
      format.lossy = o.lossy;
    }
    if (format.extensions.front().empty() || !canWrite(major, format.subtype)) continue;
    out.push_back(format);
  }
  return out;
}

// Applies main_AudioWriteFile_quality; only honoured before the first frame is written.
void applyQuality(SNDFILE *file, int major) {
  const main_AudioFormat *format = main_FindAudioFormat(major);
  const int quality = main_AudioWriteFile_quality < 0    ? 0
                      : main_AudioWriteFile_quality > 10 ? 10
                                                         : main_AudioWriteFile_quality;
  double value = quality / 10.0;
  if (major == SF_FORMAT_FLAC) {
    // Lossless: the setting buys a smaller file for more encoding time.
    if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &value, sizeof value) != SF_TRUE)
      MAIN_DBG("Compression level not taken");
  } else if (format && format->lossy) {
    // The MP3 encoder would otherwise keep a constant bit rate that the quality barely moves.
    int mode = SF_BITRATE_MODE_VARIABLE;
    if (major == SF_FORMAT_MPEG &&
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE)
      MAIN_DBG("Variable bit rate not taken");
    // 1.0 is the best quality, the largest file.
    if (sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &value, sizeof value) != SF_TRUE)
      MAIN_DBG("Encoding quality not taken");
  }
}

// Where the render goes while it is written: a new file beside the target, renamed over it
// once closed, so a failed or interrupted encoder never leaves half a file under the user's
// name. Links are followed, so they stay links. A target that exists and is no regular file
// (a named pipe, a device) is written in place: there is nothing to replace.
class RenderTarget {
 public:
  RenderTarget(const char *filename, int major) : final_(filename) {
    // Sound Designer II keeps its header in a second file named after the first, which a
    // rename would leave behind.
    if (major == SF_FORMAT_SD2) return;
    char resolved[PATH_MAX];
    struct stat st {};
    const bool exists = stat(filename, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return;
    if (exists && realpath(filename, resolved)) final_ = resolved;
    const size_t slash = final_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    std::string pattern = dir + "." + base + ".part-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) return;  // opened under the final name, whose failure is then reported
    // The mode a newly created file would get, or the replaced file's own.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    close(fd);
    temporary_ = pattern;
  }
  ~RenderTarget() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
  RenderTarget(const RenderTarget &) = delete;
  RenderTarget &operator=(const RenderTarget &) = delete;

  const char *writePath() const { return temporary_.empty() ? final_.c_str() : temporary_.c_str(); }
  // Puts the closed file in place; false, after saying why, when it cannot be.
  bool commit() {
    if (temporary_.empty()) return true;
    if (rename(temporary_.c_str(), final_.c_str()) != 0) {
      MAIN_ERR("Cannot put the audio file in place:", (final_ + ": " + g_strerror(errno)).c_str());
      return false;
    }
    temporary_.clear();
    return true;
  }

 private:
  std::string final_, temporary_;
};

}  // namespace

const std::vector<main_AudioFormat> &main_AudioFormats() {
  static const std::vector<main_AudioFormat> formats = buildFormats();
  return formats;
}

const main_AudioFormat *main_FindAudioFormat(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  for (const main_AudioFormat &f : main_AudioFormats())
    if (f.major == major) return &f;
  return nullptr;
}

int main_AudioFormatForFileName(const std::string &name) {
  const size_t slash = name.rfind('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= baseStart) return SF_FORMAT_WAV;
  const std::string extension = name.substr(dot + 1);
  for (const main_AudioFormat &f : main_AudioFormats())
    for (const std::string &e : f.extensions)
      if (g_ascii_strcasecmp(e.c_str(), extension.c_str()) == 0) return f.major;
  return SF_FORMAT_WAV;
}

int exportAudioToFile(const char *filename, int format) {
  SF_INFO info{};
  info.frames = expectedFrames();
  info.samplerate = 44100;
  info.channels = 2;
  info.format = fileFormat(format);
  info.sections = 1;
  info.seekable = 0;
  RenderTarget target(filename, info.format & SF_FORMAT_TYPEMASK);
  SndfileHandle file(sf_open(target.writePath(), SFM_WRITE, &info));
  if (!file) {
    MAIN_ERR("Cannot create the audio file:", filename);
    MAIN_ERR(sf_strerror(nullptr));
    std::printf("Unexpected Error : Not able to write that format, sorry.\n");
    std::fflush(stdout);
    return 1;
  }
  // Only honoured before the first frame is written.
  // An RF64 file asked for by name stays one; only the WAV route is completed as a WAV.
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
      (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 &&
      sf_command(file.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE)
    MAIN_ERR("The file stays RF64 even if it ends short:", filename);
  applyQuality(file.get(), info.format & SF_FORMAT_TYPEMASK);

  // The stop flag is left as the caller set it: clearing it here, after the file was created,
  // would swallow a stop that came meanwhile (a Ctrl-C right after -w started).
  BB_Reset();
  std::vector<short> buffer(kFramesPerWrite * 2);
  const main_AudioFormat *written = main_FindAudioFormat(info.format);
  std::vector<float> floatBuffer;
  std::vector<float> *floats = written && written->lossy ? &floatBuffer : nullptr;
  int filled = 0;
  while (!(BB_InfoFlag.load() & BB_COMPLETED) && !BB_WriteStopFlag.load()) {
    BB_MainLoop(&buffer[filled * 2], main_AudioWriteFile_blockFrames * 4);
    filled += main_AudioWriteFile_blockFrames;
    if (filled == kFramesPerWrite) {
      if (!writeFrames(file.get(), buffer.data(), filled, floats)) return 1;
      filled = 0;
    }
  }
  if (!writeFrames(file.get(), buffer.data(), filled, floats)) return 1;
  // Closing completes the header with the real length, and finishes a lossy stream.
  const int closed = sf_close(file.release());
  if (closed != 0) {
    MAIN_ERR("Failed to finish the audio file:", sf_error_number(closed));
    return 1;
  }
  return target.commit() ? 0 : 1;
}

gpointer main_AudioWriteFile(gpointer) {
  MAIN_DBG("Starting Audio Write File thread");
  MAIN_DBG("Audio SF_FORMAT type:", main_AudioWriteFile_type);
  main_AudioWriteFile_result.store(
      exportAudioToFile(main_AudioWriteFile_name.c_str(), main_AudioWriteFile_type));
  GThread *self;
  {
    std::lock_guard<std::mutex> lock(writerHandleMutex);
    self = main_AudioWriteFile_thread.exchange(nullptr);
  }
  MAIN_DBG("Audio Write File thread exiting");
  // Nobody joins the writer; dropping the starter's reference lets it be freed as it ends.
  if (self) g_thread_unref(self);
  return nullptr;
}

int main_AudioWriteFile_start() {
  std::lock_guard<std::mutex> lock(writerHandleMutex);
  if (main_AudioWriteFile_thread.load()) {
    MAIN_ERR("You are already writing one");
    return 1;
  }
  BB_WriteStopFlag.store(0);
  main_AudioWriteFile_result.store(0);
  GError *error = nullptr;
  GThread *thread = g_thread_try_new("audio-writer", main_AudioWriteFile, nullptr, &error);
  if (!thread) {
    std::fprintf(stderr, "g_thread_create failed: %s!!\n", error ? error->message : "unknown");
    g_clear_error(&error);
    main_AudioWriteFile_result.store(1);
    return 1;
  }
  main_AudioWriteFile_thread.store(thread);
  return 0;
}
