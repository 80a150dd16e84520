// The friend list: order, round robin, removal, random choice and lookup.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/RadozedOru.h"

namespace {

// Checks the doubly linked list of friends that hangs off the global SN_My, using only the
// SN_FriendList_* calls and no socket or thread. The list and the position of the round robin are
// process-wide, so the fixture resets both before each test. Most tests fill the list through
// add_three and then compare returned record pointers, or the string of IDs, with the expected
// order. Ports and addresses are handed over in network byte order, which is why expected ports
// are wrapped in htons too.
in_addr_t loopback() { return htonl(INADDR_LOOPBACK); }

class FriendList : public testing::Test {
 protected:
  void SetUp() override {
    // The list has to be emptied first: the call after it rewinds the round robin only when it
    // finds no friends.
    SN_FriendList_DeleteAll();
    SN_FriendList_NextFriend();  // an empty list rewinds the round robin
  }
  void TearDown() override { SN_FriendList_DeleteAll(); }

  // Three friends A, B, C on ports 1001, 1002, 1003 with IDs 1, 2, 3.
  std::vector<SN_Friend *> add_three() {
    std::vector<SN_Friend *> added;
    for (uint32_t i = 1; i <= 3; ++i) {
      added.push_back(SN_FriendList_AddFriend(i, loopback(), htons(1000 + i)));
    }
    // Index i holds the friend with ID i + 1, so abc[1] is ID 2 on port 1002.
    return added;
  }

  // Follows the forward links from the first record and joins the IDs without a separator, so
  // records 1 and 3 give "13". That is unambiguous only for one-digit IDs, and backward links need
  // checks of their own.
  static std::string ids() {
    std::string s;
    for (const SN_Friend *f = SN_My.FirstFriend; f; f = f->NextFriend) s += std::to_string(f->ID);
    return s;
  }
};

TEST_F(FriendList, AddAppendsZeroedRecordsAndCounts) {
  const auto abc = add_three();
  EXPECT_EQ(ids(), "123");
  EXPECT_EQ(SN_My.FriendCount, 3);
  EXPECT_EQ(SN_My.FirstFriend, abc[0]);
  EXPECT_EQ(abc[0]->PrevFriend, nullptr);
  EXPECT_EQ(abc[2]->NextFriend, nullptr);
  EXPECT_EQ(abc[1]->PrevFriend, abc[0]);
  EXPECT_EQ(abc[1]->Port, htons(1002));
  EXPECT_EQ(abc[1]->PacketsReceived, 0u);
  EXPECT_EQ(abc[1]->Unanswered, 0u);
  EXPECT_EQ(abc[1]->Offset, 0.0);
}

TEST_F(FriendList, RoundRobinVisitsInListOrderAndWraps) {
  const auto abc = add_three();
  // Two full rounds, so that the step from C back to A is covered as well as the order.
  const SN_Friend *expected[] = {abc[0], abc[1], abc[2], abc[0], abc[1], abc[2]};
  for (const SN_Friend *e : expected) EXPECT_EQ(SN_FriendList_NextFriend(), e);
}

TEST_F(FriendList, RemovalShiftsTheRoundRobinBackToTheFirst) {
  const auto abc = add_three();
  SN_FriendList_NextFriend();  // A
  SN_FriendList_NextFriend();  // B: the counter now points at C's position
  SN_FriendList_DeleteFriend(abc[1]);
  // With B gone the list is A, C and has no third position, so the turn goes to A and not to C.
  EXPECT_EQ(SN_FriendList_NextFriend(), abc[0]);
  EXPECT_EQ(SN_FriendList_NextFriend(), abc[2]);
}

TEST_F(FriendList, AnsweredFriendsAndNewcomersTakeTurnsAlternately) {
  // Each friend is named by its ID, in list order, with how many packets it sent: two or
  // more mean it answered; turns alternate between those and the rest, each in list order.
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> friends;  // ID, packets received
    const char *turns;
  };
  // In the first case friend 1 is alone in the answered group and takes every other turn, while 2,
  // 3 and 4 share the turns between: 1 2 1 3 1 4, then again. The second case shows that the
  // answered group begins even when its friend is last in the list. With two of each, 1 and 4
  // alternate with 2 and 3, giving 1 2 4 3.
  const Case cases[] = {
      {"one friend that answered ahead of newcomers",
       {{1, 2}, {2, 1}, {3, 1}, {4, 1}},
       "121314121314"},
      {"one friend that answered behind newcomers",
       {{1, 1}, {2, 1}, {3, 1}, {4, 5}},
       "414243414243"},
      {"two of each", {{1, 2}, {2, 0}, {3, 1}, {4, 3}}, "124312431243"},
      {"only friends that answered: plain round robin", {{1, 2}, {2, 2}, {3, 9}}, "123123"},
  };
  for (const Case &c : cases) {
    // Repeats the reset from SetUp; otherwise a case would start from the records and turn
    // position the previous one left.
    SN_FriendList_DeleteAll();
    SN_FriendList_NextFriend();
    for (const auto &f : c.friends) {
      // Writing the counter straight into the new record stands in for packets having arrived.
      SN_FriendList_AddFriend(f.first, loopback(), htons(1000 + f.first))->PacketsReceived =
          f.second;
    }
    std::string turns;
    // Each ID is one digit, so the length of the expected string is also the number of turns to
    // take.
    for (size_t i = 0; i < std::string(c.turns).size(); ++i) {
      turns += std::to_string(SN_FriendList_NextFriend()->ID);
    }
    EXPECT_EQ(turns, c.turns) << c.what;
  }
}

