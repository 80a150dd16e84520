// Clock and playback: timing per friend, the leader rule, the packet's clamped and wrapped
// numbers, and the schedule fingerprint.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "LoopbackPeer.h"
#include "engine/BinauralBeat.h"
#include "net/RadozedOru.h"

namespace {

// Exercises the sync code by writing the engine's BB_ globals, SN_My and hand-made friend records,
// calling the incoming or outgoing step, and reading the results back. Incoming records go through
// the timing step, which from the second packet on also takes over a leader's position. Outgoing
// state is narrowed to 16-bit fields and read from a packet caught by a loopback peer. The
// fingerprint cases install whole schedules in the engine globals. These globals outlive a test,
// so starting values are stored before the call and several are put back afterwards.
constexpr int64_t kSecond = 1000000;

// A schedule of one minute: 2,646,000 frames to a pass.
constexpr double kScheduleSeconds = 60;
// Matches kScheduleSeconds at 44,100 frames a second: 60 * 44100 = 2646000. Positions count from
// 0, so the last valid one is 2645999.
constexpr uint32_t kFramesOfOnePass = 2646000;

class Follow : public testing::Test {
 protected:
  void SetUp() override {
    BB_InCriticalLoopFlag.store(0);
    BB_CurrentSampleCount.store(1000);
    BB_TotalDuration.store(kScheduleSeconds);
  }
  void TearDown() override {
    BB_InCriticalLoopFlag.store(0);
    BB_TotalDuration.store(0);
  }

  // A friend whose packet just arrived, `friendSeniority` seconds senior in its own count,
  // while this member has been undisturbed for `mySeniority` seconds (negative: its seniority
  // starts in the future, as after the wall clock was set back).
  SN_Friend arrived(int64_t mySeniority, uint32_t friendSeniority) {
    // Zeroes the counters and times not set below, so a test that needs PacketsReceived or
    // TimeLastSent must set it itself.
    SN_Friend f{};
    f.TimeLastReceived = g_get_real_time();
    f.RunningSeniority = friendSeniority;
    f.CurrentSampleCount = 654321;
    // Reusing the arrival time instead of reading the clock again makes the gap exactly
    // mySeniority seconds: 41 puts the start 41,000,000 microseconds before arrival, -10 puts it
    // 10 seconds after.
    SN_My.SeniorityStart.store(f.TimeLastReceived - mySeniority * kSecond);
    return f;
  }
};

TEST_F(Follow, TheMoreSeniorMemberLeads) {
  struct Case {
    const char *what;
    int64_t mine;
    uint32_t theirs;
    uint32_t position;
    uint32_t sent = 654321;
    double schedule = kScheduleSeconds;
  };
  // The own count has to be capped like the friend's before they are compared. 70000 becomes 65535
  // and ties, so the position stays 1000, while 64800 is below the cap and loses to 65535.
  const Case cases[] = {
      {"friend 100 s more senior is followed", 0, 100, 654321},
      {"friend 1 s more senior is followed", 41, 42, 654321},
      {"junior friend leads nothing", 100, 0, 1000},
      {"equal seniority: both lead", 50, 50, 1000},
      // A friend can send no more than 65535: past that, counts are equal, not larger.
      {"both beyond 18 hours: both lead", 70000, 65535, 1000},
      {"a friend beyond 18 hours leads one of 18", 64800, 65535, 654321},
      {"a start in the future counts as no seniority", -10, 5, 654321},
      {"the last frame of the pass is taken over", 0, 100, kFramesOfOnePass - 1,
       kFramesOfOnePass - 1},
      {"a position past the pass is not", 0, 100, 1000, kFramesOfOnePass},
      {"nor one no schedule reaches", 0, 100, 1000, 0xFFFFFFFFu},
      {"without a schedule there is no position to take", 0, 100, 1000, 0, 0},
  };
  for (const Case &c : cases) {
    // Must be stored again for each row, because a followed friend leaves its own position behind
    // and the next row expects to start from 1000.
    BB_CurrentSampleCount.store(1000);
    // Nonzero values here and in the loop count make an unwanted reset to 0 show up as well as an
    // unwanted change.
    BB_CurrentSampleCountLooped.store(500);
    BB_LoopCount.store(3);
    BB_PauseFlag.store(0);
    BB_TotalDuration.store(c.schedule);
    SN_Friend f = arrived(c.mine, c.theirs);
    f.CurrentSampleCount = c.sent;
    SN_Running_ProcessIncomingData(&f);
    EXPECT_EQ(BB_CurrentSampleCount.load(), c.position) << c.what;
    // Following moves the position in this pass and nothing else.
    EXPECT_EQ(BB_CurrentSampleCountLooped.load(), 500u) << c.what;
    EXPECT_EQ(BB_LoopCount.load(), 3) << c.what;
    EXPECT_EQ(BB_PauseFlag.load(), 0) << c.what;
  }
  // TearDown leaves these two counters alone, so they are cleared here.
  BB_CurrentSampleCountLooped.store(0);
  BB_LoopCount.store(0);
}

TEST_F(Follow, NothingMovesWhileTheEngineIsInItsCriticalLoop) {
  SN_Friend f = arrived(0, 100);
  // The friend is 100 s senior and would be followed otherwise, so only this flag can keep the
  // position at 1000.
  BB_InCriticalLoopFlag.store(1);
  SN_Running_ProcessIncomingData(&f);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1000u);
}

