// The platform calls of the lower modules (POSIX).
#include "base/Platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main_SyncFile(int fd) { return fsync(fd); }

int main_SyncDirectory(const char *path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = 0;
  if (fsync(fd) != 0 && errno != EINVAL) result = -1;
  // close may overwrite errno, so fsync's reason is saved and put back; after a tolerated EINVAL
  // the result is 0 though errno still reads EINVAL.
  const int error = errno;
  close(fd);
  errno = error;
  return result;
}

// Fails with EXDEV across file systems.
int main_RenameFile(const char *from, const char *to) { return std::rename(from, to); }

int main_CloseSocket(int socket) { return close(socket); }
