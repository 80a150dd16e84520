// Diagnostic lines of the sound-output and audio-file sources, shared by them only:
// "file line: text" with an optional value on standard error. Debug lines follow the engine's
// flag (the console's -d sets it); error lines are printed whatever the flags.
#pragma once

#include <cstdio>

#include "engine/BinauralBeat.h"

namespace sound_log {

inline void line(const char *file, int line, const char *msg) {
  std::fprintf(stderr, "%s %d: %s\n", file, line, msg);
}
inline void line(const char *file, int line, const char *msg, int value) {
  std::fprintf(stderr, "%s %d: %s %d\n", file, line, msg, value);
}
inline void line(const char *file, int line, const char *msg, unsigned value) {
  std::fprintf(stderr, "%s %d: %s %u\n", file, line, msg, value);
}
inline void line(const char *file, int line, const char *msg, const char *value) {
  std::fprintf(stderr, "%s %d: %s %s\n", file, line, msg, value);
}
inline void error(const char *file, int line, const char *msg) {
  std::fprintf(stderr, "%s %d: #Error# %s\n", file, line, msg);
}
inline void error(const char *file, int line, const char *msg, int value) {
  std::fprintf(stderr, "%s %d: #Error# %s %d\n", file, line, msg, value);
}

}  // namespace sound_log

// A debug line, with or without one value (int, unsigned or text).
#define SOUND_LOG(...)                                                  \
  do {                                                                  \
    if (BB_DebugFlag) sound_log::line(__FILE_NAME__, __LINE__, __VA_ARGS__); \
  } while (0)

// An error line, printed whatever the debug flags.
#define SOUND_ERROR(...) sound_log::error(__FILE_NAME__, __LINE__, __VA_ARGS__)
