// Test helper: a member played by the test, a plain UDP socket on 127.0.0.1 that sends status
// packets to this process's service (SN_My.Port) and receives what the service sends to it.
#pragma once

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "net/RadozedOru.h"

namespace sonaxis_test {

// The clock of the service's rate limits, moved by the test instead of by time: installed for
// the lifetime of the object (create it before the service starts, end it after it stopped).
// Each reading moves it on by `step` microseconds; a step of 0 stops it until advance().
class RateClock {
 public:
  explicit RateClock(int64_t step) : previous_(SN_RateClock) {
    now_.store(0);
    step_.store(step);
    SN_RateClock = &read;
  }
  ~RateClock() { SN_RateClock = previous_; }
  RateClock(const RateClock &) = delete;
  RateClock &operator=(const RateClock &) = delete;

  void set_step(int64_t step) { step_.store(step); }
  void advance(int64_t microseconds) { now_.fetch_add(microseconds); }

 private:
  static int64_t read() { return now_.fetch_add(step_.load()); }
  static inline std::atomic<int64_t> now_{0};
  static inline std::atomic<int64_t> step_{0};
  int64_t (*previous_)();
};

class LoopbackPeer {
 public:
  explicit LoopbackPeer(uint32_t id = 0) : id_(id) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len), 0);
    port_ = a.sin_port;
  }
  ~LoopbackPeer() { close(fd_); }
  LoopbackPeer(const LoopbackPeer &) = delete;
  LoopbackPeer &operator=(const LoopbackPeer &) = delete;

  uint32_t id() const { return id_; }
  // Its port, network byte order, as the service records it.
  in_port_t port() const { return port_; }

  // A status packet from this peer; the caller changes what the case needs.
  SN_CommBuffer packet() const {
    SN_CommBuffer p{};
    p.ID = id_;
    return p;
  }
  void send_raw(const void *data, size_t size) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = SN_My.Port;
    sendto(fd_, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
  }
  void send(const SN_CommBuffer &p) const {
    unsigned char w[SN_COMMBUFFER_SIZE];
    SN_CommBuffer_Encode(&p, w);
    send_raw(w, sizeof w);
  }
  // The next packet the service sends here, within `ms` milliseconds.
  bool receive(SN_CommBuffer *p, int ms) const {
    const int64_t end = g_get_monotonic_time() + int64_t{ms} * 1000;
    for (int64_t left = ms; left > 0; left = (end - g_get_monotonic_time()) / 1000) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left)) != 1) return false;
      unsigned char w[64];
      if (recv(fd_, w, sizeof w, 0) == SN_COMMBUFFER_SIZE) {
        SN_CommBuffer_Decode(w, p);
        return true;
      }
    }
    return false;
  }
  // Packets that arrive within `ms` milliseconds, each answered at once as a member would.
  int answer(int ms) const {
    int n = 0;
    SN_CommBuffer p;
    const int64_t end = g_get_monotonic_time() + int64_t{ms} * 1000;
    while (g_get_monotonic_time() < end &&
           receive(&p, static_cast<int>((end - g_get_monotonic_time()) / 1000) + 1)) {
      send(packet());
      ++n;
    }
    return n;
  }
  // Packets that arrive within `ms` milliseconds.
  int count(int ms) const {
    int n = 0;
    SN_CommBuffer p;
    const int64_t end = g_get_monotonic_time() + int64_t{ms} * 1000;
    while (g_get_monotonic_time() < end &&
           receive(&p, static_cast<int>((end - g_get_monotonic_time()) / 1000) + 1)) {
      ++n;
    }
    return n;
  }

 private:
  uint32_t id_;
  int fd_ = -1;
  in_port_t port_ = 0;
};

}  // namespace sonaxis_test
