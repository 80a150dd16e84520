// The running service on real loopback sockets: the join handshake, introductions, following,
// dropping silent friends, bad datagrams, floods of made-up senders and stopping. Every peer
// here is a plain socket on 127.0.0.1, and every introduction names 127.0.0.1 or an address
// the service must refuse, so no packet ever leaves the machine.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../app/ConsoleProcess.h"
#include "LoopbackPeer.h"
#include "engine/BinauralBeat.h"
#include "net/RadozedOru.h"

namespace {

constexpr int64_t kSecond = 1000000;

using Peer = sonaxis_test::LoopbackPeer;
using sonaxis_test::waitFor;

// What the service's list holds, read under its lock.
struct Known {
  uint32_t id;
  in_port_t port;
  uint32_t packets;
  uint32_t sampleCount;
};
std::vector<Known> known_friends() {
  std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
  std::vector<Known> out;
  for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) {
    out.push_back({f->ID, f->Port, f->PacketsReceived, f->CurrentSampleCount});
  }
  return out;
}
// A schedule of one minute: positions up to 2,646,000 frames lie within its pass.
constexpr double kScheduleSeconds = 60;
constexpr uint32_t kFramesOfOnePass = 2646000;

class Service : public testing::Test {
 protected:
  void SetUp() override {
    BB_CurrentSampleCount.store(1000);
    BB_InCriticalLoopFlag.store(0);
    BB_TotalDuration.store(kScheduleSeconds);
    ASSERT_EQ(SN_start(), 0);
    ASSERT_EQ(SN_My.State.load(), SN_STATE_RUNNING);
  }
  void TearDown() override {
    SN_stop();
    BB_TotalDuration.store(0);
  }
  // A peer that has completed the join handshake with the service.
  void handshake(const Peer &peer) {
    peer.send(peer.packet());
    SN_CommBuffer answer;
    ASSERT_TRUE(peer.receive(&answer, 2000));
    ASSERT_EQ(answer.ID, SN_My.ID);
  }
  // A peer that has also answered the service's answer, as a real member does at once.
  void befriend(const Peer &peer) {
    handshake(peer);
    peer.send(peer.packet());
    ASSERT_TRUE(waitFor([&peer] { return packets_from(peer.id()) == 2; }, 2));
  }
  static uint32_t packets_from(uint32_t id) {
    for (const Known &k : known_friends()) {
      if (k.id == id) return k.packets;
    }
    return 0;
  }

  // The rate limits' clock: a second per reading, so that they never bind unless a case stops
  // it. Installed before SetUp starts the service, removed after TearDown stopped it.
  sonaxis_test::RateClock clock_{kSecond};
};

TEST_F(Service, AnUnknownSenderIsAddedAndAnsweredAtOnce) {
  Peer peer(1111);
  SN_CommBuffer p = peer.packet();
  p.CurrentSampleCount = 5;
  peer.send(p);
  SN_CommBuffer answer;
  ASSERT_TRUE(peer.receive(&answer, 2000));
  EXPECT_EQ(answer.ID, SN_My.ID);
  EXPECT_EQ(answer.msgtype, 0);
  EXPECT_EQ(answer.FriendCount, 1);
  EXPECT_EQ(answer.InviteIP, 0u) << "one friend: no introduction";
  EXPECT_EQ(answer.InvitePort, 0);
  EXPECT_EQ(answer.InviteID, 0u);
  ASSERT_TRUE(
      waitFor([] { return known_friends().size() == 1 && known_friends()[0].packets == 1; }, 2));
  const Known k = known_friends()[0];
  EXPECT_EQ(k.id, 1111u);
  EXPECT_EQ(k.port, peer.port());
  EXPECT_EQ(k.sampleCount, 5u);
}

TEST_F(Service, PacketsThatMustNotCountChangeNothing) {
  Peer peer(2222);
  // Our own ID comes back when this member hears itself under another address.
  SN_CommBuffer self = peer.packet();
  self.ID = SN_My.ID;
  peer.send(self);
  // Whole packets cut short or lengthened, and the empty datagram.
  unsigned char w[1000] = {};
  SN_CommBuffer good = peer.packet();
  good.RunningSeniority = 60000;
  good.CurrentSampleCount = 99;
  SN_CommBuffer_Encode(&good, w);
  for (size_t size : {size_t{0}, size_t{35}, size_t{37}, size_t{1000}}) peer.send_raw(w, size);
  SN_CommBuffer answer;
  EXPECT_FALSE(peer.receive(&answer, 1500));
  EXPECT_TRUE(known_friends().empty());
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1000u);
}

