// The status packet's wire format and the thin UDP socket layer of the network service.
#include "net/RadozedOru.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "base/Platform.h"
#include "net/radozedoru_internal.h"

SN_MyRecord SN_My;
SN_CommBuffer SN_SendBuffer;
SN_CommBuffer SN_RecvBuffer;
uint16_t SN_ScheduleFingerprint = 0;
int SN_DebugFlag = 0;
int64_t (*SN_RateClock)() = g_get_monotonic_time;
std::recursive_mutex SN_Mutex;

namespace {

// A stop request is noticed between two readiness waits, so no wait is longer than this.
constexpr int64_t kStopPollMicroseconds = 100000;

void put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

// The introduced member's port and address travel low-order byte first (a.b.c.d as d, c, b,
// a), unlike every other field. That is the group's wire format, which every member speaks,
// so these two fields are written little-endian on purpose.
void SN_CommBuffer_Encode(const SN_CommBuffer *packet, unsigned char *out) {
  std::memset(out, 0, SN_COMMBUFFER_SIZE);
  out[0] = packet->msgtype;
  out[1] = packet->empty;
  const uint16_t port = ntohs(packet->InvitePort);
  out[2] = static_cast<unsigned char>(port);
  out[3] = static_cast<unsigned char>(port >> 8);
  const uint32_t ip = ntohl(packet->InviteIP);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<unsigned char>(ip >> (8 * i));
  put32(out + 8, packet->InviteID);
  put32(out + 12, packet->ID);
  put32(out + 16, packet->Time_DelayOnMe);
  put32(out + 20, packet->CurrentSampleCount);
  put16(out + 24, packet->FriendCount);
  put16(out + 26, packet->RunningSeniority);
  put16(out + 28, packet->RunningID);
  put16(out + 30, packet->ScheduleFingerprint);
  put16(out + 32, packet->LoopCount);
}

void SN_CommBuffer_Decode(const unsigned char *in, SN_CommBuffer *packet) {
  packet->msgtype = in[0];
  packet->empty = in[1];
  packet->InvitePort = htons(static_cast<uint16_t>(in[2] | in[3] << 8));
  uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) ip |= uint32_t{in[4 + i]} << (8 * i);
  packet->InviteIP = htonl(ip);
  packet->InviteID = get32(in + 8);
  packet->ID = get32(in + 12);
  packet->Time_DelayOnMe = get32(in + 16);
  packet->CurrentSampleCount = get32(in + 20);
  packet->FriendCount = get16(in + 24);
  packet->RunningSeniority = get16(in + 26);
  packet->RunningID = get16(in + 28);
  packet->ScheduleFingerprint = get16(in + 30);
  packet->LoopCount = get16(in + 32);
}

int SN_Socket_MakeUDP(int port) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    std::perror("socket");
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0) {
    const int err = errno;
    main_CloseSocket(s);
    errno = err;
    std::perror("bind");
    errno = err;  // callers print the reason once more with their own prefix
    return -1;
  }
  return s;
}

void SN_Socket_SetBlocking(int socket, int blocking) {
  const int flags = fcntl(socket, F_GETFL, 0);
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (flags < 0 || fcntl(socket, F_SETFL, wanted) < 0) std::perror("ioctlsocket FAILED");
}

int SN_Socket_SetLocalInfo() {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (getsockname(SN_My.Socket, reinterpret_cast<sockaddr *>(&local), &len) < 0) {
    if (SN_DebugFlag) std::fprintf(stderr, "Can't get local port: %s\n", std::strerror(errno));
    return -1;
  }
  SN_My.IP = local.sin_addr.s_addr;
  SN_My.Port = local.sin_port;
  // ID 0 means "not yet known" in lookups and invitations, so a member never takes it.
  uint32_t id = 0;
  while (id == 0) {
    id = static_cast<uint32_t>(std::rand()) << 16 ^ static_cast<uint32_t>(std::rand());
  }
  SN_My.ID = id;
  return 0;
}

// poll rather than select: a window program may hold more descriptors than an fd_set has room
// for. The timeout is rounded up to whole milliseconds, so a short wait never becomes a spin.
int SN_Socket_IsReadyForRead(int socket, int seconds, int microseconds) {
  pollfd wanted{socket, POLLIN, 0};
  const int64_t ms = int64_t{seconds} * 1000 + (int64_t{microseconds} + 999) / 1000;
  return poll(&wanted, 1, static_cast<int>(std::min<int64_t>(ms, INT32_MAX))) == 1 &&
                 (wanted.revents & POLLIN)
             ? 1
             : 0;
}

int SN_Socket_RecvMessage(int socket, unsigned char *buffer, int size, int seconds,
                          int microseconds) {
  const int64_t period = int64_t{seconds} * 1000000 + microseconds;
  const int64_t start = g_get_real_time();
  unsigned received = 0;
  int64_t elapsed = 0;
  while (elapsed < period && SN_My.State.load() != SN_STATE_STOPPING) {
    const int64_t wait = std::min(period - elapsed, kStopPollMicroseconds);
    if (SN_Socket_IsReadyForRead(socket, static_cast<int>(wait / 1000000),
                                 static_cast<int>(wait % 1000000))) {
      sockaddr_in source{};
      socklen_t len = sizeof source;
      // MSG_TRUNC reports a datagram's real length, so one longer than the buffer is
      // recognised as such instead of passing for a full packet.
      const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(size), MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&source), &len);
      if (n < 0) {
        SN_LOG("Socket error");
      } else if (n > size) {
        // Only part of it is in the buffer: there is no whole packet to hand on.
        SN_LOG("Dropped datagram of wrong size:", static_cast<int>(n));
      } else {
        SN_LOG("Recv packet", ++received);
        SN_ProcessIncomingData(buffer, static_cast<int>(n), source.sin_addr.s_addr,
                               source.sin_port);
      }
    }
    elapsed = g_get_real_time() - start;
    // A wall clock set backwards must not stretch the window without end.
    if (elapsed < 0) break;
  }
  return 0;
}

int SN_Socket_SendMessage(int socket, const void *data, int size, uint32_t ip, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = port;
  if (sendto(socket, data, static_cast<size_t>(size), 0, reinterpret_cast<const sockaddr *>(&to),
             sizeof to) < 0) {
    std::perror("sendto() error");
  }
  return 0;
}

void SN_PrintAddressInfo(uint32_t id, uint32_t ip, uint16_t port) {
  if (!SN_DebugFlag) return;
  std::fprintf(stderr, "IP: %s \t Port: %d \t ID: %u\n", snDotted(ip).c_str(), ntohs(port), id);
}
