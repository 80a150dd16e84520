// Starting PortAudio without its chatter. The device scan makes ALSA and JACK print dozens of
// lines to standard error on every start; the user sees them only with -d. ALSA's messages go
// through its error handler, JACK is kept from trying to start a server, and whatever else the
// scan prints is sent to /dev/null while it runs. The program's own error lines are untouched.
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "audio/SonaxisAudio.h"
#include "base/SonaxisBase.h"

namespace {

// ALSA's messages, printed only when debug lines are on.
void alsaMessage(const char *file, int line, const char *function, int err, const char *fmt, ...) {
  if (cmdline_d <= 0) return;
  std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file, line, function);
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  if (err) std::fprintf(stderr, ": %s", snd_strerror(err));
  std::fputc('\n', stderr);
}

// Standard error goes to /dev/null for the lifetime of this object, then comes back.
class SilencedStandardError {
 public:
  SilencedStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~SilencedStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  SilencedStandardError(const SilencedStandardError &) = delete;
  SilencedStandardError &operator=(const SilencedStandardError &) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

int playAudio_Initialize() {
  snd_lib_error_set_handler(alsaMessage);
  // A user who wants a JACK server started on demand says so in the environment.
  setenv("JACK_NO_START_SERVER", "1", 0);
  if (cmdline_d > 0) return Pa_Initialize();
  SilencedStandardError quiet;
  return Pa_Initialize();
}