TEST_F(Service, AnotherMessageTypeAddsTheSenderButIsNotRead) {
  Peer peer(3333);
  SN_CommBuffer p = peer.packet();
  p.msgtype = 1;
  p.CurrentSampleCount = 77;
  peer.send(p);
  SN_CommBuffer answer;
  ASSERT_TRUE(peer.receive(&answer, 2000));
  const auto list = known_friends();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].packets, 0u);
  EXPECT_EQ(list[0].sampleCount, 0u);
}

TEST_F(Service, TheJuniorFollowsFromTheSecondPacketOn) {
  Peer senior(4444);
  SN_CommBuffer p = senior.packet();
  p.RunningSeniority = 100;
  p.CurrentSampleCount = 654321;
  senior.send(p);
  SN_CommBuffer answer;
  ASSERT_TRUE(senior.receive(&answer, 2000));
  ASSERT_TRUE(
      waitFor([] { return !known_friends().empty() && known_friends()[0].packets == 1; }, 2));
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1000u) << "a first packet changes nothing";
  senior.send(p);
  EXPECT_TRUE(waitFor([] { return BB_CurrentSampleCount.load() == 654321u; }, 2));
}

TEST_F(Service, TheSeniorKeepsItsPosition) {
  SN_My.SeniorityStart.store(g_get_real_time() - 100 * kSecond);
  Peer junior(5555);
  SN_CommBuffer p = junior.packet();
  p.CurrentSampleCount = 654321;
  junior.send(p);
  SN_CommBuffer answer;
  ASSERT_TRUE(junior.receive(&answer, 2000));
  EXPECT_GE(answer.RunningSeniority, 100);
  junior.send(p);
  ASSERT_TRUE(
      waitFor([] { return !known_friends().empty() && known_friends()[0].packets == 2; }, 2));
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1000u);
}

TEST_F(Service, OnlyAPositionWithinThisSchedulesPassIsTakenOver) {
  Peer senior(4545);
  SN_CommBuffer p = senior.packet();
  p.RunningSeniority = 100;
  senior.send(p);  // a first packet changes nothing
  ASSERT_TRUE(waitFor([] { return packets_from(4545) == 1; }, 2));
  struct Case {
    const char *what;
    uint32_t sent;
    uint32_t position;
  };
  const Case cases[] = {
      {"the start of the pass", 0, 0},
      {"its last frame", kFramesOfOnePass - 1, kFramesOfOnePass - 1},
      {"the first frame past its end", kFramesOfOnePass, 1000},
      {"a position no schedule reaches", 0xFFFFFFFFu, 1000},
      {"a position past the end, by the largest step", 0x80000000u, 1000},
  };
  uint32_t packets = 1;
  for (const Case &c : cases) {
    BB_CurrentSampleCount.store(1000);
    p.CurrentSampleCount = c.sent;
    senior.send(p);
    ++packets;
    ASSERT_TRUE(waitFor([packets] { return packets_from(4545) == packets; }, 2)) << c.what;
    EXPECT_EQ(BB_CurrentSampleCount.load(), c.position) << c.what;
  }
}

TEST_F(Service, FriendsAreIntroducedToEachOther) {
  Peer a(6001), b(6002);
  handshake(a);
  handshake(b);
  // With two friends, every packet to one introduces the other.
  bool introduced = false;
  SN_CommBuffer p;
  for (int i = 0; i < 4 && !introduced; ++i) {
    if (a.receive(&p, 1500)) {
      introduced =
          p.InviteID == b.id() && p.InviteIP == htonl(INADDR_LOOPBACK) && p.InvitePort == b.port();
    }
    a.send(a.packet());  // stay a friend
    b.send(b.packet());
  }
  EXPECT_TRUE(introduced);
}

TEST_F(Service, AnIntroducedStrangerIsInvited) {
  Peer a(7001), stranger(7002);
  handshake(a);
  SN_CommBuffer p = a.packet();
  p.InviteID = stranger.id();
  p.InviteIP = htonl(INADDR_LOOPBACK);
  p.InvitePort = stranger.port();
  a.send(p);
  SN_CommBuffer invitation;
  ASSERT_TRUE(stranger.receive(&invitation, 2000));
  EXPECT_EQ(invitation.ID, SN_My.ID);
  EXPECT_EQ(known_friends().size(), 1u) << "the stranger becomes a friend only when it answers";

  // No invitation goes to `other` when the introduction names a known ID (the one on record
  // keeps its address), this member itself, or no address.
  Peer other(7003);
  struct Case {
    uint32_t id;
    in_addr_t ip;
  };
  for (const Case c : {Case{a.id(), htonl(INADDR_LOOPBACK)}, Case{SN_My.ID, htonl(INADDR_LOOPBACK)},
                       Case{7004, 0}}) {
    p.InviteID = c.id;
    p.InviteIP = c.ip;
    p.InvitePort = other.port();
    a.send(p);
  }
  EXPECT_FALSE(other.receive(&invitation, 1200));
  const auto list = known_friends();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].port, a.port());
}

