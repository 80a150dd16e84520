// Copies the schedule graph into the engine. The engine never reads the graph; every load
// replaces all engine voices and keeps the playback position, so an edit during playback goes
// on from the same place with the new values.
#include <atomic>
#include <cmath>

#include "audio/SonaxisAudio.h"
#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "loader/SonaxisLoader.h"
#include "net/RadozedOru.h"

namespace {

// A point's duration may not exceed what one pass holds, so a voice of many of them is what
// the loader has to cut.
static_assert(SG_MAX_DURATION <= BB_MAX_PASS_SECONDS, "a single point must fit into one pass");

// What the engine can count and compute with. The graph may hold anything a file reader put in
// it; the engine's frame counters are 32-bit and its spreads (next value minus this one) must
// stay finite, so a value that is not a finite number plays as 0 and the rest is held within
// what a graph point may hold.
double engineValue(double v, bool *repaired) {
  double held = std::isfinite(v) ? v : 0.0;
  if (held > SG_MAX_VALUE) held = SG_MAX_VALUE;
  if (held < -SG_MAX_VALUE) held = -SG_MAX_VALUE;
  if (!(held == v)) *repaired = true;
  return held;
}

// The duration that still fits into the pass after `start` seconds of the voice.
double engineDuration(double d, double start, bool *repaired, bool *cut) {
  double held = std::isfinite(d) && d > 0 ? d : 0.0;
  if (!(held == d) && d != 0) *repaired = true;
  const double room = BB_MAX_PASS_SECONDS - start;
  if (held > room) {
    held = room > 0 ? room : 0.0;
    *cut = true;
  }
  return held;
}

// Gives engine voice i the type, mute state and points of graph voice v, then calibrates it.
void copyVoice(int i, const SG_Voice *v) {
  int pointCount = 0;
  SG_CountVoiceDPs(v, &pointCount, nullptr);
  if (!BB_SetupVoice(i, v->type, v->mute, pointCount)) {
    // Without entries the voice has nothing to play; keep it silent, play the rest.
    MAIN_ERR("Out of memory for the entries of voice", i);
    BB_Voice[i].mute = 1;
    return;
  }
  BB_EntryRecord *entry = BB_Voice[i].entry;
  bool repaired = false, cut = false;
  double start = 0;
  for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint, ++entry) {
    entry->duration = engineDuration(p->duration, start, &repaired, &cut);
    start += entry->duration;
    entry->volume_left = engineValue(p->volume_left, &repaired);
    entry->volume_right = engineValue(p->volume_right, &repaired);
    entry->basefreq = engineValue(p->basefreq, &repaired);
    entry->beatfreq_half = engineValue(p->beatfreq, &repaired) * 0.5;
  }
  if (repaired) MAIN_ERR("Values out of range play as 0 or at their limit in voice", i);
  if (cut) MAIN_ERR("Voice longer than one pass of the engine holds (27 hours), cut there:", i);
  BB_CalibrateVoice(i);
  // An audio-file voice's description is the file's path; a file that cannot be read leaves
  // the voice without data, silent, and the rest of the schedule plays.
  if (v->type == BB_VOICETYPE_PCM) {
    main_ProcessAudioFile(v->description ? v->description : "", &BB_Voice[i].pcm_data,
                          &BB_Voice[i].pcm_count);
  }
}

}  // namespace

void main_LoadBinauralBeatSoundEngine() {
  // A member whose schedule was just loaded or edited has the least seniority in the group.
  SN_Time_ResetSeniority();
  MAIN_DBG("Copying Graph to BB Engine");

  const int voiceCount = SG_VoiceCount();
  MAIN_DBG("Total number of Voices:", voiceCount);

  // From here until the pause flag is cleared the generator leaves the voices alone. Without
  // memory for the voices the engine reports it and stays empty: it plays silence, and no
  // length is left over from the schedule before.
  const bool ready = BB_InitVoices(voiceCount) != 0;
  if (ready) MAIN_DBG("Preparing sound engine, number of voices:", voiceCount);
  BB_TotalDuration = 0;
  if (ready) {
    int i = 0;
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) copyVoice(i++, v);
    MAIN_DBG("\tVoices fixed:", BB_FixVoiceDurations());
  }

  // Publishes the new voices to the generator.
  BB_PauseFlag.store(0, std::memory_order_release);
  main_UpdateGUI_ProjectedRuntime();
}
