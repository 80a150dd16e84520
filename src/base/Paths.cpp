// The platform edge of the base (POSIX): the working and program directories, file tests and
// sleeping. On Linux there is no registry of installed programs, so the program directory is
// the working directory, the fallback the program has always used.
#include "base/SonaxisBase.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

std::string main_sPathExecutable;
std::string main_sPathCurrentWorking;
std::string main_sPathSonaxis;
std::string main_sPathTemp;
std::string main_sCurrentSonaxisFilenameAndPath;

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
  if (setDefaultFile == 1)
    main_sCurrentSonaxisFilenameAndPath = main_sPathSonaxis + "/schedule.sonaxis";
  MAIN_DBG("Accessing schedule file: ");
  MAIN_DBG(main_sCurrentSonaxisFilenameAndPath.c_str());
}

void main_Sleep(unsigned long microseconds) { g_usleep(microseconds); }

void main_GFree::operator()(void *p) const { g_free(p); }
