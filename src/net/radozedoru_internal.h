// Helpers shared by the network module's source files only: diagnostic lines ("file line:
// text" with an optional value, on standard error when SN_DebugFlag is set) and time values.
#pragma once

#include <arpa/inet.h>

#include <cstdio>
#include <string>

#include "net/RadozedOru.h"

namespace {

inline void sn_line(const char *file, int line, const char *msg) {
  std::fprintf(stderr, "%s %d: %s\n", file, line, msg);
}
inline void sn_line(const char *file, int line, const char *msg, int value) {
  std::fprintf(stderr, "%s %d: %s %d\n", file, line, msg, value);
}
inline void sn_line(const char *file, int line, const char *msg, unsigned value) {
  std::fprintf(stderr, "%s %d: %s %u\n", file, line, msg, value);
}
inline void sn_line(const char *file, int line, const char *msg, double value) {
  std::fprintf(stderr, "%s %d: %s %g\n", file, line, msg, value);
}
inline void sn_line(const char *file, int line, const char *msg, const char *value) {
  std::fprintf(stderr, "%s %d: %s %s\n", file, line, msg, value);
}
// The dotted form of an address in network byte order.
inline std::string sn_dotted(in_addr_t ip) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr addr{};
  addr.s_addr = ip;
  inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}
// Whole seconds of a wall-clock time in microseconds (times here are never negative).
inline int64_t sn_seconds(int64_t microseconds) { return microseconds / 1000000; }

inline void sn_error_line(const char *file, int line, const char *msg) {
  std::fprintf(stderr, "%s %d: #Error# %s\n", file, line, msg);
}

}  // namespace

// A debug line, with or without one value (int, unsigned, double or text).
#define SN_LOG(...)                                      \
  do {                                                   \
    if (SN_DebugFlag) sn_line(__FILE_NAME__, __LINE__, __VA_ARGS__); \
  } while (0)

// An error line that the network module only shows with its debug flag.
#define SN_LOG_ERROR(msg)                                \
  do {                                                   \
    if (SN_DebugFlag) sn_error_line(__FILE_NAME__, __LINE__, msg); \
  } while (0)
