// SonaxisAudio: everything that moves engine output somewhere: the audio writer (renders the
// whole schedule into an audio file on its own thread), and later the sound-card output and
// the audio-file store.
#pragma once

#include <atomic>
#include <string>

#include <glib.h>

// ---- Audio writer -------------------------------------------------------------------------
// The writer thread is the only driver of the generator while it runs. The main thread sets
// the name and type before starting it and afterwards only reads main_AudioWriteFile_thread
// (non-null exactly while the writer runs; the writer clears it as its last act) and may set
// BB_WriteStopFlag, which the writer tests before every 16-frame block.

constexpr int main_AudioWriteFile_blockFrames = 16;  // frames rendered between two stop tests

extern std::string main_AudioWriteFile_name;  // file the writer renders to ("Sonaxis" at first)
extern int main_AudioWriteFile_type;          // libsndfile major format, SF_FORMAT_WAV at first
extern std::atomic<GThread *> main_AudioWriteFile_thread;  // the running writer, or null

// Starts the writer thread unless one runs; 0 when started, 1 when not.
int main_AudioWriteFile_start();
// The writer thread's body: renders main_AudioWriteFile_name, then clears the thread handle.
gpointer main_AudioWriteFile(gpointer data);
// Renders every loop of the schedule into `filename` as 16-bit PCM in the given major format;
// 0 when written (completely or until stopped), 1 when the file cannot be created or written.
int exportAudioToFile(const char *filename, int format);