TEST_F(FriendList, HoldsAtMostItsCap) {
  for (int i = 1; i <= SN_MAX_FRIENDS; ++i) {
    ASSERT_NE(SN_FriendList_AddFriend(i, loopback(), htons(i)), nullptr) << i;
  }
  // A full list refuses the newcomer and keeps its count; it does not push out an existing friend
  // to make room.
  EXPECT_EQ(SN_FriendList_AddFriend(1000, loopback(), htons(1000)), nullptr);
  EXPECT_EQ(SN_My.FriendCount, SN_MAX_FRIENDS);
  EXPECT_EQ(SN_FriendList_GetFriend(1000, loopback(), htons(1000)), nullptr);
  SN_FriendList_DeleteFriend(SN_My.FirstFriend);
  EXPECT_NE(SN_FriendList_AddFriend(1000, loopback(), htons(1000)), nullptr) << "room again";
}

TEST_F(FriendList, EmptyListHasNoNextFriend) { EXPECT_EQ(SN_FriendList_NextFriend(), nullptr); }

TEST_F(FriendList, DeletingKeepsTheLinksWhole) {
  struct Case {
    int victim;
    const char *left;
  };
  // The victims are the head, the middle and the tail, which each need different links mended. Two
  // records remain every time, so the checks below can follow NextFriend once.
  for (const Case c : {Case{0, "23"}, Case{1, "13"}, Case{2, "12"}}) {
    SN_FriendList_DeleteAll();
    const auto abc = add_three();
    SN_FriendList_DeleteFriend(abc[c.victim]);
    EXPECT_EQ(ids(), c.left);
    EXPECT_EQ(SN_My.FriendCount, 2);
    EXPECT_EQ(SN_My.FirstFriend->PrevFriend, nullptr) << c.victim;
    EXPECT_EQ(SN_My.FirstFriend->NextFriend->PrevFriend, SN_My.FirstFriend) << c.victim;
    EXPECT_EQ(SN_My.FirstFriend->NextFriend->NextFriend, nullptr) << c.victim;
  }
}

TEST_F(FriendList, DeletingTheLastRecordEmptiesTheList) {
  SN_Friend *only = SN_FriendList_AddFriend(9, loopback(), htons(9));
  SN_FriendList_DeleteFriend(only);
  // Deleting a null record must be accepted and leave the empty list and its count as they are.
  SN_FriendList_DeleteFriend(nullptr);
  EXPECT_EQ(SN_My.FirstFriend, nullptr);
  EXPECT_EQ(SN_My.FriendCount, 0);
}

