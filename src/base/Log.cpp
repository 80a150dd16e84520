// The shell's debug lines: shown only when -d was given. The lines themselves are written by
// LogLine, which every module shares.
#include "base/SonaxisBase.h"

namespace {

bool debugOn() { return cmdline_d > 0; }

}  // namespace

void main_LogDebug(const char *file, int line, const char *message) {
  main_LogLine(debugOn(), file, line, message);
}

void main_LogDebug(const char *file, int line, const char *message, int value) {
  main_LogLine(debugOn(), file, line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, unsigned value) {
  main_LogLine(debugOn(), file, line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, double value) {
  main_LogLine(debugOn(), file, line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, const char *value) {
  main_LogLine(debugOn(), file, line, message, value);
}

void main_LogDebug(const char *file, int line, const char *message, const void *value) {
  main_LogLine(debugOn(), file, line, message, value);
}