// The service with its debug lines captured; the flag is set before the thread starts, since
// the thread reads it without a lock.
class LoggedService : public Service {
 protected:
  void SetUp() override {
    SN_DebugFlag = 1;
    testing::internal::CaptureStderr();
    Service::SetUp();
  }
  void TearDown() override {
    Service::TearDown();
    if (!captured_) log();
    SN_DebugFlag = 0;
  }
  // Everything written so far; ends the capture.
  std::string log() {
    captured_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool captured_ = false;
};

TEST_F(LoggedService, IntroductionsAreFollowedOnlyToUnicastAddresses) {
  Peer a(7101), sink(7102);
  handshake(a);
  struct Case {
    const char *address;
    uint16_t port;
  };
  // None of these names one host to invite; each comes with an ID of its own.
  const Case refused[] = {
      {"0.1.2.3", 7141},         {"255.255.255.255", 7141}, {"224.0.0.1", 7141},
      {"239.255.255.250", 1900}, {"240.0.0.1", 7141},       {"127.0.0.1", 0},
  };
  SN_CommBuffer p = a.packet();
  uint32_t id = 7200;
  for (const Case &c : refused) {
    p.InviteID = ++id;
    p.InviteIP = inet_addr(c.address);
    p.InvitePort = htons(c.port);
    a.send(p);
  }
  // Then one to a real address, which is invited, and after which the others must be done.
  p.InviteID = ++id;
  p.InviteIP = htonl(INADDR_LOOPBACK);
  p.InvitePort = sink.port();
  a.send(p);
  SN_CommBuffer invitation;
  ASSERT_TRUE(sink.receive(&invitation, 2000));
  EXPECT_EQ(invitation.ID, SN_My.ID);
  SN_stop();
  const std::string text = log();
  const std::string invited = "Sending invitation to:\n";
  const std::string toSink =
      invited + "IP: 127.0.0.1 \t Port: " + std::to_string(ntohs(sink.port())) + " \t";
  const auto first = text.find(invited);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(first, text.find(toSink)) << "the first invitation goes to the sink\n" << text;
  EXPECT_EQ(text.find(invited, first + 1), std::string::npos) << "and it is the only one\n" << text;
  EXPECT_EQ(text.find("sendto() error"), std::string::npos) << text;
}

TEST_F(Service, IntroductionsAreFollowedAtALimitedRate) {
  clock_.set_step(0);
  Peer a(7301);
  handshake(a);
  std::vector<std::unique_ptr<Peer>> strangers;
  for (uint32_t i = 0; i < 3 * SN_INVITES_PER_SECOND; ++i) {
    strangers.push_back(std::make_unique<Peer>(7400 + i));
  }
  // Introduces every stranger from `from` on; counts those invited.
  auto introduce = [&](size_t from) {
    SN_CommBuffer p = a.packet();
    for (size_t i = from; i < strangers.size(); ++i) {
      p.InviteID = strangers[i]->id();
      p.InviteIP = htonl(INADDR_LOOPBACK);
      p.InvitePort = strangers[i]->port();
      a.send(p);
    }
    int invited = 0;
    SN_CommBuffer invitation;
    for (size_t i = from; i < strangers.size(); ++i)
      invited += strangers[i]->receive(&invitation, 300);
    return invited;
  };
  EXPECT_EQ(introduce(0), SN_INVITES_PER_SECOND);
  clock_.advance(kSecond);
  EXPECT_EQ(introduce(SN_INVITES_PER_SECOND), SN_INVITES_PER_SECOND) << "a second later";
}

TEST_F(Service, ASilentFriendIsDroppedOnTheSeventhTurn) {
  Peer quiet(8001);
  quiet.send(quiet.packet());
  // The answer, then one packet in each of six turns; the seventh turn drops it.
  EXPECT_EQ(quiet.count(9500), 7);
  EXPECT_TRUE(known_friends().empty());
}

TEST_F(Service, StrangersAreTakenOnAtALimitedRate) {
  clock_.set_step(0);
  std::vector<std::unique_ptr<Peer>> strangers;
  for (uint32_t i = 0; i < 10; ++i) strangers.push_back(std::make_unique<Peer>(8100 + i));
  // Every stranger not yet taken on speaks once; counts those answered, that is taken on.
  std::vector<bool> taken(strangers.size(), false);
  auto speak = [&] {
    for (size_t i = 0; i < strangers.size(); ++i) {
      if (!taken[i]) strangers[i]->send(strangers[i]->packet());
    }
    int answered = 0;
    SN_CommBuffer answer;
    for (size_t i = 0; i < strangers.size(); ++i) {
      if (!taken[i] && strangers[i]->receive(&answer, 300)) {
        taken[i] = true;
        ++answered;
      }
    }
    return answered;
  };
  EXPECT_EQ(speak(), SN_NEW_FRIENDS_PER_SECOND);
  EXPECT_EQ(known_friends().size(), size_t{SN_NEW_FRIENDS_PER_SECOND});
  clock_.advance(kSecond);
  EXPECT_EQ(speak(), SN_NEW_FRIENDS_PER_SECOND) << "a second later";
  EXPECT_EQ(known_friends().size(), size_t{2 * SN_NEW_FRIENDS_PER_SECOND});
}

TEST_F(Service, AFloodOfMadeUpSendersFillsTheListOnlyToItsCap) {
  Peer real(8201);
  befriend(real);
  // 200 ports, each sending packets under ever new IDs.
  std::vector<std::unique_ptr<Peer>> ports;
  for (int i = 0; i < 200; ++i) ports.push_back(std::make_unique<Peer>());
  uint32_t id = 0x50000000;
  for (int round = 0; round < 10; ++round) {
    for (const auto &port : ports) {
      SN_CommBuffer p = port->packet();
      p.ID = ++id;
      port->send(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(waitFor([] { return known_friends().size() >= size_t{SN_MAX_FRIENDS}; }, 3));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(known_friends().size(), size_t{SN_MAX_FRIENDS});
  EXPECT_EQ(packets_from(real.id()), 2u) << "the friend that answered is kept";
  // A member joining now still gets in, in place of a newcomer that never answered.
  Peer joiner(8202);
  befriend(joiner);
  EXPECT_EQ(known_friends().size(), size_t{SN_MAX_FRIENDS});
  EXPECT_EQ(packets_from(real.id()), 2u);
}

TEST_F(Service, ARealFriendKeepsItsTurnsAmongMadeUpSenders) {
  Peer real(8301);
  befriend(real);
  Peer forger;
  for (uint32_t id = 8400; id < 8412; ++id) {
    SN_CommBuffer p = forger.packet();
    p.ID = id;
    forger.send(p);
  }
  ASSERT_TRUE(waitFor([] { return known_friends().size() == 13; }, 2));
  // Every other turn goes to the one friend that answers: at least two in five seconds, where
  // a plain round robin of thirteen would reach it once at most.
  EXPECT_GE(real.answer(5000), 2);
}

TEST_F(Service, RandomPacketsNeitherCrashNorCorruptTheList) {
  std::mt19937 random(20261221);
  Peer sink;  // the only address an introduction may name, apart from none
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 4; ++i) peers.push_back(std::make_unique<Peer>());
  for (int i = 0; i < 300; ++i) {
    unsigned char w[SN_COMMBUFFER_SIZE];
    for (unsigned char &byte : w) byte = static_cast<unsigned char>(random());
    if (random() % 4 != 0) w[0] = 0;  // mostly packets the service reads
    SN_CommBuffer p;
    SN_CommBuffer_Decode(w, &p);
    if (random() % 2) {
      p.InviteIP = htonl(INADDR_LOOPBACK);
      p.InvitePort = sink.port();
    } else {
      p.InviteIP = 0;
      p.InvitePort = 0;
    }
    SN_CommBuffer_Encode(&p, w);
    ASSERT_TRUE(p.InviteIP == 0 || p.InviteIP == htonl(INADDR_LOOPBACK));
    peers[random() % peers.size()]->send_raw(w, sizeof w);
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(SN_My.State.load(), SN_STATE_RUNNING);
  {
    std::lock_guard<std::recursive_mutex> lock(SN_Mutex);
    int walked = 0;
    const SN_Friend *prev = nullptr;
    for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend, ++walked) {
      ASSERT_EQ(f->PrevFriend, prev);
      prev = f;
    }
    EXPECT_EQ(walked, SN_My.FriendCount);
    EXPECT_GT(walked, 0);
  }
  Peer fresh(9999);
  handshake(fresh);
}

TEST(ServiceStop, NeedsNoForceAndCanBeRepeated) {
  SN_DebugFlag = 1;  // set before the thread starts: the service reads it without a lock
  testing::internal::CaptureStderr();
  ASSERT_EQ(SN_start(), 0);
  SN_stop();
  const std::string log = testing::internal::GetCapturedStderr();
  SN_DebugFlag = 0;
  EXPECT_EQ(SN_My.State.load(), SN_STATE_STOPPED);
  EXPECT_EQ(SN_My.Socket, -1);
  EXPECT_NE(log.find("Connection to RadozedOru was terminated"), std::string::npos) << log;
  EXPECT_EQ(log.find("Forcing sonaxisnet shutdown"), std::string::npos) << log;
  // Stopping twice is harmless, and the service starts again.
  SN_stop();
  ASSERT_EQ(SN_start(), 0);
  Peer peer(1234);
  peer.send(peer.packet());
  SN_CommBuffer answer;
  EXPECT_TRUE(peer.receive(&answer, 2000));
  SN_stop();
}

TEST(ServiceStart, TakesASystemChosenPortWhen7141IsTaken) {
  const int holder = SN_Socket_MakeUDP(SN_DEFAULT_PORT);  // -1: someone else holds it already
  testing::internal::CaptureStderr();
  ASSERT_EQ(SN_start(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Socket creation failed: "), std::string::npos) << err;
  EXPECT_NE(ntohs(SN_My.Port), SN_DEFAULT_PORT);
  EXPECT_NE(SN_My.Port, 0);
  Peer peer(4321);
  peer.send(peer.packet());
  SN_CommBuffer answer;
  EXPECT_TRUE(peer.receive(&answer, 2000));
  SN_stop();
  if (holder >= 0) close(holder);
}

TEST(ServiceStart, ReceiveWindowLastsItsWholePeriodAndReadsEveryPacket) {
  sonaxis_test::RateClock clock(kSecond);  // every new sender is taken on
  SN_My.Socket = SN_Socket_MakeUDP(0);
  ASSERT_GE(SN_My.Socket, 0);
  ASSERT_EQ(SN_Socket_SetLocalInfo(), 0);  // the port the peers send to, and an ID
  constexpr int64_t kPeriod = 600000;
  for (int packets : {0, 1, 10}) {
    SN_FriendList_DeleteAll();
    // Each packet comes from a member of its own, so each one read adds a friend.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < packets; ++i) peers.push_back(std::make_unique<Peer>(100 + i));
    std::thread sender([&peers] {
      for (const auto &peer : peers) {
        peer->send(peer->packet());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
    });
    unsigned char buffer[SN_COMMBUFFER_SIZE];
    const int64_t start = g_get_monotonic_time();
    SN_Socket_RecvMessage(SN_My.Socket, buffer, sizeof buffer, 0, kPeriod);
    const int64_t took = g_get_monotonic_time() - start;
    sender.join();
    EXPECT_GE(took, kPeriod - 20000) << packets << " packets";
    EXPECT_EQ(SN_FriendList_FriendCount(), packets);
  }
  SN_FriendList_DeleteAll();
  close(SN_My.Socket);
  SN_My.Socket = -1;
}

TEST(ServiceStart, ReceiveWindowHandsOnOnlyWhatFitsItsBuffer) {
  SN_My.Socket = SN_Socket_MakeUDP(0);
  ASSERT_GE(SN_My.Socket, 0);
  ASSERT_EQ(SN_Socket_SetLocalInfo(), 0);
  SN_FriendList_DeleteAll();
  // A whole packet arrives at a window whose buffer holds less than one: it must not be read
  // as a packet from what the buffer held before.
  unsigned char buffer[SN_COMMBUFFER_SIZE];
  const Peer peer(4242);
  const SN_CommBuffer before{};
  SN_CommBuffer_Encode(&before, buffer);
  peer.send(peer.packet());
  SN_Socket_RecvMessage(SN_My.Socket, buffer, SN_COMMBUFFER_SIZE - 16, 0, 200000);
  EXPECT_EQ(SN_FriendList_FriendCount(), 0);
  SN_FriendList_DeleteAll();
  close(SN_My.Socket);
  SN_My.Socket = -1;
}

}  // namespace
