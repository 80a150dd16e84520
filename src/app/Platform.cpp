// The platform edge of the shell (POSIX): the interrupt. Paths and sleeping live in the base.
#include "app/SonaxisMain.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/BinauralBeat.h"

std::atomic<int> main_InterruptFlag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler stores into it");

// Only async-signal-safe work here: lock-free stores, and _exit. The console loops see the flag
// and leave through the normal shutdown; the stream writer on the main thread sees the stop
// flag at its next frame, the file writer is stopped by the shutdown after its current block.
// A writer blocked for good (a named pipe nobody reads) keeps that shutdown waiting, so a
// second interrupt does not wait any more.
void main_InterceptCtrl_C(int) {
  if (main_InterruptFlag.exchange(1) != 0) _exit(130);
  BB_WriteStopFlag.store(1);
}

void main_InstallInterruptHandler() {
  // Ctrl-C, kill's default and a closed terminal all ask for the same orderly end, so that a
  // file being written is completed and closed.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(number, &ignore, &previous);
    // A process started with a signal ignored (a background job, nohup) keeps ignoring it.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction catcher {};
    catcher.sa_handler = main_InterceptCtrl_C;
    sigemptyset(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;
    sigaction(number, &catcher, nullptr);
  }
}
