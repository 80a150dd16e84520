// Playback following: the more senior of two members leads, the other takes over its engine
// position; and the schedule fingerprint that members compare.
#include "net/RadozedOru.h"

#include <cmath>

#include "engine/BinauralBeat.h"
#include "net/radozedoru_internal.h"

namespace {

// Low 16 bits of x truncated toward zero, for any magnitude: the checksum wraps at 16 bits, and
// taking the remainder in floating point keeps huge or odd values from overflowing an integer.
uint16_t low16Truncated(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = std::fmod(std::trunc(x), 65536.0);
  return static_cast<uint16_t>(static_cast<int32_t>(r));
}

// Frames in one pass of the loaded schedule, counted as the engine counts a pass's end.
uint32_t framesOfOnePass() {
  const double frames = BB_TotalDuration.load() * (2 * BB_AUDIOSAMPLERATE_HALF);
  if (!(frames > 0.0)) return 0;
  if (frames >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(frames);
}

uint16_t clampLoopCount(int loops) {
  if (loops < 0) return 65535;
  if (loops > 32766) return 32767;
  return static_cast<uint16_t>(loops);
}

}  // namespace

void SN_Running_ProcessOutgoingData(SN_Friend *friend_) {
  if (!friend_) return;
  SN_My.CurrentSampleCount = BB_CurrentSampleCount.load();
  SN_My.LoopCount = clampLoopCount(BB_LoopCount.load());
}

void SN_Running_ProcessIncomingData(SN_Friend *friend_) {
  if (!friend_) return;
  if (BB_InCriticalLoopFlag.load() == 1) {
    SN_LOG("Not updating; BB in critical loop");
    return;
  }
  if (friend_->ScheduleFingerprint == SN_My.ScheduleFingerprint) {
    SN_LOG("Same schedule:", unsigned{friend_->ScheduleFingerprint});
  } else {
    SN_LOG("NOT Same schedule:", unsigned{friend_->ScheduleFingerprint});
    SN_LOG("               Me:", unsigned{SN_My.ScheduleFingerprint});
  }
  if (friend_->RunningID == SN_My.RunningID) {
    SN_LOG("Same running:", unsigned{friend_->RunningID});
  } else {
    SN_LOG("NOT Same running:", unsigned{friend_->RunningID});
    SN_LOG("              Me:", unsigned{SN_My.RunningID});
  }
  const int sampleDiff =
      static_cast<int>(BB_CurrentSampleCount.load() - friend_->CurrentSampleCount);
  // Compared in the terms that travel: a friend can send no more than SN_MAX_SENIORITY.
  const uint32_t mySeniority = snSeniority(friend_->TimeLastReceived);
  if (friend_->RunningSeniority > mySeniority) {
    // A position past the end of this member's own pass would end the pass at once, and with
    // it the whole playback on its last loop; whatever sent it, it is not a place to go to.
    if (friend_->CurrentSampleCount >= framesOfOnePass()) {
      SN_LOG("Not following, position outside this schedule:", friend_->CurrentSampleCount);
      return;
    }
    SN_LOG("I Follow, sample diff:", sampleDiff);
    // One atomic store: the generator picks the new position up at its next update frame.
    BB_CurrentSampleCount.store(friend_->CurrentSampleCount);
  } else {
    SN_LOG("I Lead, sample diff:", sampleDiff);
  }
}

uint16_t SN_Running_GetScheduleFingerprint() {
  uint16_t sum = low16Truncated(static_cast<double>(int64_t{BB_VoiceCount} * BB_Loops.load()) *
                                BB_TotalDuration);
  for (int v = 0; BB_Voice && v < BB_VoiceCount; ++v) {
    const BB_VoiceRecord &voice = BB_Voice[v];
    if (voice.entry_count == 0 || !voice.entry) continue;
    for (int e = 0; e < voice.entry_count; ++e) {
      const BB_EntryRecord &entry = voice.entry[e];
      sum = static_cast<uint16_t>(
          sum +
          low16Truncated(entry.duration * (voice.type + 1) * entry.basefreq * entry.beatfreq_half) +
          1);
    }
  }
  SN_ScheduleFingerprint = sum;
  return sum;
}
