// Copies the schedule graph into the engine. The engine never reads the graph; every load
// replaces all engine voices and keeps the playback position, so an edit during playback goes
// on from the same place with the new values.
#include <atomic>

#include "base/SonaxisBase.h"
#include "loader/SonaxisLoader.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

namespace {

// Gives engine voice i the type, mute state and points of graph voice v, then calibrates it.
void copy_voice(int i, const SG_Voice *v) {
  int pointCount = 0;
  SG_CountVoiceDPs(v, &pointCount, nullptr);
  if (!BB_SetupVoice(i, v->type, v->mute, pointCount)) {
    // Without entries the voice has nothing to play; keep it silent, play the rest.
    MAIN_ERR("Out of memory for the entries of voice", i);
    BB_Voice[i].mute = 1;
    return;
  }
  BB_EntryRecord *entry = BB_Voice[i].entry;
  for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint, ++entry) {
    entry->duration = p->duration;
    entry->volume_left = p->volume_left;
    entry->volume_right = p->volume_right;
    entry->basefreq = p->basefreq;
    entry->beatfreq_half = p->beatfreq * 0.5;
  }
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
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) copy_voice(i++, v);
    MAIN_DBG("\tVoices fixed:", BB_FixVoiceDurations());
  }

  // Publishes the new voices to the generator.
  BB_PauseFlag.store(0, std::memory_order_release);
  main_UpdateGUI_ProjectedRuntime();
}
