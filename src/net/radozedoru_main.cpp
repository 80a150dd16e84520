// The network service: its thread, one receive window and one packet per turn, the handling
// of every packet, the join handshake and introductions.
#include "net/RadozedOru.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <glib.h>
#include <unistd.h>

#include "base/Platform.h"
#include "net/radozedoru_internal.h"

namespace {

// The service thread; joined by every stop, so the socket and the list are only released once
// nothing can touch them any more.
std::thread serviceThread;
// The thread reports its end (SN_My.State becoming SN_STATE_STOPPED) through this pair, so a
// stop waits exactly as long as the thread needs.
std::mutex stoppedMutex;
std::condition_variable stoppedSignal;

constexpr auto kStopWait = std::chrono::milliseconds(500);

void reportStopped() {
  {
    std::lock_guard<std::mutex> lock(stoppedMutex);
    SN_My.State.store(SN_STATE_STOPPED);
  }
  stoppedSignal.notify_all();
}

// At most `perSecond` events a second, in bursts of up to as many: a bucket of that many
// tokens, refilled evenly from SN_RateClock. Counted in millionths of a token per microsecond.
class RateBudget {
 public:
  explicit RateBudget(int perSecond) : perSecond_(perSecond) {}
  void refill() { started_ = false; }
  bool take() {
    const int64_t full = int64_t{perSecond_} * kWhole;
    const int64_t now = SN_RateClock();
    if (!started_) {
      started_ = true;
      tokens_ = full;
      stamp_ = now;
    } else if (now > stamp_) {
      tokens_ = std::min(full, tokens_ + std::min<int64_t>(now - stamp_, kWhole) * perSecond_);
      stamp_ = now;
    }
    if (tokens_ < kWhole) return false;
    tokens_ -= kWhole;
    return true;
  }

 private:
  static constexpr int64_t kWhole = 1000000;
  int perSecond_;
  bool started_ = false;
  int64_t stamp_ = 0;
  int64_t tokens_ = 0;
};

// Strangers taken on as friends, and invitations that introductions cause: both are work
// (a record, a packet out) that anyone can ask for with one datagram. Under SN_Mutex.
RateBudget newFriends(SN_NEW_FRIENDS_PER_SECOND);
RateBudget invitations(SN_INVITES_PER_SECOND);

// With the list full, the oldest newcomer that never answered makes room: a real member answers
// its first answer within a round trip, so a stranger that has not is almost surely made up,
// and friends that answered are never pushed out by strangers.
bool makeRoom() {
  if (SN_FriendList_FriendCount() < SN_MAX_FRIENDS) return true;
  for (SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
    if (!snHasAnswered(f)) {
      SN_LOG("Friend list full, dropping newcomer:");
      SN_PrintAddressInfo(f->ID, f->IP, f->Port);
      SN_FriendList_DeleteFriend(f);
      return true;
    }
  }
  return false;
}

// One turn's choice of addressee: the next friend in turn that has not been silent too long.
SN_Friend *nextResponsiveFriend() {
  SN_Friend *f = SN_FriendList_NextFriend();
  while (f && ++f->Unanswered > SN_MAX_UNANSWERED) {
    SN_LOG("Unresponsive, defriending:");
    SN_PrintAddressInfo(f->ID, f->IP, f->Port);
    SN_FriendList_DeleteFriend(f);
    f = SN_FriendList_NextFriend();
  }
  return f;
}

}  // namespace

int SN_start() {
  if (SN_My.State.load() != SN_STATE_STOPPED || serviceThread.joinable()) {
    SN_LOG("Radozedoru already running");
    return 0;
  }
  SN_LOG("Size of SN_CommBuffer:", SN_COMMBUFFER_SIZE);
  if (SN_init() != 0) {
    std::perror("Init Network Failed");
    SN_cleanup();
    SN_My.State.store(SN_STATE_STOPPED);
    return -1;
  }
  SN_My.State.store(SN_STATE_RUNNING);
  try {
    serviceThread = std::thread(SN_MainLoop);
  } catch (const std::system_error &e) {
    SN_LOG_ERROR("g_thread_create failed:");
    SN_LOG(e.what());
    SN_My.State.store(SN_STATE_STOPPED);
    SN_cleanup();
    return -1;
  }
  SN_LOG("Radozedoru server thread created successfully");
  return 0;
}

