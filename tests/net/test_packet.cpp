// The status packet's wire bytes: every field at its offset, and the introduction fields in
// their reversed order.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "net/RadozedOru.h"

namespace {

using Wire = std::array<unsigned char, SN_COMMBUFFER_SIZE>;

// Checks the conversion between SN_CommBuffer and its 36 wire bytes, and the socket helpers that
// SN_start's service relies on. The packet tests compare encoded bytes with hand-written ones and
// then decode them, so each direction is tested by itself. The socket tests bind to port 0, which
// lets the system pick a free port, and read the result back with boundPort.
// SN_Socket_SetLocalInfo takes its socket from the global SN_My, so tests that use it set
// SN_My.Socket first and leave it at -1.
in_addr_t address(const char *dotted) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
  return a.s_addr;
}

// The port a socket is bound to, network byte order (0 when it cannot be read).
in_port_t boundPort(int socket) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  EXPECT_EQ(getsockname(socket, reinterpret_cast<sockaddr *>(&local), &len), 0);
  return local.sin_port;
}

Wire encode(const SN_CommBuffer &p) {
  Wire w;
  w.fill(0xAA);  // encoding must write every byte, padding included
  SN_CommBuffer_Encode(&p, w.data());
  return w;
}

TEST(PacketWire, IntroductionTravelsLowByteFirst) {
  struct Case {
    const char *ip;
    uint16_t port;
    Wire::value_type bytes[6];
  };
  const Case cases[] = {
      {"192.168.1.2", 7141, {0xE5, 0x1B, 0x02, 0x01, 0xA8, 0xC0}},
      {"127.0.0.1", 40000, {0x40, 0x9C, 0x01, 0x00, 0x00, 0x7F}},
      {"0.0.0.0", 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SN_CommBuffer p{};
    p.InviteIP = address(c.ip);
    p.InvitePort = htons(c.port);
    const Wire w = encode(p);
    // Bytes 0 and 1 belong to msgtype and empty, so the port starts at offset 2 and the address at
    // offset 4.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w[2 + i], c.bytes[i]) << c.ip << " byte " << 2 + i;
    SN_CommBuffer back{};
    SN_CommBuffer_Decode(w.data(), &back);
    EXPECT_EQ(back.InviteIP, p.InviteIP) << c.ip;
    EXPECT_EQ(ntohs(back.InvitePort), c.port) << c.ip;
  }
}

TEST(PacketWire, EveryOtherFieldIsBigEndianAtItsOffset) {
  SN_CommBuffer p{};
  // The values count up byte by byte across the fields, so a swapped or misplaced byte shows at
  // once. Only the port and address of the introduction appear reversed below: 0x0304 becomes 04
  // 03, while InviteID keeps 09 0A 0B 0C.
  p.msgtype = 0x01;
  p.empty = 0x02;
  p.InvitePort = htons(0x0304);
  p.InviteIP = htonl(0x05060708);
  p.InviteID = 0x090A0B0C;
  p.ID = 0x0D0E0F10;
  p.Time_DelayOnMe = 0x11121314;
  p.CurrentSampleCount = 0x15161718;
  p.FriendCount = 0x191A;
  p.RunningSeniority = 0x1B1C;
  p.RunningID = 0x1D1E;
  p.ScheduleFingerprint = 0x1F20;
  p.LoopCount = 0x2122;
  const Wire expected = {0x01, 0x02, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x09, 0x0A, 0x0B, 0x0C,
                         0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                         0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x00, 0x00};
  EXPECT_EQ(encode(p), expected);

  SN_CommBuffer back{};
  // Decoding starts from the hand-written bytes and not from encode's output, so a mistake shared
  // by both directions cannot cancel out.
  SN_CommBuffer_Decode(expected.data(), &back);
  EXPECT_EQ(back.msgtype, p.msgtype);
  EXPECT_EQ(back.empty, p.empty);
  EXPECT_EQ(back.InvitePort, p.InvitePort);
  EXPECT_EQ(back.InviteIP, p.InviteIP);
  EXPECT_EQ(back.InviteID, p.InviteID);
  EXPECT_EQ(back.ID, p.ID);
  EXPECT_EQ(back.Time_DelayOnMe, p.Time_DelayOnMe);
  EXPECT_EQ(back.CurrentSampleCount, p.CurrentSampleCount);
  EXPECT_EQ(back.FriendCount, p.FriendCount);
  EXPECT_EQ(back.RunningSeniority, p.RunningSeniority);
  EXPECT_EQ(back.RunningID, p.RunningID);
  EXPECT_EQ(back.ScheduleFingerprint, p.ScheduleFingerprint);
  EXPECT_EQ(back.LoopCount, p.LoopCount);
}

TEST(PacketSocket, BindingATakenPortFailsWithTheBindText) {
  const int first = SN_Socket_MakeUDP(0);
  ASSERT_GE(first, 0);
  testing::internal::CaptureStderr();
  // The first socket is still open, so its port is taken. boundPort gives network order while
  // SN_Socket_MakeUDP expects host order, hence the ntohs.
  const int second = SN_Socket_MakeUDP(ntohs(boundPort(first)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(second, -1);
  // Finding the text at position 0 means the output starts with it; the system's wording after it
  // is left open.
  EXPECT_EQ(err.rfind("bind: ", 0), 0u) << err;
  close(first);
}

TEST(PacketSocket, BlockingModeSwitchesBothWays) {
  const int s = SN_Socket_MakeUDP(0);
  ASSERT_GE(s, 0);
  SN_Socket_SetBlocking(s, 0);
  // The flag is read back from the system, so the test sees the socket's real mode.
  EXPECT_NE(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  SN_Socket_SetBlocking(s, 1);
  EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  close(s);
}

TEST(PacketSocket, FailuresAreReportedWithTheSystemText) {
  const std::string badDescriptor = std::strerror(EBADF);
  SN_DebugFlag = 1;
  // SN_Socket_SetLocalInfo has no socket parameter, so the bad descriptor must be placed here for
  // it to fail like the other two calls.
  SN_My.Socket = -1;
  testing::internal::CaptureStderr();
  SN_Socket_SetBlocking(-1, 0);
  const int localInfo = SN_Socket_SetLocalInfo();
  const int sent = SN_Socket_SendMessage(-1, "x", 1, htonl(INADDR_LOOPBACK), htons(9));
  const std::string err = testing::internal::GetCapturedStderr();
  SN_DebugFlag = 0;
  EXPECT_EQ(localInfo, -1);
  EXPECT_EQ(sent, 0) << "a failed send is reported, not returned";
  // The whole output is compared, so each failure must print exactly one line, in the order of the
  // calls.
  EXPECT_EQ(err, "ioctlsocket FAILED: " + badDescriptor + "\n" + "Can't get local port: " +
                     badDescriptor + "\n" + "sendto() error: " + badDescriptor + "\n");
}

TEST(PacketSocket, LocalInfoNamesTheBoundPortAndANonZeroId) {
  SN_My.Socket = SN_Socket_MakeUDP(0);
  ASSERT_GE(SN_My.Socket, 0);
  // Starting from zero proves that the ID checked below was set by the call and is not left from
  // an earlier test.
  SN_My.ID = 0;
  ASSERT_EQ(SN_Socket_SetLocalInfo(), 0);
  EXPECT_EQ(SN_My.Port, boundPort(SN_My.Socket));
  EXPECT_EQ(SN_My.IP, htonl(INADDR_ANY));
  const uint32_t first = SN_My.ID;
  EXPECT_NE(first, 0u);
  // Every set-up draws a fresh identity.
  ASSERT_EQ(SN_Socket_SetLocalInfo(), 0);
  EXPECT_NE(SN_My.ID, first);
  close(SN_My.Socket);
  // The system may reuse the number of a closed descriptor, so it must not stay behind in the
  // shared state.
  SN_My.Socket = -1;
}

}  // namespace
