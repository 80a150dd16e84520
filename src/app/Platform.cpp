// The platform edge of the shell (POSIX): the working and program directories, file tests,
// sleeping, and the interrupt. On Linux there is no registry of installed programs, so the
// program directory is the working directory, the fallback the program has always used.
#include "app/SonaxisMain.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/BinauralBeat.h"

std::string main_sPathExecutable;
std::string main_sPathCurrentWorking;
std::string main_sPathSonaxis;
std::string main_sPathTemp;
std::string main_sCurrentSonaxisFilenameAndPath;

std::atomic<int> main_InterruptFlag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler stores into it");

namespace {

// The working directory, however long; "." when it cannot be read (removed meanwhile), so
// that the default schedule never lands in the file system's root by accident.
std::string workingDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void main_FixPathTerminator(char *path) {
  if (!path) return;
  size_t length = std::strlen(path);
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/')) path[length - 1] = '\0';
}

void main_FixPathTerminator(std::string &path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
}

int main_TestPathOrFileExistence(const char *path) {
  struct stat info;
  return stat(path, &info);
}

void main_SetupPathsAndFiles(int setDefaultFile) {
  main_sPathCurrentWorking = workingDirectory();
  main_FixPathTerminator(main_sPathCurrentWorking);
  main_sPathSonaxis = main_sPathCurrentWorking;
  MAIN_DBG("This was the command to launch Sonaxis:");
  MAIN_DBG(main_sPathExecutable.c_str());
  MAIN_DBG("This is the current working directory:");
  MAIN_DBG(main_sPathCurrentWorking.c_str());
  if (setDefaultFile == 1) main_sCurrentSonaxisFilenameAndPath = main_sPathSonaxis + "/schedule.sonaxis";
  MAIN_DBG("Accessing schedule file: ");
  MAIN_DBG(main_sCurrentSonaxisFilenameAndPath.c_str());
}

void main_Sleep(unsigned long microseconds) { g_usleep(microseconds); }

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
