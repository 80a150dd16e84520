// Copies the schedule graph into the engine. The engine never reads the graph; every load
// replaces all engine voices and keeps the playback position, so an edit during playback goes
// on from the same place with the new values.
#include <atomic>

#include "app/SonaxisMain.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

void main_LoadBinauralBeatSoundEngine() {
  // A member whose schedule was just loaded or edited has the least seniority in the group.
  SN_Time_ResetSeniority();
  MAIN_DBG("Copying Graph to BB Engine");

  int voiceCount = 0;
  for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) ++voiceCount;
  MAIN_DBG("Total number of Voices:", voiceCount);

  // From here until the pause flag is cleared the generator leaves the voices alone.
  const bool ready = BB_InitVoices(voiceCount) != 0;
  if (!ready && voiceCount > 0) {
    MAIN_ERR("Out of memory for the sound engine's voices:", voiceCount);
  }
  if (ready) {
    MAIN_DBG("Preparing sound engine, number of voices:", voiceCount);
    BB_TotalDuration = 0;
    int i = 0;
    for (const SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice, ++i) {
      int pointCount = 0;
      for (const SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) ++pointCount;
      if (!BB_SetupVoice(i, v->type, v->mute, pointCount)) {
        // Without entries the voice has nothing to play; keep it silent, play the rest.
        MAIN_ERR("Out of memory for the entries of voice", i);
        BB_Voice[i].mute = 1;
        continue;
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
      // An audio-file voice's description is the file's path; a file that cannot be read
      // leaves the voice without data, silent, and the rest of the schedule plays.
      if (v->type == BB_VOICETYPE_PCM) {
        main_ProcessAudioFile(v->description ? v->description : "", &BB_Voice[i].pcm_data,
                              &BB_Voice[i].pcm_count);
      }
    }
    MAIN_DBG("\tVoices fixed:", BB_FixVoiceDurations());
  }

  // Publishes the new voices to the generator.
  BB_PauseFlag.store(0, std::memory_order_release);
  main_UpdateGUI_ProjectedRuntime();
}