TEST_F(Follow, ADifferentScheduleIsFollowedAllTheSame) {
  SN_Friend f = arrived(0, 100);
  // The cast keeps the value in 16 bits, so 65535 + 1 becomes 0 and still differs from the own
  // fingerprint.
  f.ScheduleFingerprint = static_cast<uint16_t>(SN_My.ScheduleFingerprint + 1);
  SN_Running_ProcessIncomingData(&f);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 654321u);
}

TEST_F(Follow, TheFirstPacketOfAFriendChangesNothing) {
  SN_Friend f = arrived(0, 100);
  f.PacketsReceived = 1;
  // A send time 2 ms back would give a measurable round trip, so the zeros checked below show that
  // the first packet is not measured at all.
  f.TimeLastSent = g_get_real_time() - 2000;
  EXPECT_EQ(SN_Time_ProcessIncomingData(&f), -1);
  EXPECT_EQ(BB_CurrentSampleCount.load(), 1000u);
  EXPECT_EQ(f.PacketRoundTrip, 0);
  EXPECT_EQ(f.Offset, 0.0);
  EXPECT_EQ(SN_Time_ProcessIncomingData(nullptr), -1);
}

TEST_F(Follow, LaterPacketsMeasureTheRoundTripAndFollow) {
  SN_Friend f = arrived(0, 100);
  f.PacketsReceived = 2;
  f.TimeLastSent = g_get_real_time() - 2000;
  EXPECT_EQ(SN_Time_ProcessIncomingData(&f), 0);
  // Only a lower bound holds, since the clock runs on between setting TimeLastSent and the
  // measurement.
  EXPECT_GE(f.PacketRoundTrip, 2000);
  EXPECT_EQ(f.Offset, f.PacketRoundTrip * 0.5) << "a new friend's offset starts at half";
  EXPECT_EQ(BB_CurrentSampleCount.load(), 654321u);

  const double before = f.Offset;
  f.TimeLastSent = g_get_real_time() - 8000;
  EXPECT_EQ(SN_Time_ProcessIncomingData(&f), 0);
  // The offset moves a tenth of the way towards half the new round trip. From 1000 with a trip of
  // 8000 it becomes 1000 - 100 + 400 = 1300.
  EXPECT_DOUBLE_EQ(f.Offset, before - 0.1 * before + 0.05 * f.PacketRoundTrip);
}

TEST(SendTiming, DelayOnMeCountsFromTheFriendsLatestPacket) {
  SN_Friend f{};
  SN_Time_ProcessOutgoingData(&f);
  EXPECT_EQ(f.DelayOnMe, 0u) << "nothing heard yet";
  EXPECT_GT(f.TimeLastSent, 0);

  f.PacketsReceived = 1;
  f.TimeLastReceived = g_get_real_time() - 5000;
  SN_Time_ProcessOutgoingData(&f);
  // The call stamps TimeLastSent itself, so comparing against that stamp gives an exact delay
  // despite the running clock.
  EXPECT_EQ(f.DelayOnMe, static_cast<uint32_t>(f.TimeLastSent - f.TimeLastReceived));
  EXPECT_GE(f.DelayOnMe, 5000u);
}

