// Groups of real `sonaxis2 -p --group` processes on 127.0.0.1, playing into the test sound
// server's null sink: the join handshake, following the senior member, introductions, dropping
// a member that vanished, and stopping. Members are joined only by loopback address and the
// port each one reports, so no packet leaves the machine and no fixed port is assumed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../app/ConsoleProcess.h"

namespace {

using sonaxis_test::ConsoleProcess;
using sonaxis_test::ScratchDir;
using sonaxis_test::waitFor;

// One member: a console player with the network service and debug lines, in a directory of
// its own (its default schedule is written there).
class Member {
 public:
  explicit Member(int joinPort = 0) {
    std::vector<std::string> args{"-p", "-d"};
    if (joinPort) {
      args.insert(args.end(), {"--join", "127.0.0.1:" + std::to_string(joinPort)});
    } else {
      args.push_back("--group");
    }
    process_ = std::make_unique<ConsoleProcess>(args, dir_.path());
  }

  ConsoleProcess &process() { return *process_; }
  std::string log() const { return process_->err(); }
  bool logs(const std::string &text) const { return log().find(text) != std::string::npos; }

  // The UDP port the member's service bound, from its start-up line; 0 until it is known.
  int port() const {
    const std::string text = log();
    const auto line = text.find("Socket Creation successful on:\nIP: ");
    if (line == std::string::npos) return 0;
    const std::vector<long> ports = numbersAfter(text.substr(line), " \t Port: ", " \t");
    return ports.empty() ? 0 : static_cast<int>(ports.front());
  }
  // True once a packet from the member on `port` made this one add it as a friend.
  bool added(int port) const { return logsAddress("Adding friend from:", port); }
  // True once it dropped the member on `port` as unresponsive.
  bool dropped(int port) const { return logsAddress("Unresponsive, defriending:", port); }
  // The fingerprints of every "Same schedule:" line, in order.
  std::vector<long> sameSchedules() const { return numbersAfter(log(), ": Same schedule: ", "\n"); }
  // The values of every "I Follow, sample diff:" line, in order.
  std::vector<long> followDiffs() const {
    return numbersAfter(log(), "I Follow, sample diff: ", "\n");
  }

 private:
  // A debug line followed by the address line of the member on `port`.
  bool logsAddress(const std::string &line, int port) const {
    return logs(line + "\nIP: 127.0.0.1 \t Port: " + std::to_string(port) + " \t");
  }
  // Every whole number that follows `label` and is ended by `end` (a line still being written
  // is left out).
  static std::vector<long> numbersAfter(const std::string &text, const std::string &label,
                                        const std::string &end) {
    std::vector<long> numbers;
    for (auto at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
      const char *start = text.c_str() + at + label.size();
      char *stop = nullptr;
      const long value = std::strtol(start, &stop, 10);
      if (stop != start && text.compare(stop - text.c_str(), end.size(), end) == 0) {
        numbers.push_back(value);
      }
    }
    return numbers;
  }

  ScratchDir dir_;
  std::unique_ptr<ConsoleProcess> process_;
};

// Starts a member and waits until its service has reported its port.
int waitForPort(Member &m) {
  EXPECT_TRUE(waitFor([&] { return m.port() != 0; }, 10)) << m.log();
  return m.port();
}

TEST(Group, TheJuniorTakesOverTheSeniorsPosition) {
  REQUIRE_SOUND_SERVER();
  Member senior;
  const int seniorPort = waitForPort(senior);
  ASSERT_NE(seniorPort, 0);
  // Seniority counts in whole seconds: three of them make the order unmistakable.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Member junior(seniorPort);
  const int juniorPort = waitForPort(junior);
  ASSERT_NE(juniorPort, 0);

  // Two members on one machine: the one that finds 7141 taken runs on a port of its own.
  if (seniorPort == 7141) {
    EXPECT_NE(juniorPort, 7141);
    EXPECT_TRUE(junior.logs("Socket creation failed: ")) << junior.log();
  }
  // The handshake: each adds the other under the port it speaks from.
  EXPECT_TRUE(waitFor([&] { return senior.added(juniorPort) && junior.added(seniorPort); }, 5))
      << senior.log() << junior.log();
  // From the second packet on the junior follows: first a jump of about three seconds, then
  // it comes within a second of the senior. On a loaded machine a sound buffer may stall
  // between two packets, so a later packet is allowed to be the one that shows it.
  const auto caughtUp = [&] {
    const std::vector<long> diffs = junior.followDiffs();
    for (size_t i = 1; i < diffs.size(); ++i) {
      if (std::labs(diffs[i]) < 44100) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return junior.followDiffs().size() >= 2; }, 10)) << junior.log();
  EXPECT_LT(junior.followDiffs().front(), -44100) << junior.log();
  EXPECT_TRUE(waitFor(caughtUp, 10)) << junior.log();
  EXPECT_TRUE(senior.logs("I Lead, sample diff:")) << senior.log();
  EXPECT_FALSE(senior.logs("I Follow")) << senior.log();
  // Both loaded the default schedule, so their fingerprints agree, and it has one.
  EXPECT_FALSE(junior.logs("NOT Same schedule:")) << junior.log();
  EXPECT_FALSE(senior.logs("NOT Same schedule:")) << senior.log();
  const std::vector<long> fingerprints = junior.sameSchedules();
  ASSERT_FALSE(fingerprints.empty()) << junior.log();
  EXPECT_NE(fingerprints.front(), 0);
  for (long f : senior.sameSchedules()) EXPECT_EQ(f, fingerprints.front());

