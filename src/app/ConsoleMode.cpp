// Console mode: the one action the command line asked for, with the optional progress line.
// Each action is its own function; main_RunCmdLineMode picks the first whose option was given.
#include "app/SonaxisMain.h"

#include <sys/stat.h>

#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

namespace {

const char *const kClearScreen = "\033[2J";
const char *const kCursorToRow14 = "\033[14;1H";
const char *const kCursorToRow2 = "\033[2;1H";
const char *const kEraseToEndOfLine = "\033[K";

// The console polls once a second; it sleeps in short slices so that an interrupt, the
// writer's end or the schedule's end is acted on at once instead of up to a second later.
constexpr unsigned long kPollMicroseconds = 1000000;
constexpr unsigned long kSliceMicroseconds = 10000;

bool scheduleCompleted() { return (BB_InfoFlag.load() & BB_COMPLETED) != 0; }

// Sleeps until the next poll, or less when an interrupt came or `ended` holds.
template <typename Ended>
void waitForNextPoll(unsigned long microseconds, Ended ended) {
  for (unsigned long slept = 0; slept < microseconds; slept += kSliceMicroseconds) {
    if (main_InterruptFlag.load() || ended()) return;
    main_Sleep(kSliceMicroseconds);
  }
}

void repaintProgress() {
  main_UpdateTerminalGUI(stdout);
  std::fflush(stdout);
}

// True when both names lead to the same existing file, whatever links lie between them.
bool sameFile(const std::string &a, const std::string &b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the engine holds a schedule to render; when not, says why, naming the file. Without
// one the engine renders silence and never completes: -w would fill the disk, -o and -p would
// never end.
bool scheduleReady() {
  const char *file = main_sCurrentSonaxisFilenameAndPath.c_str();
  if (main_ScheduleLoadResult != 0 || BB_VoiceCount == 0) {
    MAIN_ERR("Schedule file not loaded, nothing rendered:", file);
    return false;
  }
  if (!(BB_TotalDuration.load() > 0.0)) {
    MAIN_ERR("Schedule lasts no time at all, nothing rendered:", file);
    return false;
  }
  return true;
}

// -s: the two-voice default graph with the settings of a new schedule, so that nothing of the
// loaded file (its title, an endless loop count, its volumes) passes into the new file. Run in
// the shelf's directory it would put a schedule among the presets, so it refuses there (1).
int consoleWriteDefaultSchedule() {
  const std::string shelf = main_PresetDirectory();
  if (!shelf.empty() && sameFile(".", shelf)) {
    MAIN_ERR("Not writing schedule.sonaxis among the presets in", shelf.c_str());
    return 1;
  }
  SG_SetupDefaultDataPoints(2);
  main_ResetScheduleInfo();
  main_SetLoops(1);
  BB_VolumeOverall_left.store(1.0);
  BB_VolumeOverall_right.store(1.0);
  BB_StereoSwap.store(0);
  // It goes to the working directory, beside whatever the user is working on.
  main_XMLWriteFile("schedule.sonaxis");
  MAIN_DBG("Wrote default sonaxis_schedule.txt file");
  return 0;
}

// -w: the audio writer renders, in the format the file name's extension names, on its own thread;
// this thread shows progress and waits until the writer has closed its file. 0 when the file was
// written (completely or until stopped), 1 when it could not be created or written, or when it is
// the schedule file itself.
int consoleWriteFile() {
  // Writing over the schedule would destroy it, and the next start would import the audio
  // file as a plain-text schedule.
  if (sameFile(main_AudioWriteFile_name, main_sCurrentSonaxisFilenameAndPath)) {
    MAIN_ERR("Not writing over the schedule file being rendered:",
             main_AudioWriteFile_name.c_str());
    return 1;
  }
  if (cmdline_i > 0) {
    std::fputs(kClearScreen, stderr);
    std::fputs(kCursorToRow14, stderr);
  }
  // The name's extension picks the format, WAV when it names none that is written.
  main_AudioWriteFile_type = main_AudioFormatForFileName(main_AudioWriteFile_name);
  const main_AudioFormat *format = main_FindAudioFormat(main_AudioWriteFile_type);
  std::fprintf(stderr, "Writing %s data to file %s... \n", format ? format->label.c_str() : "WAV",
               main_AudioWriteFile_name.c_str());
  int result = main_AudioWriteFile_start();
  if (result == 0) {
    const auto writerEnded = [] { return !main_AudioWriteFile_thread.load(); };
    while (!writerEnded()) {
      // After a Ctrl-C the writer stops after its current block. The handler has set the stop
      // flag already, but main_AudioWriteFile_start clears it, so one that came just before
      // the start is passed on again here.
      if (main_InterruptFlag.load()) {
        BB_WriteStopFlag.store(1);
        main_Sleep(kSliceMicroseconds);
        continue;
      }
      if (cmdline_i > 0) repaintProgress();
      waitForNextPoll(kPollMicroseconds, writerEnded);
    }
    result = main_AudioWriteFile_result.load();
  }
  if (cmdline_i > 0) std::fputs(kCursorToRow14, stderr);
  return result;
}

// -o: the WAV stream on standard output, rendered on this thread. Nothing else may write to
// standard output meanwhile, so the data can be piped into an encoder.
void consoleStream() {
  BB_WriteWAVToStream(stdout);
  std::fflush(stdout);
}

// Waits, showing progress, until the running stream has played the schedule to its end and
// that end has been heard, or until an interrupt.
void waitForPlaybackEnd() {
  while (playAudio_SoundStream.load() && !scheduleCompleted() && !main_InterruptFlag.load()) {
    if (cmdline_i > 0) repaintProgress();
    waitForNextPoll(kPollMicroseconds, scheduleCompleted);
  }
  // The generator runs ahead of the loudspeaker by the output latency: let the end of the
  // schedule be heard before the shutdown stops the stream.
  const auto latency = static_cast<unsigned long>(playAudio_SoundLatency() * 1e6);
  waitForNextPoll(latency, [] { return false; });
}

// -p: the sound card's callback drives the generator; this thread shows progress and waits
// for the end of the schedule. The stream is closed by the shutdown that follows.
void consolePlay() {
  if (main_playAudio_SoundInit() != 0) {
    // No stream was recorded; the shutdown that follows shuts PortAudio down.
    MAIN_DBG("Couldn't intialize the sound system, exiting");
    return;
  }
  MAIN_DBG("Writing to sound system");
  if (cmdline_i > 0) {
    std::fputs(kClearScreen, stderr);
    std::fputs(kCursorToRow14, stderr);
  }
  const PaError started = playAudio_SoundStart();
  if (started == paNoError) {
    waitForPlaybackEnd();
  } else {
    // A stream that does not run would never reach the end of the schedule.
    MAIN_ERR("Couldn't start the sound stream:", Pa_GetErrorText(started));
  }
  if (cmdline_i > 0) std::fputs(kCursorToRow14, stderr);
}

}  // namespace

void main_UpdateTerminalGUI(FILE *stream) {
  main_FormatProgressString();
  std::fputs(kCursorToRow2, stream);
  std::fputs(main_sTmp, stream);
  std::fputs(kEraseToEndOfLine, stream);
}

int main_RunCmdLineMode() {
  sonaxis_pauseflag = 0;
  if (main_InterruptFlag.load()) return 0;  // interrupted during start-up
  if (cmdline_s > 0) {
    // -s has priority over every rendering action, and needs no loaded schedule.
    return consoleWriteDefaultSchedule();
  }
  if (cmdline_w + cmdline_o + cmdline_p == 0) return 0;  // only -i: nothing to do
  if (!scheduleReady()) return 1;
  if (cmdline_w > 0) return consoleWriteFile();
  if (cmdline_o > 0) {
    consoleStream();
    return 0;
  }
  consolePlay();
  return 0;
}