TEST(SendTiming, LoopCountIsClampedFor16Bits) {
  struct Case {
    int engine;
    uint16_t sent;
  };
  // Counts above 32767 stop there, and every negative count is sent as 65535, the 16-bit pattern
  // of -1, so -40000 looks the same as -1.
  const Case cases[] = {{0, 0},         {1, 1},      {32766, 32766}, {32767, 32767},
                        {40000, 32767}, {-1, 65535}, {-40000, 65535}};
  SN_Friend f{};
  for (const Case &c : cases) {
    BB_LoopCount.store(c.engine);
    SN_Running_ProcessOutgoingData(&f);
    EXPECT_EQ(SN_My.LoopCount, c.sent) << c.engine;
  }
  BB_LoopCount.store(0);
}

TEST(SendPacket, CarriesTheStateOfThisMember) {
  sonaxis_test::LoopbackPeer peer;
  SN_My.Socket = SN_Socket_MakeUDP(0);
  ASSERT_GE(SN_My.Socket, 0);
  SN_My.ID = 424242;
  SN_My.ScheduleFingerprint = 777;
  BB_CurrentSampleCount.store(88200);
  BB_LoopCount.store(40000);
  SN_Friend *f = SN_FriendList_AddFriend(5, htonl(INADDR_LOOPBACK), peer.port());
  // With no packet counted the delay would be reported as 0, whatever TimeLastReceived holds.
  f->PacketsReceived = 1;
  f->TimeLastReceived = g_get_real_time();
  SN_My.SeniorityStart.store(g_get_real_time() - 100 * kSecond);

  SN_ProcessOutgoingData(f);
  SN_CommBuffer p{};
  // Stops the test if nothing arrives, because the checks below would otherwise read the zeroed
  // buffer.
  ASSERT_TRUE(peer.receive(&p, 2000));
  EXPECT_EQ(p.msgtype, 0);
  EXPECT_EQ(p.ID, 424242u);
  EXPECT_EQ(p.CurrentSampleCount, 88200u);
  EXPECT_EQ(p.LoopCount, 32767);
  EXPECT_EQ(p.ScheduleFingerprint, 777);
  EXPECT_EQ(p.FriendCount, 1);
  EXPECT_EQ(p.Time_DelayOnMe, f->DelayOnMe);
  EXPECT_EQ(p.InviteID, 0u) << "with one friend nobody is introduced";
  EXPECT_EQ(p.InviteIP, 0u);
  EXPECT_EQ(p.InvitePort, 0);

  // Seniority travels in 16 bits: it saturates rather than wrapping round to a junior's.
  struct Case {
    int64_t undisturbed;  // seconds; negative: the start lies in the future
    uint16_t sent;        // or one more, if a second boundary fell between the clock reads
  };
  // Wrapping would send 70000 as 4464, which a friend with 5000 s would outrank. 65534 and 65535
  // sit on either side of the point where the count stops growing.
  const Case cases[] = {{100, 100},     {65534, 65534},  {65535, 65535},
                        {70000, 65535}, {400000, 65535}, {-10, 0}};
  for (const Case &c : cases) {
    SN_My.SeniorityStart.store(g_get_real_time() - c.undisturbed * kSecond);
    SN_ProcessOutgoingData(f);
    ASSERT_TRUE(peer.receive(&p, 2000));
    // The sender reads the clock later than the line that set the start, so 100 may arrive as 101.
    // At 65535 there is no higher value to allow.
    EXPECT_TRUE(p.RunningSeniority == c.sent ||
                (c.sent < 65535 && p.RunningSeniority == c.sent + 1))
        << c.undisturbed << " s sent as " << p.RunningSeniority;
  }

  SN_FriendList_DeleteAll();
  close(SN_My.Socket);
  SN_My.Socket = -1;
  BB_LoopCount.store(0);
}