void SN_stop() {
  if (SN_My.State.load() == SN_STATE_RUNNING) {
    SN_My.State.store(SN_STATE_STOPPING);
    std::unique_lock<std::mutex> lock(stoppedMutex);
    for (int i = 0; i < SN_STOP_WAITS && SN_My.State.load() != SN_STATE_STOPPED; ++i) {
      SN_LOG("Waiting for sonaxisnet shutdown...");
      stoppedSignal.wait_for(lock, kStopWait,
                             [] { return SN_My.State.load() == SN_STATE_STOPPED; });
    }
    if (SN_My.State.load() != SN_STATE_STOPPED) SN_LOG("Forcing sonaxisnet shutdown");
  }
  // Even a forced stop waits for the thread: it is at most one short readiness wait or one
  // packet away from seeing the request, and the socket and list must outlive it.
  if (serviceThread.joinable()) serviceThread.join();
  SN_LOG("Connection to RadozedOru was terminated");
  SN_My.State.store(SN_STATE_STOPPED);
  SN_cleanup();
}

int SN_init() {
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  SN_FriendList_DeleteAll();
  if (SN_My.Socket >= 0) main_CloseSocket(SN_My.Socket);
  SN_My.LoopCount = 0;
  SN_My.IP = 0;
  SN_My.Port = 0;
  SN_My.ID = 0;
  SN_My.FriendCount = 0;
  SN_My.RunningID = 0;
  SN_My.CurrentSampleCount = 0;
  SN_My.Socket = -1;
  SN_My.ScheduleFingerprint = SN_ScheduleFingerprint;
  SN_My.State.store(SN_STATE_STOPPED);
  SN_Time_ResetSeniority();
  newFriends.refill();
  invitations.refill();

  SN_My.Socket = SN_Socket_MakeUDP(SN_DEFAULT_PORT);
  if (SN_My.Socket < 0) {
    std::perror("Socket creation failed");
    SN_LOG("Going to try socket creation on a different port:");
    SN_My.Socket = SN_Socket_MakeUDP(0);
    if (SN_My.Socket < 0) {
      std::perror("SN_Socket_MakeUDP failed again");
      SN_LOG_ERROR("Failed to start Radozedoru");
      return -1;
    }
  }
  const int64_t now = g_get_real_time();
  std::srand(static_cast<unsigned>(snSeconds(now) + now % 1000000));
  if (SN_Socket_SetLocalInfo() != 0) {
    SN_LOG_ERROR("Couldn't get local address (shouldn't happen)");
    return -1;
  }
  SN_LOG("Socket Creation successful on:");
  SN_PrintAddressInfo(SN_My.ID, SN_My.IP, SN_My.Port);
  SN_Socket_SetBlocking(SN_My.Socket, 0);
  SN_LOG("Successfully started Radozedoru");
  return 0;
}

void SN_cleanup() {
  SN_LOG("Cleaning up sonaxisnet");
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  if (SN_My.Socket >= 0) {
    main_CloseSocket(SN_My.Socket);
    SN_My.Socket = -1;
  }
  SN_PrintFriends();
  SN_FriendList_DeleteAll();
}

void SN_MainLoop() {
  SN_LOG("Entering RadozedOru MainLoop ()...");
  unsigned char datagram[SN_COMMBUFFER_SIZE];
  while (SN_My.State.load() == SN_STATE_RUNNING) {
    SN_Socket_RecvMessage(SN_My.Socket, datagram, SN_COMMBUFFER_SIZE, SN_RECV_WINDOW_SECONDS, 0);
    if (SN_My.State.load() != SN_STATE_RUNNING) break;
    std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
    SN_ProcessOutgoingData(nextResponsiveFriend());
  }
  reportStopped();
}

