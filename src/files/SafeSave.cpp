// Saving a whole file safely. Writing the new text to a temporary file beside the old one and
// renaming it over the old name keeps the old content through any failure, but the rename
// replaces the directory entry, and with it everything that belongs to the old file rather
// than to its bytes: its owner and group, its other hard links, its write protection, and, when
// the name leads to a device or a pipe, the device itself. So the rename is used only where
// all it replaces is the content (a plain file with one link, in a directory we may change,
// whose owner and group the new file can take over); a file that is not plain is never opened,
// and the remaining plain files are written in place.
//
// All the file-system calls of saving live here, in one place; those that differ between
// systems (flushing to disk, the rename) go through the base's platform layer.
#include "files/SafeSave.h"

#include "base/Platform.h"
#include "base/SonaxisBase.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

// A name may lead through this many symbolic links, as many as the kernel itself follows.
constexpr int kMaxLinks = 40;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now: some file systems report a failed write only here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// What the name finally leads to once its symbolic links are followed.
struct Target {
  std::string path;  // the last name of the chain, itself no symbolic link
  bool exists = false;
  struct stat st {};
};

// Why the last save failed, for the user; empty after a save that worked.
std::string lastError;

std::string detail(const std::string &path, int error) { return path + ": " + g_strerror(error); }

// Remembers why the save failed and returns the text for the error line.
const char *failed(const std::string &text) {
  lastError = text;
  return lastError.c_str();
}

std::string directoryOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows `filename` through its chain of symbolic links, so that the links stay as they are
// and the save goes to the name at the end. A relative link is read from the link's own
// directory; the names are joined, not simplified, so the kernel resolves ".." as it would.
// False with errno set when the chain cannot be read or loops.
bool resolve(const char *filename, Target &out) {
  std::string path = filename;
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &out.st) != 0) {
      if (errno != ENOENT) return false;
      out.path = path;  // nothing there yet (a dangling link is followed too)
      out.exists = false;
      return true;
    }
    if (!S_ISLNK(out.st.st_mode)) {
      out.path = path;
      out.exists = true;
      return true;
    }
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (size_t(n) == sizeof buffer) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string link(buffer, size_t(n));
    path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
  }
}

