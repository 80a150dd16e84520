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

// Starts the writer thread unless one runs; 0 when started, 1 when not.
int main_AudioWriteFile_start();
// The writer thread's body: renders main_AudioWriteFile_name, stores the result, then clears
// the thread handle.
gpointer main_AudioWriteFile(gpointer data);
// Renders every loop of the schedule into `filename` as 16-bit PCM in the given major format,
// until the last loop ends or BB_WriteStopFlag is set (the caller clears it beforehand); a WAV
// render that may pass 4 GiB is written as RF64, and completed as a WAV if it ends short;
// 0 when written (completely or until stopped), 1 when the file cannot be created or written.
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
extern int main_AudioDataCount;                          // number of records in the store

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
// Non-zero when libsndfile can write 16-bit PCM mono in the major format of `format`.
int main_CheckSndfileFormat(int format);
