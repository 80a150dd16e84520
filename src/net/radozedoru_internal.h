// Helpers shared by the network module's source files only: diagnostic lines ("file line:
// text" with an optional value, on standard error when SN_DebugFlag is set), addresses and time
// values.
#pragma once

#include <arpa/inet.h>

#include <cstdio>
#include <string>

#include "base/LogLine.h"
#include "net/RadozedOru.h"

namespace {

// The dotted form of an address in network byte order.
inline std::string snDotted(uint32_t ip) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr addr{};
  addr.s_addr = ip;
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}
// Whole seconds of a wall-clock time in microseconds (times here are never negative).
inline int64_t snSeconds(int64_t microseconds) { return microseconds / 1000000; }
// Seniority at `now` in the 16-bit terms it travels in: whole seconds since SN_My.SeniorityStart,
// saturated, so that a member undisturbed for more than 18 hours still counts as the most
// senior rather than wrapping round to a junior, and a start in the future (the wall clock set
// back) counts as 0 rather than as the most senior.
inline uint16_t snSeniority(int64_t now) {
  const int64_t seconds = snSeconds(now) - snSeconds(SN_My.SeniorityStart.load());
  if (seconds < 0) return 0;
  return seconds > SN_MAX_SENIORITY ? SN_MAX_SENIORITY : static_cast<uint16_t>(seconds);
}

// True once the friend spoke again after its first packet, which this member answered at once:
// what a real member does within a round trip, and what a made-up sender does not.
inline bool snHasAnswered(const SN_Friend *f) { return f->PacketsReceived >= 2; }

// True for an address an invitation may go to: one unicast host. 0.0.0.0/8 names no host,
// 224.0.0.0/4 is multicast, 240.0.0.0/4 is reserved and ends in the limited broadcast address;
// a port of 0 is no port.
inline bool snIsInvitable(uint32_t ip, uint16_t port) {
  const uint32_t top = ntohl(ip) >> 24;
  return port != 0 && top != 0 && top < 224;
}

}  // namespace

// A debug line, with or without one value (int, unsigned, double, text or pointer). The value
// is only worked out when the line is shown.
#define SN_LOG(...)                                                     \
  do {                                                                  \
    if (SN_DebugFlag) main_LogLine(1, __FILE__, __LINE__, __VA_ARGS__); \
  } while (0)

// An error line that the network module only shows with its debug flag.
#define SN_LOG_ERROR(msg)                                     \
  do {                                                        \
    if (SN_DebugFlag) main_LogError(__FILE__, __LINE__, msg); \
  } while (0)