TEST_F(FriendList, RandomChoiceAvoidsTheGivenRecord) {
  SN_Friend *a = SN_FriendList_AddFriend(1, loopback(), htons(1001));
  EXPECT_EQ(SN_FriendList_RandomFriend(a), nullptr) << "one friend: nobody to introduce";
  EXPECT_EQ(SN_FriendList_RandomFriend(nullptr), nullptr);
  SN_Friend *b = SN_FriendList_AddFriend(2, loopback(), htons(1002));
  // With two friends the choice is forced, so repeated draws would expose one that sometimes
  // returned the excluded record.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(SN_FriendList_RandomFriend(a), b);
    EXPECT_EQ(SN_FriendList_RandomFriend(b), a);
  }
  SN_FriendList_AddFriend(3, loopback(), htons(1003));
  std::set<const SN_Friend *> seen;
  // Two distinct results, neither of them A nor null, can only be B and C, so both must turn up
  // within the 200 draws.
  for (int i = 0; i < 200; ++i) seen.insert(SN_FriendList_RandomFriend(a));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.count(a), 0u);
  EXPECT_EQ(seen.count(nullptr), 0u);
}

TEST_F(FriendList, LookupByIdKeepsTheStoredAddress) {
  const auto abc = add_three();
  EXPECT_EQ(SN_FriendList_GetFriend(2, loopback(), htons(1002)), abc[1]);
  // The member now speaks from another port: still the same record, address unchanged.
  EXPECT_EQ(SN_FriendList_GetFriend(2, loopback(), htons(5555)), abc[1]);
  EXPECT_EQ(abc[1]->Port, htons(1002));
  // An unknown non-zero ID finds nothing even though port 1002 is B's: the address is no fallback
  // once an ID is given.
  EXPECT_EQ(SN_FriendList_GetFriend(4, loopback(), htons(1002)), nullptr);
}

// The debug log shows both addresses of a member that speaks from a new one, and the listing.
TEST_F(FriendList, DebugLinesShowAMovedMemberAndTheList) {
  const auto abc = add_three();
  abc[1]->Offset = 12.5;
  SN_DebugFlag = 1;
  testing::internal::CaptureStderr();
  SN_FriendList_GetFriend(2, loopback(), htons(5555));
  SN_PrintFriends();
  const std::string log = testing::internal::GetCapturedStderr();
  // Cleared before the assertions, because a failing ASSERT leaves the test at once and would keep
  // debug output on for later tests.
  SN_DebugFlag = 0;
  const char *expected[] = {
      ": #Error# ID found, but wrong IP/Port!\n",
      ": Incoming info:\nIP: 127.0.0.1 \t Port: 5555 \t ID: 2\n",
      ": FriendList info:\nIP: 127.0.0.1 \t Port: 1002 \t ID: 2\n",
      "1)IP:127.0.0.1\tPort:1001\tID:1\tOffset:0\n"
      "2)IP:127.0.0.1\tPort:1002\tID:2\tOffset:12.5\n"
      "3)IP:127.0.0.1\tPort:1003\tID:3\tOffset:0\n",
  };
  std::string::size_type at = 0;
  for (const char *text : expected) {
    // Each search starts where the previous text was found, so the texts must appear in this
    // order, though other output may stand between them.
    at = log.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " in\n" << log;
  }
}

TEST_F(FriendList, LookupWithoutIdMatchesAddressAndPort) {
  const auto abc = add_three();
  EXPECT_EQ(SN_FriendList_GetFriend(0, loopback(), htons(1003)), abc[2]);
  EXPECT_EQ(SN_FriendList_GetFriend(0, loopback(), htons(1004)), nullptr);
  EXPECT_EQ(SN_FriendList_GetFriend(0, htonl(0x7F000002), htons(1003)), nullptr);
}

}  // namespace
