// SonaxisAudio: everything that moves engine output somewhere, and the audio files it plays:
// the audio writer (renders the whole schedule into an audio file on its own thread), the
// sound-card output, and the store of decoded audio files that audio-file voices play.
#pragma once

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

// ---- Audio writer -------------------------------------------------------------------------
// The writer thread is the only driver of the generator while it runs. The main thread sets
// the name and type before starting it and afterwards only reads main_AudioWriteFile_thread
// (non-null exactly while the writer runs; the writer clears it as its last act) and
// main_AudioWriteFile_result, and may set BB_WriteStopFlag, which the writer tests before every
// 16-frame block. Only main_AudioWriteFile_start clears that flag, before the thread exists, so
// a stop that comes while the file is being created is never lost.

constexpr int main_AudioWriteFile_blockFrames = 16;  // frames rendered between two stop tests

extern std::string main_AudioWriteFile_name;  // file the writer renders to ("Sonaxis" at first)
extern int main_AudioWriteFile_type;          // libsndfile major format, SF_FORMAT_WAV at first
extern std::atomic<GThread *> main_AudioWriteFile_thread;  // the running writer, or null
extern std::atomic<int> main_AudioWriteFile_result;  // the last writer's exportAudioToFile result

// Encoder setting for the formats that take one, 0 (lowest quality, smallest file) to 10
// (highest quality); FLAC, being lossless, takes it as its compression effort. 7 at first.
extern int main_AudioWriteFile_quality;

// One format the writer can write: a libsndfile major format and the subtype it is written
// with, 16-bit PCM where the format takes it, else its one codec (Vorbis, MPEG Layer III).
struct main_AudioFormat {
  int major;                            // SF_FORMAT_WAV, SF_FORMAT_OGG, ...
  int subtype;                          // SF_FORMAT_PCM_16, SF_FORMAT_VORBIS, ...
  std::string name;                     // shown in the export dialog's list
  std::string label;                    // short name: "WAV", "FLAC", "MP3", "Ogg Vorbis"
  std::vector<std::string> extensions;  // lower case, without the dot; the first is written
  bool lossy;                           // a lossy codec: the decoded frames are not the render's
};

// The writable formats, in libsndfile's order of major formats: those whose subtype the
// installed libsndfile accepts for 44100 Hz stereo. Built on first use.
const std::vector<main_AudioFormat> &main_AudioFormats();
// The writable format of the major format of `format` (its subtype bits ignored), or null.
const main_AudioFormat *main_FindAudioFormat(int format);
// The major format that a file name's extension (the last component's, case-insensitive)
// asks for; SF_FORMAT_WAV when the name has none or one no writable format uses.
int main_AudioFormatForFileName(const std::string &name);

// Starts the writer thread unless one runs; 0 when started, 1 when not.
int main_AudioWriteFile_start();
// The writer thread's body: renders main_AudioWriteFile_name, stores the result, then clears
// the thread handle.
gpointer main_AudioWriteFile(gpointer data);
// Renders every loop of the schedule into `filename` in the given major format, with that
// format's subtype from main_AudioFormats() and main_AudioWriteFile_quality, until the last
// loop ends or BB_WriteStopFlag is set (the caller clears it beforehand); a WAV render that
// may pass 4 GiB is written as RF64, and completed as a WAV if it ends short. The file is
// written under a temporary name beside `filename` (beside a link's target, keeping a replaced
// file's mode) and renamed to it once closed, so a failed export leaves no partial file under
// that name; a named pipe or device, and Sound Designer II with its second file, are written
// in place. 0 when written (completely or until
// stopped), 1 when the file cannot be created, encoded, written or renamed.
int exportAudioToFile(const char *filename, int format);

// ---- Sound-card output --------------------------------------------------------------------
// The main thread opens, starts, stops and closes the stream; PortAudio's own thread runs the
// callback, which reads playAudio_SoundStream and renders only through BB_MainLoop.

constexpr int playAudio_DefaultDevice = -255;  // device number meaning "the library's default"

extern std::atomic<PaStream *> playAudio_SoundStream;  // the open output stream, or null
extern int playAudio_SoundDevice;  // output device; playAudio_DefaultDevice picks the default

// Opens the output stream (44100 frames/s, 16-bit stereo, 4096-frame buffers) on
// playAudio_SoundDevice; writes the result text into `message` (520 bytes); 0 open, 1 failed.
int playAudio_SoundInit(char *message);
// Starts PortAudio with its device scan's messages to standard error shown only with -d.
int playAudio_Initialize();
// Starts the open stream; returns PortAudio's error code.
int playAudio_SoundStart();
// Stops and closes the stream, shuts PortAudio down, forgets the device; PortAudio's code.
int playAudio_SoundCleanup();
// Seconds from a buffer's rendering to its being heard on the open stream; 0 when none is open.
double playAudio_SoundLatency();
// The stream callback: fills each buffer from the engine, silence when no stream is recorded.
int playAudio_SoundCallback(const void *input, void *output, unsigned long frames,
                            const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags status,
                            void *userData);
// Opens the sound output and shows the result in the status bar (window) or the debug log.
int main_playAudio_SoundInit();

// ---- Audio-file store ---------------------------------------------------------------------
// Main thread only. Voices hold copies of a record's pcm_data and pcm_count, never owning them;
// main_CleanupAudioFileData detaches them under BB_VoiceMutex before it frees anything.

// One decoded audio file.
struct main_AudioDataRecord {
  std::unique_ptr<int32_t[]> pcm_data;  // frames: first channel bits 0-15, second bits 16-31
  uint32_t pcm_count;                   // number of frames
  std::string filename;                 // the path the file was read from: the key
};

extern std::vector<main_AudioDataRecord> main_AudioData;  // files read so far, in first use
extern int main_AudioDataCount;                           // number of records in the store

// Gives a voice a file's frames, reading the file on first use of its path; a relative name is
// looked for beside the current schedule file, then in the working directory. On failure the
// voice gets none (it stays silent) and nothing is recorded.
void main_ProcessAudioFile(const char *filename, int32_t **pcm_data, uint32_t *pcm_count);
// Reads one audio file of 1 or 2 channels into a new array (free with delete[]); 0 ok, 1 failed.
int main_LoadSoundFile(const char *filename, int32_t **pcm_data, uint32_t *pcm_count);
// Detaches every engine voice from audio-file data and empties the store.
void main_CleanupAudioFileData();
// 0 when libsndfile answers with its version, -1 (after telling the user) when it does not.
int main_CheckSndfileVersion();
// Non-zero when the major format of `format` is one of main_AudioFormats().
int main_CheckSndfileFormat(int format);
