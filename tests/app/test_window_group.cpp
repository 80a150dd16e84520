// The group menu in the real window: starting the service from the menu item, joining a
// second member (a real console player on loopback) through the address dialog, following its
// playback position, stopping; and the address dialog refusing what is not an address or a
// port, with nothing sent.
#include <csignal>
#include <cstdlib>

#include "../net/LoopbackPeer.h"
#include "ConsoleProcess.h"
#include "DialogAnswers.h"
#include "net/RadozedOru.h"

namespace {

using namespace windowtest;

std::string Label(GtkWidget *item) {
  return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))));
}

// The UDP port a console member reported in its start-up line, 0 until it has.
int ReportedPort(const std::string &log) {
  const auto line = log.find("Socket Creation successful on:\nIP: ");
  if (line == std::string::npos) return 0;
  const auto port = log.find(" \t Port: ", line);
  if (port == std::string::npos) return 0;
  return std::atoi(log.c_str() + port + 9);
}

class GroupMenu : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    item_ = gtk_menu_item_new_with_label("Start Radozedoru Server");
    g_object_ref_sink(item_);
  }
  void TearDown() override {
    if (SN_My.State.load() != SN_STATE_STOPPED) SN_stop();
    g_object_unref(item_);
  }
  GtkWidget *item_ = nullptr;
};

TEST_F(GroupMenu, JoinedFromTheMenuTheWindowFollowsTheSeniorMember) {
  REQUIRE_SOUND_SERVER();
  sonaxis_test::ScratchDir dir;
  sonaxis_test::ConsoleProcess senior({"-p", "-d", "--group"}, dir.path());
  ASSERT_TRUE(sonaxis_test::waitFor([&] { return ReportedPort(senior.err()) != 0; }, 10))
      << senior.err();
  const int port = ReportedPort(senior.err());
  // Seniority counts in whole seconds: the window starts its service clearly later.
  g_usleep(3 * G_USEC_PER_SEC);
  AnsweredDialogs dialogs;

  // Join before the service runs: the user is told, nothing else happens.
  Answers().push_back(Respond(GTK_RESPONSE_OK));
  main_RadozedOru_JoinFriend();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text, "First start RadozedOru");

  main_RadozedOru_StopStart(item_);
  ASSERT_EQ(SN_My.State.load(), SN_STATE_RUNNING);
  EXPECT_EQ(Label(item_), "Stop Radozedoru Server");

  BB_CurrentSampleCount.store(0);
  Answers().push_back(Type({"127.0.0.1", std::to_string(port)}, GTK_RESPONSE_OK));
  main_RadozedOru_JoinFriend();
  EXPECT_EQ(Shown().back().title, "Connect to another Sonaxis");
  EXPECT_EQ(Shown().back().text, "Enter Port and IP");
  // The dialog offered the loopback address and the group's port.
  EXPECT_EQ(Shown().back().entries, (std::vector<std::string>{"127.0.0.1", "7141"}));
  // The senior has played for more than three seconds; the window's engine goes there.
  EXPECT_TRUE(sonaxis_test::waitFor([] { return BB_CurrentSampleCount.load() > 2 * 44100; }, 10))
      << senior.err();
  EXPECT_EQ(SN_FriendList_FriendCount(), 1);

  main_RadozedOru_StopStart(item_);
  EXPECT_EQ(SN_My.State.load(), SN_STATE_STOPPED);
  EXPECT_EQ(Label(item_), "Start Radozedoru Server");
  senior.sendSignal(SIGINT);
  EXPECT_TRUE(senior.waitExit(10));
}

TEST_F(GroupMenu, AddressDialogRefusesWhatIsNotAnAddressOrAPortAndSendsNothing) {
  sonaxis_test::LoopbackPeer peer(4242);
  main_RadozedOru_StopStart(item_);
  ASSERT_EQ(SN_My.State.load(), SN_STATE_RUNNING);
  const std::string peerPort = std::to_string(ntohs(peer.port()));
  const struct {
    const char *address, *port;
    const char *complaint;
  } rows[] = {
      {"127.0.0.1", "0", "not a port"},
      {"127.0.0.1", "65536", "not a port"},
      {"127.0.0.1", "-1", "not a port"},
      {"127.0.0.1", "12abc", "not a port"},
      {"127.0.0.1", "", "not a port"},
      {"256.0.0.1", peerPort.c_str(), "not an IPv4"},
      {"127.0.0.1.5", peerPort.c_str(), "not an IPv4"},
      {"localhost", peerPort.c_str(), "not an IPv4"},
      {"", peerPort.c_str(), "not an IPv4"},
  };
  AnsweredDialogs dialogs;
  for (const auto &row : rows) {
    Shown().clear();
    Answers().push_back(Type({row.address, row.port}, GTK_RESPONSE_OK));
    Answers().push_back(Respond(GTK_RESPONSE_OK));      // the complaint
    Answers().push_back(Respond(GTK_RESPONSE_CANCEL));  // the dialog again, what was typed kept
    EXPECT_EQ(main_AskUserForIP_Port("Connect", "Enter Port and IP", "127.0.0.1", 7141), 0);
    ASSERT_EQ(Shown().size(), 3u) << row.address << " " << row.port;
    EXPECT_NE(Shown()[1].text.find(row.complaint), std::string::npos) << Shown()[1].text;
    EXPECT_EQ(Shown()[2].entries, (std::vector<std::string>{row.address, row.port}));
  }
  EXPECT_EQ(peer.count(1500), 0);

  // Right at last: one invitation reaches the peer. Blanks around the numbers are allowed.
  Answers().push_back(Type({" 127.0.0.1 ", " " + peerPort + " "}, GTK_RESPONSE_OK));
  EXPECT_EQ(main_AskUserForIP_Port("Connect", "Enter Port and IP", "127.0.0.1", 7141), 1);
  SN_CommBuffer packet{};
  EXPECT_TRUE(peer.receive(&packet, 2000));
  EXPECT_EQ(packet.ID, SN_My.ID);
}

}  // namespace
