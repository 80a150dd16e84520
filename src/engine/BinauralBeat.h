// BinauralBeat: the sound engine. It keeps its own copy of the schedule (voices, each an array
// of entries), walks it and renders 16-bit stereo frames at 44100 frames per second.
// Depends on nothing else of the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

// ---- Constants ----------------------------------------------------------------------------

constexpr int BB_COMPLETED = 1;              // info bit: the last loop has ended
constexpr int BB_NEWLOOP = 2;                // info bit: the schedule has wrapped to its start
constexpr int BB_NEWENTRY = 4;               // info bit: some voice moved to another entry
constexpr int BB_UPDATEPERIOD_SAMPLES = 16;  // frames between two parameter updates
constexpr int BB_SIN_SCALER = 16383;         // amplitude of a tone at volume 1.0
constexpr double BB_TWO_PI = 6.283185307179586476925286766559;  // phase wrap
constexpr double BB_SAMPLE_FACTOR = BB_TWO_PI / 44100.0;        // phase step of a 1 Hz tone
constexpr double BB_AUDIOSAMPLERATE_HALF = 22050.0;             // half the frame rate
// Longest pass in seconds that the 32-bit frame positions hold, with room for the generator to
// step past its end; the loader cuts longer voices there.
constexpr double BB_MAX_PASS_SECONDS = 97000.0;

constexpr int BB_VOICETYPE_BINAURALBEAT = 0;  // left base+beat/2, right base-beat/2
constexpr int BB_VOICETYPE_PINKNOISE = 1;     // low-pass filtered noise, independent per channel
constexpr int BB_VOICETYPE_PCM = 2;           // a looped stereo audio file
constexpr int BB_VOICETYPE_ISOCHRONIC = 3;    // base tone in both ears, pulsed at the beat
constexpr int BB_VOICETYPE_MONAURAL = 4;      // base+beat/2 and base-beat/2 summed in both ears
constexpr int BB_VOICETYPE_WHITENOISE = 5;    // flat noise, independent per channel
constexpr int BB_VOICETYPE_BROWNNOISE = 6;    // leaky integrated noise, independent per channel
constexpr int BB_VOICETYPE_COUNT = 7;         // types are 0 to BB_VOICETYPE_COUNT - 1

// ---- Records ------------------------------------------------------------------------------

// One stretch of a voice: its duration and the values at its start; *_end are the next entry's
// start values (the first entry's for the last entry), *_spread are end minus start.
struct BB_EntryRecord {
  double duration;        // seconds
  uint32_t start_sample;  // frame at which the entry begins
  uint32_t end_sample;    // running sum of durations up to and including this one, in frames
  double volume_left, volume_left_end, volume_left_spread;
  double volume_right, volume_right_end, volume_right_spread;
  double basefreq, basefreq_end, basefreq_spread;
  double beatfreq_half, beatfreq_half_end, beatfreq_half_spread;
};

// One voice and its running state. While the generator runs, only `mute` is written from
// outside without BB_VoiceMutex (the voices panel), hence atomic; the generator owns the rest
// between loads.
struct BB_VoiceRecord {
  int type;
  std::atomic<int> mute;
  double total_duration;
  int entry_count;
  int cur_entry;
  BB_EntryRecord *entry;  // entry_count entries, owned by the engine
  double cur_volume_left, cur_volume_right;
  double manual_beatfreq_half;
  double cur_basefreq, cur_beatfreq;
  double phase_inc_left, phase_inc_right;
  uint32_t userfunc_period;
  uint32_t userfunc_counter;
  double phase_left, phase_right;
  int32_t noise_left, noise_right;
  int32_t *pcm_data;  // upper 16 bits feed the left mix, lower 16 the right; owned by the store
  uint32_t pcm_count;
  uint32_t pcm_pos;
  // The isochronic pulse: where the beat's cycle stands (0 to 1, the tone is wanted in its
  // first half) and how far the tone has faded in (0 silent to 1 full), each with its step per
  // frame. BB_SetupVoice starts a voice silent at the start of a cycle, so it fades in.
  double envelope_phase, envelope_phase_inc;
  double envelope_ramp, envelope_ramp_inc;
};

// ---- Globals ------------------------------------------------------------------------------
// Threads: the generator (BB_MainLoop) runs on one audio thread at a time (sound callback,
// export thread or console stream writer); the voices are replaced on the main thread.
// BB_VoiceMutex makes replacing or freeing voices and their audio data exclusive with the
// generator: the generator only try-locks it for each block (on failure the block renders as
// paused: silence, the position still advances), so it never waits. BB_InitVoices locks it,
// sets BB_PauseFlag and frees; the loader then fills the new voices outside the lock while the
// pause flag keeps the generator away, and publishes them by clearing the flag (release store,
// the generator's load is acquire). BB_ResetAllVoices and BB_Reset lock it to move the voices'
// entry cursors; the audio-file store locks it around BB_NullAllPCMData and its frees.
// BB_Voice and BB_VoiceCount change only under the mutex: a thread other than the main thread
// that reads the voices takes it. BB_UserFunc runs with the mutex held, so it must not call the
// functions that take it. The single words below are written by one thread and read by others,
// so they are atomic; the generator reads the settings once per 16-frame update.
// BB_DebugFlag and BB_UserFunc are set before the generator starts.