// Engine voices built by hand for the fingerprint, installed for the scope of one case.
class EngineVoices {
 public:
  struct Entry {
    double duration, basefreq, beatfreq_half;
  };
  // Copies the schedule into vectors owned by this object and points the engine globals at them,
  // so the globals are valid only while the object lives.
  EngineVoices(const std::vector<std::pair<int, std::vector<Entry>>> &voices, int loops,
               double total)
      : voices_(voices.size()), entries_(voices.size()) {
    for (size_t v = 0; v < voices.size(); ++v) {
      voices_[v].type = voices[v].first;
      for (const Entry &e : voices[v].second) {
        BB_EntryRecord r{};
        r.duration = e.duration;
        r.basefreq = e.basefreq;
        r.beatfreq_half = e.beatfreq_half;
        entries_[v].push_back(r);
      }
      voices_[v].entry_count = static_cast<int>(entries_[v].size());
      // Taken only after the last push_back, since a growing vector may move its entries and leave
      // an earlier pointer dangling.
      voices_[v].entry = entries_[v].empty() ? nullptr : entries_[v].data();
    }
    BB_Voice = voices_.empty() ? nullptr : voices_.data();
    BB_VoiceCount = static_cast<int>(voices_.size());
    BB_Loops.store(loops);
    BB_TotalDuration = total;
  }
  // The body runs before the member vectors are destroyed, so the globals are cleared while the
  // storage they point to still exists.
  ~EngineVoices() {
    BB_Voice = nullptr;
    BB_VoiceCount = 0;
    BB_TotalDuration = 0;
    BB_Loops.store(0);
  }

 private:
  std::vector<BB_VoiceRecord> voices_;
  std::vector<std::vector<BB_EntryRecord>> entries_;
};

TEST(ScheduleFingerprint, SumsEveryEntryAndWrapsAt16Bits) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, std::vector<EngineVoices::Entry>>> voices;
    int loops;
    double total;
    uint16_t expected;
  };
  // The sum starts with voice count * loops * total duration. Each entry then adds duration *
  // (type + 1) * basefreq * beatfreq_half, truncated, plus 1. The low 16 bits remain: 500101 - 7 *
  // 65536 = 41349, and 10 - 2000 + 1 = -1989 gives 65536 - 1989 = 63547.
  const Case cases[] = {
      {"no voices", {}, 1, 0, 0},
      // 1*1*15 + (10*1*100*2 + 1) + (5*1*200*1.5 + 1)
      {"binaural voice", {{BB_VOICETYPE_BINAURALBEAT, {{10, 100, 2}, {5, 200, 1.5}}}}, 1, 15, 3517},
      // 1*3*10 + (10*2*100*2 + 1): the type counts as type + 1
      {"noise voice, three loops", {{BB_VOICETYPE_PINKNOISE, {{10, 100, 2}}}}, 3, 10, 4031},
      // 0.3*1*1*1 truncates to 0; 1*1*0.3 too
      {"fractions truncate", {{BB_VOICETYPE_BINAURALBEAT, {{0.3, 1, 1}}}}, 1, 0.3, 1},
      // 2*1*10 + nothing for the empty voice + 2001
      {"empty voice adds only to the count",
       {{BB_VOICETYPE_BINAURALBEAT, {}}, {BB_VOICETYPE_BINAURALBEAT, {{10, 100, 2}}}},
       1,
       10,
       2021},
      // 100 + 500001 = 500101, modulo 65536
      {"wraps", {{BB_VOICETYPE_BINAURALBEAT, {{100, 1000, 5}}}}, 1, 100, 41349},
      // 10 + (-2000 truncated + 1): a negative beat wraps from the top
      {"negative beat", {{BB_VOICETYPE_BINAURALBEAT, {{10, 100, -2}}}}, 1, 10, 63547},
      // 1e18 is a multiple of 65536, far beyond any 32-bit sum: only the + 1 remains
      {"huge product", {{BB_VOICETYPE_BINAURALBEAT, {{1e6, 1e6, 1e6}}}}, 1, 0, 1},
  };
  for (const Case &c : cases) {
    EngineVoices installed(c.voices, c.loops, c.total);
    // No row expects 12345, so the second check passes only if the call also stores its result in
    // the global.
    SN_ScheduleFingerprint = 12345;
    EXPECT_EQ(SN_Running_GetScheduleFingerprint(), c.expected) << c.what;
    EXPECT_EQ(SN_ScheduleFingerprint, c.expected) << c.what;
  }
}

}  // namespace
