// The program's log lines. One fprintf per line: stdio locks the stream for each call, so
// lines from the sound, network and main threads never interleave within a line.
#include "base/LogLine.h"

#include <cstdio>
#include <cstring>

namespace {

// The log shows the source file's own name, not the build's path to it.
const char *baseName(const char *file) {
  const char *slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

}  // namespace

void main_LogLine(int show, const char *file, int line, const char *message) {
  if (show) std::fprintf(stderr, "%s %d: %s\n", baseName(file), line, message);
}

void main_LogLine(int show, const char *file, int line, const char *message, int value) {
  if (show) std::fprintf(stderr, "%s %d: %s %d\n", baseName(file), line, message, value);
}

void main_LogLine(int show, const char *file, int line, const char *message, unsigned value) {
  if (show) std::fprintf(stderr, "%s %d: %s %u\n", baseName(file), line, message, value);
}

void main_LogLine(int show, const char *file, int line, const char *message, double value) {
  if (show) std::fprintf(stderr, "%s %d: %s %g\n", baseName(file), line, message, value);
}

void main_LogLine(int show, const char *file, int line, const char *message, const char *value) {
  if (show)
    std::fprintf(stderr, "%s %d: %s %s\n", baseName(file), line, message, value ? value : "");
}

void main_LogLine(int show, const char *file, int line, const char *message, const void *value) {
  if (show) std::fprintf(stderr, "%s %d: %s %p\n", baseName(file), line, message, value);
}

void main_LogError(const char *file, int line, const char *message) {
  std::fprintf(stderr, "%s %d: #Error# %s\n", baseName(file), line, message);
}

void main_LogError(const char *file, int line, const char *message, int value) {
  std::fprintf(stderr, "%s %d: #Error# %s %d\n", baseName(file), line, message, value);
}

void main_LogError(const char *file, int line, const char *message, const char *value) {
  std::fprintf(stderr, "%s %d: #Error# %s %s\n", baseName(file), line, message, value ? value : "");
}