extern BB_VoiceRecord *BB_Voice;              // the voices (main thread, under BB_VoiceMutex)
extern int BB_VoiceCount;                     // number of voices (main thread, under BB_VoiceMutex)
extern std::atomic<double> BB_TotalDuration;  // schedule length in seconds: the longest voice
extern std::atomic<uint32_t> BB_CurrentSampleCount;        // position in this pass, frames
extern std::atomic<uint32_t> BB_CurrentSampleCountLooped;  // frames of completed passes
extern std::atomic<int> BB_InfoFlag;                 // BB_COMPLETED | BB_NEWLOOP | BB_NEWENTRY
extern std::atomic<int> BB_Loops;                    // passes to play; 0 is endless
extern std::atomic<int> BB_LoopCount;                // passes still to play, counting down
extern std::atomic<double> BB_VolumeOverall_left;    // master gain of the left mix
extern std::atomic<double> BB_VolumeOverall_right;   // master gain of the right mix
extern std::atomic<int> BB_StereoSwap;               // non-zero exchanges the channels
extern std::atomic<int> BB_PauseFlag;                // 1: render silence, leave voices alone
extern std::atomic<int> BB_InCriticalLoopFlag;       // 1 while the generator works on voices
extern std::atomic<int> BB_ManualFreqOffsetControl;  // non-zero: beat from manual_beatfreq_half
extern std::atomic<int> BB_WriteStopFlag;            // stops a stream or file writer; left set
extern std::atomic<uint32_t> BB_FileByteCount;       // data bytes for the WAV header
extern int BB_DebugFlag;                             // the engine's debug log switch
extern void (*BB_UserSleep)(unsigned long microseconds);  // start-up's sleep (main_Sleep)
extern void (*BB_UserFunc)(int voice);  // optional hook at a binaural voice's half beat
extern std::atomic<uint32_t> BB_mcgn;   // random generator state
extern std::atomic<uint32_t> BB_srgn;
extern std::mutex BB_VoiceMutex;  // exclusion between the generator and voice replacement

// ---- Voices -------------------------------------------------------------------------------

// Pauses the generator and replaces any voices by `count` fresh ones (takes BB_VoiceMutex);
// 1 on success, 0 when memory ran out (then no voices exist).
int BB_InitVoices(int count);
// The loader calls the next four between BB_InitVoices and clearing BB_PauseFlag.
// Gives a voice its type, mute state and a zeroed array of entries; 1 on success, 0 on failure.
int BB_SetupVoice(int voice, int type, int mute, int entryCount);
// Derives the entries' frame positions, end values and spreads and the voice's total duration;
// 1, or 0 for a voice number that does not exist.
int BB_CalibrateVoice(int voice);
// Sets BB_TotalDuration to the longest voice and returns it in whole seconds.
int BB_DetermineTotalDuration();
// Lengthens every shorter voice so all end together; returns how many were lengthened.
int BB_FixVoiceDurations();
// Rewinds the engine to the start of the schedule (takes BB_VoiceMutex).
void BB_Reset();
// Sets every voice's current entry to 0 (takes BB_VoiceMutex).
void BB_ResetAllVoices();
// Detaches every voice from audio-file data; the caller holds BB_VoiceMutex.
void BB_NullAllPCMData();
// Frees all entries and voices (takes BB_VoiceMutex).
void BB_CleanupVoices();

// ---- Generator ----------------------------------------------------------------------------

// Fills `buffer` with byteCount/4 stereo frames of 16-bit samples, saturated. Never blocks.
void BB_MainLoop(void *buffer, int byteCount);
// Lanes of the sine the generator evaluates at once: 8 (AVX-512), 4 (AVX2) or 2 (SSE2) with
// glibc's vector sine, 1 with the scalar sin. At start-up the widest the processor has, or 1
// when the environment sets SONAXIS_SCALAR_SINE=1 or the engine was built with the CMake
// option SONAXIS_SCALAR_SINE (other architectures always have 1).
int BB_SineLanes();
// Selects the sine for the blocks that follow: 1 the scalar sin, 2, 4 or 8 the vector sine of
// that width when the processor has it, 0 the widest it has; returns the lanes now in use. For
// comparing the two paths.
int BB_SelectSineLanes(int lanes);
// The next random number.
uint32_t BB_Rand();
// A random number between -1 and 1.
double BB_Rand_pm();
// Seeds the random generator.
void BB_SeedRand(unsigned int mcgnSeed, unsigned int srgnSeed);
// Writes the 44-byte WAV header with the current BB_FileByteCount as data size (a RIFF size
// past 32 bits is written as 0xFFFFFFFF).
void BB_WriteWAVHeaderToStream(FILE *stream);
// Writes a WAV header and the whole schedule until the last loop completes or BB_WriteStopFlag
// is set (a flag already set before the call leaves only the header); 1, or 0 when the stream
// refused data (the writer then stops). The header holds the expected size, or 0xFFFFFFFF
// ("until the end of the stream") when the stream is endless or longer than 4 GiB.
int BB_WriteWAVToStream(FILE *stream);
