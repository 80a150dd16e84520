// The shell's log lines: "file line: message [value]" on standard error. Debug lines appear
// only when -d was given; error lines always.
#include "base/SonaxisBase.h"

#include <cstring>

namespace {

// The log shows the source file's own name, not the build's path to it.
const char *baseName(const char *file) {
  const char *slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

bool debugOn() { return cmdline_d > 0; }

}  // namespace

void main_LogDebug(const char *file, int line, const char *message) {
  if (debugOn()) std::fprintf(stderr, "%s %d: %s\n", baseName(file), line, message);
}

void main_LogDebug(const char *file, int line, const char *message, int value) {
  if (debugOn()) std::fprintf(stderr, "%s %d: %s %d\n", baseName(file), line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, unsigned value) {
  if (debugOn()) std::fprintf(stderr, "%s %d: %s %u\n", baseName(file), line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, double value) {
  if (debugOn()) std::fprintf(stderr, "%s %d: %s %g\n", baseName(file), line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, const char *value) {
  if (debugOn())
    std::fprintf(stderr, "%s %d: %s %s\n", baseName(file), line, message, value ? value : "");
}

void main_LogDebug(const char *file, int line, const char *message, const void *value) {
  if (debugOn()) std::fprintf(stderr, "%s %d: %s %p\n", baseName(file), line, message, value);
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