  // An interrupt stops the service without forcing it, and the player exits normally.
  for (Member *m : {&junior, &senior}) {
    m->process().sendSignal(SIGINT);
    ASSERT_TRUE(m->process().waitExit(10)) << m->log();
    EXPECT_EQ(m->process().exitCode(), 0);
    EXPECT_TRUE(m->logs("Connection to RadozedOru was terminated")) << m->log();
    EXPECT_FALSE(m->logs("Forcing sonaxisnet shutdown")) << m->log();
  }
}

TEST(Group, AThirdMemberIsIntroducedToTheOther) {
  REQUIRE_SOUND_SERVER();
  Member a;
  const int portA = waitForPort(a);
  ASSERT_NE(portA, 0);
  Member b(portA);
  const int portB = waitForPort(b);
  ASSERT_NE(portB, 0);
  ASSERT_TRUE(waitFor([&] { return a.added(portB) && b.added(portA); }, 5)) << a.log() << b.log();
  Member c(portB);
  const int portC = waitForPort(c);
  ASSERT_NE(portC, 0);
  // B introduces each of its friends to the other, and A and C shake hands directly.
  EXPECT_TRUE(waitFor([&] { return a.added(portC) && c.added(portA); }, 12)) << a.log() << c.log();
}

TEST(Group, AMemberThatVanishedIsDropped) {
  REQUIRE_SOUND_SERVER();
  Member a;
  const int portA = waitForPort(a);
  ASSERT_NE(portA, 0);
  Member b(portA);
  ASSERT_NE(waitForPort(b), 0);
  ASSERT_TRUE(waitFor([&] { return b.added(portA) && b.logs("Same schedule:"); }, 8)) << b.log();
  a.process().sendSignal(SIGKILL);
  ASSERT_TRUE(a.process().waitExit(5));
  // One packet a second to its only friend, dropped on the seventh unanswered turn.
  EXPECT_TRUE(waitFor([&] { return b.dropped(portA); }, 15)) << b.log();
}

TEST(GroupOptions, WrongUseEndsWithTheShortHelp) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{"-p", "--join", "not-an-address"}, "Invalid address for `--join': not-an-address\n"},
      {{"-p", "--join", "127.0.0.1:"}, "Invalid address for `--join': 127.0.0.1:\n"},
      {{"-p", "--join", "127.0.0.1:65536"}, "Invalid address for `--join': 127.0.0.1:65536\n"},
      {{"-p", "--join", "127.0.0.1:0"}, "Invalid address for `--join': 127.0.0.1:0\n"},
      {{"-p", "--join", "127.0.0.1:71x1"}, "Invalid address for `--join': 127.0.0.1:71x1\n"},
      {{"-p", "--join"}, "Missing argument for `--join'.\n"},
      {{"-p", "--group=yes"}, "Option `--group' takes no argument.\n"},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    ConsoleProcess run(c.args, dir.path());
    ASSERT_TRUE(run.waitExit(10));
    EXPECT_EQ(run.exitCode(), 1) << c.args.back();
    EXPECT_EQ(run.err(), std::string(c.message) + "Try `sonaxis -h' for more information.\n");
  }
}

TEST(GroupOptions, OnlyPlaybackStartsTheService) {
  // -s has priority over -p and renders nothing to keep in step with.
  ScratchDir dir;
  ConsoleProcess run({"-s", "-p", "-d", "--group"}, dir.path());
  ASSERT_TRUE(run.waitExit(10));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_NE(run.err().find("Wrote default"), std::string::npos) << run.err();
  EXPECT_EQ(run.err().find("Socket Creation successful on:"), std::string::npos) << run.err();
  EXPECT_EQ(run.err().find("Entering RadozedOru MainLoop"), std::string::npos) << run.err();
}

}  // namespace
