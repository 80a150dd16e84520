// Per-friend timing: delay, round trip and clock offset, and this member's seniority.
#include "net/RadozedOru.h"

#include <glib.h>

#include "net/radozedoru_internal.h"

// Stamps each send and receipt with the wall clock in microseconds, derives a friend's timing from
// the two stamps, then passes control to the playback step. Seniority restarts from the moment
// stored here.
void SN_Time_ResetSeniority() { SN_My.SeniorityStart.store(g_get_real_time()); }

void SN_Time_ProcessOutgoingData(SN_Friend *friend_) {
  if (!friend_) return;
  friend_->TimeLastSent = g_get_real_time();
  // A newcomer is answered before its first packet is counted, so there is no receipt time to
  // measure from yet.
  if (friend_->PacketsReceived != 0) {
    friend_->DelayOnMe = static_cast<uint32_t>(friend_->TimeLastSent - friend_->TimeLastReceived);
    SN_LOG("Delay on Me:", friend_->DelayOnMe);
  }
  // Refreshes the sample and loop counts that SN_ProcessOutgoingData copies into the packet
  // afterwards.
  SN_Running_ProcessOutgoingData(friend_);
}

int SN_Time_ProcessIncomingData(SN_Friend *friend_) {
  if (!friend_) return -1;
  friend_->TimeLastReceived = g_get_real_time();
  // The caller has already counted this packet, so playback following starts with the second.
  if (friend_->PacketsReceived <= 1) {
    SN_LOG("Haven't known Friend long enough to share Time");
    return -1;
  }
  friend_->PacketRoundTrip =
      static_cast<int32_t>(friend_->TimeLastReceived - friend_->TimeLastSent);
  SN_LOG("PacketRoundTrip time:", friend_->PacketRoundTrip);
  const double roundTrip = static_cast<uint32_t>(friend_->PacketRoundTrip);
  if (friend_->Offset == 0) {
    friend_->Offset = roundTrip * 0.5;
    SN_LOG("New friend, starting Offset at:", friend_->Offset);
  } else {
    // Smoothing that settles at half the round trip: 20000 with a round trip of 60000 gives 18000
    // + 3000 = 21000, heading for 30000.
    friend_->Offset = friend_->Offset + (-0.1 * friend_->Offset) + 0.05 * roundTrip;
    SN_LOG("Offset from Friend:", friend_->Offset);
  }
  SN_Running_ProcessIncomingData(friend_);
  return 0;
}
