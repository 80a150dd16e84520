// The friend list: every member this one knows, in a doubly linked list headed by
// SN_My.FirstFriend. The list owns its records. Callers on more than one thread hold SN_Mutex.
#include "net/RadozedOru.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "net/radozedoru_internal.h"

namespace {

// Turns go alternately to friends that have answered and to newcomers that have not (yet):
// anyone can make up new IDs, and a flood of them must not push a real friend's turns so far
// apart that the friend gives this member up. Within each group the turns go round robin.
enum Lane { kAnswered = 0, kNewcomers = 1 };
// Position of each group's next round-robin choice, 0-based; 0 also means "start at the first".
int nextPosition[2] = {0, 0};
// The group that had the latest turn; the answered friends go first.
Lane lastLane = kNewcomers;

Lane laneOf(const SN_Friend *f) { return snHasAnswered(f) ? kAnswered : kNewcomers; }

// The member of the group at `position` (0-based), or null past its end.
SN_Friend *laneMember(Lane lane, int position) {
  for (SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
    if (laneOf(f) == lane && position-- == 0) return f;
  }
  return nullptr;
}

void printAddress(const char *label, uint32_t id, uint32_t ip, uint16_t port) {
  SN_LOG(label);
  SN_PrintAddressInfo(id, ip, port);
}

}  // namespace

SN_Friend *SN_FriendList_AddFriend(uint32_t id, uint32_t ip, uint16_t port) {
  // Every packet walks the list, so its length bounds the work a flood of senders can cause.
  if (SN_FriendList_FriendCount() >= SN_MAX_FRIENDS) {
    SN_LOG("Friend list full:", SN_MAX_FRIENDS);
    return nullptr;
  }
  SN_Friend *added = new (std::nothrow) SN_Friend{};
  if (!added) return nullptr;
  added->ID = id;
  added->IP = ip;
  added->Port = port;
  if (!SN_My.FirstFriend) {
    SN_My.FirstFriend = added;
  } else {
    SN_Friend *last = SN_My.FirstFriend;
    while (last->NextFriend) last = last->NextFriend;
    last->NextFriend = added;
    added->PrevFriend = last;
  }
  SN_FriendList_FriendCount();
  return added;
}

void SN_FriendList_DeleteFriend(SN_Friend *friend_) {
  if (!friend_) return;
  if (friend_->PrevFriend) {
    friend_->PrevFriend->NextFriend = friend_->NextFriend;
  } else if (SN_My.FirstFriend == friend_) {
    SN_My.FirstFriend = friend_->NextFriend;
  }
  if (friend_->NextFriend) friend_->NextFriend->PrevFriend = friend_->PrevFriend;
  delete friend_;
  SN_FriendList_FriendCount();
}

void SN_FriendList_DeleteAll() {
  SN_Friend *f = SN_My.FirstFriend;
  while (f) {
    SN_Friend *next = f->NextFriend;
    delete f;
    f = next;
  }
  SN_My.FirstFriend = nullptr;
  SN_My.FriendCount = 0;
}

int SN_FriendList_FriendCount() {
  int count = 0;
  for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) ++count;
  SN_My.FriendCount = static_cast<uint16_t>(count);
  return count;
}

SN_Friend *SN_FriendList_NextFriend() {
  if (!SN_My.FirstFriend) {
    nextPosition[kAnswered] = nextPosition[kNewcomers] = 0;
    lastLane = kNewcomers;
    return nullptr;
  }
  bool present[2] = {false, false};
  for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) present[laneOf(f)] = true;
  Lane lane = present[kAnswered] ? kAnswered : kNewcomers;
  if (present[kAnswered] && present[kNewcomers] && lastLane == kAnswered) lane = kNewcomers;
  lastLane = lane;
  int &position = nextPosition[lane];
  SN_Friend *f = position == 0 ? nullptr : laneMember(lane, position);
  if (!f) {
    position = 1;
    return laneMember(lane, 0);
  }
  ++position;
  return f;
}

SN_Friend *SN_FriendList_RandomFriend(const SN_Friend *avoid) {
  for (;;) {
    if (SN_My.FriendCount <= 1) return nullptr;
    const int r = std::rand() % SN_My.FriendCount;
    SN_Friend *f = SN_My.FirstFriend;
    for (int i = 0; i < r && f; ++i) f = f->NextFriend;
    if (!f) {
      SN_LOG("RandomFriend acting badly:", r);
      return nullptr;
    }
    if (f != avoid) return f;
    SN_LOG("Recursively reentering SN_FriendList_RandomFriend()");
  }
}

SN_Friend *SN_FriendList_GetFriend(uint32_t id, uint32_t ip, uint16_t port) {
  if (id != 0) {
    for (SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
      if (f->ID != id) continue;
      if (f->IP != ip || f->Port != port) {
        SN_LOG_ERROR("ID found, but wrong IP/Port!");
        printAddress("Incoming info:", id, ip, port);
        printAddress("FriendList info:", f->ID, f->IP, f->Port);
      }
      return f;
    }
    SN_LOG("Friend is NOT known");
    return nullptr;
  }
  for (SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
    if (f->IP == ip && f->Port == port) {
      f->ID = id;
      SN_LOG("Gave Friend her valid ID");
      return f;
    }
  }
  return nullptr;
}

void SN_FriendList_Invite(uint32_t ip, uint16_t port) {
  // The invitation is an ordinary status packet to a record that exists only for this send;
  // the invited member answers from its own ID and becomes a friend then.
  if (!snIsInvitable(ip, port)) {
    SN_LOG("Not inviting, no unicast address:");
    SN_PrintAddressInfo(0, ip, port);
    return;
  }
  SN_LOG("Sending invitation to:");
  SN_PrintAddressInfo(0, ip, port);
  SN_Friend invited{};
  invited.IP = ip;
  invited.Port = port;
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  SN_ProcessOutgoingData(&invited);
}

void SN_PrintFriends() {
  if (!SN_DebugFlag) return;
  SN_FriendList_FriendCount();
  int position = 0;
  for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
    std::fprintf(stderr, "%d)IP:%s\tPort:%d\tID:%u\tOffset:%g\n", ++position,
                 snDotted(f->IP).c_str(), ntohs(f->Port), f->ID, f->Offset);
  }
}