void SN_ProcessOutgoingData(SN_Friend *friend_) {
  if (!friend_) return;
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  const SN_Friend *intro = SN_FriendList_RandomFriend(friend_);
  SN_LOG("Current friend count:", unsigned{SN_My.FriendCount});
  SN_Time_ProcessOutgoingData(friend_);

  SN_CommBuffer &p = SN_SendBuffer;
  p = SN_CommBuffer{};
  p.msgtype = 0;
  p.Time_DelayOnMe = friend_->DelayOnMe;
  p.FriendCount = SN_My.FriendCount;
  p.InviteID = intro ? intro->ID : 0;
  p.InviteIP = intro ? intro->IP : 0;
  p.InvitePort = intro ? intro->Port : 0;
  p.ID = SN_My.ID;
  p.RunningID = SN_My.RunningID;
  p.ScheduleFingerprint = SN_My.ScheduleFingerprint;
  p.RunningSeniority = snSeniority(friend_->TimeLastSent);
  p.CurrentSampleCount = SN_My.CurrentSampleCount;
  p.LoopCount = SN_My.LoopCount;

  unsigned char wire[SN_COMMBUFFER_SIZE];
  SN_CommBuffer_Encode(&p, wire);
  SN_Socket_SendMessage(SN_My.Socket, wire, SN_COMMBUFFER_SIZE, friend_->IP, friend_->Port);
}

void SN_ProcessIncomingData(const unsigned char *buffer, int size, uint32_t ip, uint16_t port) {
  // Only whole packets count: anything else is noise or a foreign protocol, and half of it
  // must not be mixed with what an earlier packet left behind.
  if (size != SN_COMMBUFFER_SIZE || !buffer) {
    SN_LOG("Dropped datagram of wrong size:", size);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  SN_CommBuffer &p = SN_RecvBuffer;
  SN_CommBuffer_Decode(buffer, &p);
  if (p.ID == SN_My.ID) {
    SN_LOG_ERROR("Apparently I have several IP addresses and am contacting myself!");
    return;
  }
  SN_Friend *f = SN_FriendList_GetFriend(p.ID, ip, port);
  if (!f) f = SN_ProcessNewFriend(p.ID, ip, port);
  if (!f) return;
  SN_LOG("Got data from:");
  SN_PrintAddressInfo(p.ID, ip, port);
  if (p.msgtype != 0) {
    SN_LOG("Message type NOT PROCESSED");
    return;
  }
  f->Unanswered = 0;
  ++f->PacketsReceived;
  f->ID = p.ID;
  f->FriendCount = p.FriendCount;
  f->RunningID = p.RunningID;
  f->ScheduleFingerprint = p.ScheduleFingerprint;
  f->RunningSeniority = p.RunningSeniority;
  f->CurrentSampleCount = p.CurrentSampleCount;
  SN_Time_ProcessIncomingData(f);
  SN_ProcessInviteData(p.InviteID, p.InviteIP, p.InvitePort);
}

SN_Friend *SN_ProcessNewFriend(uint32_t id, uint32_t ip, uint16_t port) {
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  if (!newFriends.take()) {
    SN_LOG("Not adding friend, too many newcomers per second:", SN_NEW_FRIENDS_PER_SECOND);
    return nullptr;
  }
  SN_LOG("Adding friend from:");
  SN_PrintAddressInfo(id, ip, port);
  SN_Friend *f = makeRoom() ? SN_FriendList_AddFriend(id, ip, port) : nullptr;
  // Answering at once is what completes the handshake: the newcomer learns our ID now.
  if (f) SN_ProcessOutgoingData(f);
  return f;
}

void SN_ProcessInviteData(uint32_t id, uint32_t ip, uint16_t port) {
  if (ip == 0 || port == 0) return;
  if (!snIsInvitable(ip, port)) {
    SN_LOG("Not inviting, no unicast address:");
    SN_PrintAddressInfo(id, ip, port);
    return;
  }
  if (id == SN_My.ID) {
    SN_LOG("Invite was to myself!");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  if (SN_FriendList_GetFriend(id, ip, port)) return;
  // Each introduction that a friend sends would otherwise make this member send a packet to
  // wherever it names, as often as packets arrive.
  if (!invitations.take()) {
    SN_LOG("Not inviting, too many introductions per second:", SN_INVITES_PER_SECOND);
    return;
  }
  SN_FriendList_Invite(ip, port);
}

void SN_sleep(unsigned long microseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
}
