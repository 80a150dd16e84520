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

// Only async-signal-safe work here: two lock-free stores. The console loops see the flag and
// leave through the normal shutdown; the stream writer on the main thread sees the stop flag
// at its next frame, the file writer is stopped by the shutdown after its current block.
void main_InterceptCtrl_C(int) {
  main_InterruptFlag.store(1);
  BB_WriteStopFlag.store(1);
}

void main_InstallInterruptHandler() {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previous);
  // A process started with interrupts ignored (a background job, nohup) keeps ignoring them.
  if (previous.sa_handler == SIG_IGN) return;
  struct sigaction catcher {};
  catcher.sa_handler = main_InterceptCtrl_C;
  sigemptyset(&catcher.sa_mask);
  catcher.sa_flags = SA_RESTART;
  sigaction(SIGINT, &catcher, nullptr);
}