// Whether this process may change `path` (`access` W_OK, with X_OK for a directory). A file or
// directory without a single write permission bit has been write-protected on purpose, and
// counts as not writable even for the superuser, whom the bits would not stop: saving as root
// must not overwrite a file its owner made read-only. Otherwise the effective ids decide, as
// they would for opening it, which also covers a read-only file system.
bool writable(const std::string &path, const struct stat &st, int how) {
  if ((st.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

bool writeAll(int fd, const std::string &text) {
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Keeps the errno of the first of a row of steps that failed.
struct FirstError {
  int error = 0;
  bool operator()(bool done) {
    if (!done && error == 0) error = errno;
    return done;
  }
};

int cannotOpen(const std::string &path, int error) {
  MAIN_ERR("Failed to open file for writing!");
  MAIN_ERR("Not saved:", failed(detail(path, error)));
  return 1;
}

enum class Renamed { Saved, Failed, WriteInPlace };

// The new text goes to a temporary file beside the target, takes over the old file's owner,
// group and permission bits, is flushed to disk and only then renamed over the target, so
// that a failure at any step leaves the old file as it was. When the owner or group cannot be
// kept (an ordinary user saving another user's file), the file is written in place instead.
Renamed replaceByRename(const Target &target, const std::string &dir, const std::string &text) {
  std::string temporary = target.path + ".XXXXXX";
  // A new file gets the usual 0666 less the umask.
  Fd fd(g_mkstemp_full(&temporary[0], O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (target.exists) return Renamed::WriteInPlace;  // e.g. a name too long for the suffix
    cannotOpen(target.path, errno);
    return Renamed::Failed;
  }
  struct RemoveUnlessRenamed {
    const std::string &path;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (!renamed) g_unlink(path.c_str());
    }
  } cleanup{temporary};

  if (target.exists) {
    struct stat mine;
    if (fstat(fd.get(), &mine) != 0 ||
        ((mine.st_uid != target.st.st_uid || mine.st_gid != target.st.st_gid) &&
         fchown(fd.get(), target.st.st_uid, target.st.st_gid) != 0)) {
      MAIN_DBG("Owner or group cannot be kept, writing in place:", target.path.c_str());
      return Renamed::WriteInPlace;
    }
  }
  FirstError step;
  // The permission bits after the owner: changing the owner may clear the set-id bits.
  bool ok = !target.exists || step(fchmod(fd.get(), target.st.st_mode & 07777) == 0);
  ok = ok && step(writeAll(fd.get(), text)) && step(main_SyncFile(fd.get()) == 0);
  ok = step(fd.close()) && ok;
  ok = ok && step(main_RenameFile(temporary.c_str(), target.path.c_str()) == 0);
  if (!ok) {
    MAIN_ERR(target.exists ? "Failed to write file, the old one is kept:" : "Failed to write file:",
             failed(detail(target.path, step.error)));
    return Renamed::Failed;
  }
  cleanup.renamed = true;
  // Only now does the rename survive a crash.
  if (main_SyncDirectory(dir.c_str()) != 0) {
    const int error = errno;
    MAIN_ERR("File written, but its directory could not be flushed to disk:",
             failed(detail(dir, error)));
    return Renamed::Failed;
  }
  return Renamed::Saved;
}

// Writes the text into the existing file itself: truncate, write, flush. Nothing else about
// the file changes, but a failure after the truncation cannot bring the old content back, and
// the error line says so. The file is checked again once open, so that a name that stopped
// being this plain file in the meantime is left alone.
int writeInPlace(const Target &target, const std::string &text) {
  Fd fd(open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return cannotOpen(target.path, errno);
  struct stat now;
  if (fstat(fd.get(), &now) != 0) return cannotOpen(target.path, errno);
  if (!S_ISREG(now.st_mode) || now.st_dev != target.st.st_dev || now.st_ino != target.st.st_ino)
    return cannotOpen(target.path, EBUSY);

  FirstError step;
  bool ok = step(ftruncate(fd.get(), 0) == 0) && step(writeAll(fd.get(), text)) &&
            step(main_SyncFile(fd.get()) == 0);
  ok = step(fd.close()) && ok;
  if (!ok) {
    MAIN_ERR("Failed to write file, it may be incomplete:",
             failed(detail(target.path, step.error)));
    return 1;
  }
  return 0;
}

}  // namespace

const std::string &SafeSave_LastError() { return lastError; }

int SafeSave_WriteFile(const char *filename, const std::string &text) {
  lastError.clear();
  if (filename == nullptr || filename[0] == '\0') return cannotOpen("", ENOENT);
  Target target;
  if (!resolve(filename, target)) return cannotOpen(filename, errno);

  if (target.exists && !S_ISREG(target.st.st_mode)) {
    // A device, a pipe, a socket or a directory: writing to it would feed the schedule to
    // the device or block on the pipe, renaming over it would take it away from the system.
    MAIN_ERR("Failed to open file for writing!");
    MAIN_ERR("Not a regular file, left as it is:", failed(target.path + ": not a regular file"));
    return 1;
  }
  if (target.exists && !writable(target.path, target.st, W_OK))
    return cannotOpen(target.path, errno);

  const std::string dir = directoryOf(target.path);
  struct stat dirStat;
  const bool dirWritable = stat(dir.c_str(), &dirStat) == 0 && writable(dir, dirStat, W_OK | X_OK);
  if (!target.exists) {
    if (!dirWritable) return cannotOpen(target.path, errno);
  } else if (target.st.st_nlink != 1 || !dirWritable) {
    // A rename would split the hard links, or the directory is not ours to change.
    return writeInPlace(target, text);
  }
  switch (replaceByRename(target, dir, text)) {
    case Renamed::Saved:
      return 0;
    case Renamed::Failed:
      return 1;
    case Renamed::WriteInPlace:
      break;
  }
  return writeInPlace(target, text);
}
