// Saving keeps what the user set up around a file: for every kind of thing that can stand at
// the name (plain file, links, devices, pipes, directories, protected files and directories),
// what the save does to it, and that a failed save replaces nothing. The whole scratch tree is
// compared before and after, so a temporary file left over or a link split shows up too.
#include "FilesFixture.h"

#include "files/SafeSave.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

using namespace files_test;
namespace fs = std::filesystem;

namespace {

const std::string kOld = "<schedule>the user's old schedule</schedule>\n";
const std::string kNew = "<schedule>the new schedule</schedule>\n";
// An ordinary user for the saves that must not have the superuser's rights.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

bool isRoot() { return geteuid() == 0; }

struct Entry {
  ino_t ino;
  mode_t mode;  // type and permission bits
  nlink_t links;
  uid_t uid;
  gid_t gid;
  std::string content;  // a plain file's bytes, a symbolic link's target
  bool operator==(const Entry &o) const {
    return ino == o.ino && mode == o.mode && links == o.links && uid == o.uid && gid == o.gid &&
           content == o.content;
  }
};

std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << "{ino " << e.ino << ", mode 0" << std::oct << e.mode << std::dec << ", links "
            << e.links << ", owner " << e.uid << ":" << e.gid << ", \"" << e.content << "\"}";
}

bool entryOf(const std::string &path, Entry &out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  out = {st.st_ino, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, ""};
  if (S_ISREG(st.st_mode)) out.content = readFile(path);
  if (S_ISLNK(st.st_mode)) out.content = fs::read_symlink(path).string();
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) out.content = std::to_string(st.st_rdev);
  return true;
}

// Everything in the scratch tree, by name relative to its top.
std::map<std::string, Entry> treeOf(const TempDir &dir) {
  std::map<std::string, Entry> tree;
  for (const auto &item : fs::recursive_directory_iterator(dir.path())) {
    Entry e;
    if (entryOf(item.path().string(), e))
      tree[item.path().lexically_relative(dir.path()).string()] = e;
  }
  return tree;
}

// The save as an ordinary user, in a child process: its exit status is the save's result. Its
// error lines go to the same standard error as the test's.
int saveAsUser(const std::string &path, const std::string &text) {
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kUserGroup) != 0 || setuid(kUser) != 0) _exit(99);
    const int result = SafeSave_WriteFile(path.c_str(), text);
    fflush(stderr);
    _exit(result);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file-size limit fails a write part way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    previous_ = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  struct rlimit saved_;
  void (*previous_)(int);
};

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMask_ = umask(022);
    alarm(60);  // a save that opens a pipe for writing would wait forever
  }
  void TearDown() override {
    alarm(0);
    umask(savedMask_);
    // Lets the scratch tree be removed whoever made it.
    chmod(dir.path().c_str(), 0700);
    for (const auto &item : fs::recursive_directory_iterator(dir.path()))
      if (item.symlink_status().type() == fs::file_type::directory)
        chmod(item.path().c_str(), 0700);
  }
  std::string in(const std::string &name) const { return dir.file(name); }

 public:
  TempDir dir;  // the cases' set-up functions build their files in it

 private:
  mode_t savedMask_ = 0;
};

// ---- What stands at the name ----------------------------------------------------------------

enum class Outcome {
  Replaced,  // a new file took the target's place, with the target's mode, owner and group
  InPlace,   // the same file holds the new text
  Refused,   // an error, and nothing changed at all
};

struct Layout {
  std::string saveAs;  // the name the save is given
  std::string target;  // what that name finally leads to
};

struct TargetCase {
  const char *name;
  std::function<Layout(SafeSave &)> build;
  bool needsRoot;  // chown, mknod, or a save as another user
  bool asUser;
  Outcome outcome;
  const char *error;  // what the error lines must contain; null when there must be none
};

void makeFile(const std::string &path, mode_t mode, const std::string &text = kOld) {
  writeFile(path, text);
  chmod(path.c_str(), mode);
}

void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.name; }

class SafeSaveTargets : public SafeSave, public ::testing::WithParamInterface<TargetCase> {};

const TargetCase kTargets[] = {
    {"NewFile",
     [](SafeSave &t) {
       return Layout{t.dir.file("new.sonaxis"), t.dir.file("new.sonaxis")};
     },
     false, false, Outcome::Replaced, nullptr},
    {"PlainFileKeepsItsMode",
     [](SafeSave &t) {
       makeFile(t.dir.file("plain.sonaxis"), 0640);
       return Layout{t.dir.file("plain.sonaxis"), t.dir.file("plain.sonaxis")};
     },
     false, false, Outcome::Replaced, nullptr},
    {"FileOfAnotherOwnerKeepsOwnerAndGroup",
     [](SafeSave &t) {
       const std::string path = t.dir.file("theirs.sonaxis");
       makeFile(path, 0604);
       EXPECT_EQ(chown(path.c_str(), 1234, 5678), 0);
       return Layout{path, path};
     },
     true, false, Outcome::Replaced, nullptr},
    {"SymlinkToFileStaysALink",
     [](SafeSave &t) {
       makeFile(t.dir.file("real.sonaxis"), 0600);
       EXPECT_EQ(symlink("real.sonaxis", t.dir.file("link.sonaxis").c_str()), 0);
       return Layout{t.dir.file("link.sonaxis"), t.dir.file("real.sonaxis")};
     },
     false, false, Outcome::Replaced, nullptr},
    {"SymlinkChainLeadsToTheLastFile",
     [](SafeSave &t) {
       // top -> (absolute) sub/middle -> (relative, from sub) ../other/real.sonaxis
       fs::create_directory(t.dir.path() / "sub");
       fs::create_directory(t.dir.path() / "other");
       makeFile(t.dir.file("other/real.sonaxis"), 0644);
       EXPECT_EQ(symlink("../other/real.sonaxis", t.dir.file("sub/middle").c_str()), 0);
       EXPECT_EQ(symlink(t.dir.file("sub/middle").c_str(), t.dir.file("top.sonaxis").c_str()), 0);
       return Layout{t.dir.file("top.sonaxis"), t.dir.file("other/real.sonaxis")};
     },
     false, false, Outcome::Replaced, nullptr},
    {"DanglingSymlinkCreatesWhatItNames",
     [](SafeSave &t) {
       EXPECT_EQ(symlink("made.sonaxis", t.dir.file("link.sonaxis").c_str()), 0);
       return Layout{t.dir.file("link.sonaxis"), t.dir.file("made.sonaxis")};
     },
     false, false, Outcome::Replaced, nullptr},
    {"HardLinkIsWrittenInPlace",
     [](SafeSave &t) {
       makeFile(t.dir.file("one.sonaxis"), 0644);
       EXPECT_EQ(link(t.dir.file("one.sonaxis").c_str(), t.dir.file("two.sonaxis").c_str()), 0);
       return Layout{t.dir.file("one.sonaxis"), t.dir.file("one.sonaxis")};
     },
     false, false, Outcome::InPlace, nullptr},
    {"SymlinkToDevNullLeavesTheDevice",
     [](SafeSave &t) {
       EXPECT_EQ(symlink("/dev/null", t.dir.file("null.sonaxis").c_str()), 0);
       return Layout{t.dir.file("null.sonaxis"), "/dev/null"};
     },
     false, false, Outcome::Refused, "Not a regular file, left as it is: /dev/null"},
    {"SymlinkToDevFullLeavesTheDevice",
     [](SafeSave &t) {
       EXPECT_EQ(symlink("/dev/full", t.dir.file("full.sonaxis").c_str()), 0);
       return Layout{t.dir.file("full.sonaxis"), "/dev/full"};
     },
     false, false, Outcome::Refused, "Not a regular file, left as it is: /dev/full"},
    {"DeviceNodeIsNeverWritten",
     [](SafeSave &t) {
       EXPECT_EQ(mknod(t.dir.file("device.sonaxis").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       return Layout{t.dir.file("device.sonaxis"), t.dir.file("device.sonaxis")};
     },
     true, false, Outcome::Refused, "Not a regular file, left as it is:"},
    {"FifoIsNeitherOpenedNorReplaced",
     [](SafeSave &t) {
       EXPECT_EQ(mkfifo(t.dir.file("pipe.sonaxis").c_str(), 0644), 0);
       return Layout{t.dir.file("pipe.sonaxis"), t.dir.file("pipe.sonaxis")};
     },
     false, false, Outcome::Refused, "Not a regular file, left as it is:"},
    {"DirectoryAsTarget",
     [](SafeSave &t) {
       fs::create_directory(t.dir.path() / "dir.sonaxis");
       return Layout{t.dir.file("dir.sonaxis"), t.dir.file("dir.sonaxis")};
     },
     false, false, Outcome::Refused, "Not a regular file, left as it is:"},
    // Without a single write bit a file is protected from the superuser too.
    {"WriteProtectedFile",
     [](SafeSave &t) {
       makeFile(t.dir.file("ro.sonaxis"), 0444);
       return Layout{t.dir.file("ro.sonaxis"), t.dir.file("ro.sonaxis")};
     },
     false, false, Outcome::Refused, "Failed to open file for writing!"},
    {"FileTheUserMayNotWrite",
     [](SafeSave &t) {
       chmod(t.dir.path().c_str(), 0777);
       makeFile(t.dir.file("root.sonaxis"), 0644);
       return Layout{t.dir.file("root.sonaxis"), t.dir.file("root.sonaxis")};
     },
     true, true, Outcome::Refused, "Failed to open file for writing!"},
    {"DirectoryWithoutWriteBitsIsLeftAlone",
     [](SafeSave &t) {
       fs::create_directory(t.dir.path() / "locked");
       makeFile(t.dir.file("locked/in.sonaxis"), 0644);
       chmod(t.dir.file("locked").c_str(), 0555);
       return Layout{t.dir.file("locked/in.sonaxis"), t.dir.file("locked/in.sonaxis")};
     },
     false, false, Outcome::InPlace, nullptr},
    {"DirectoryTheUserMayNotChange",
     [](SafeSave &t) {
       chmod(t.dir.path().c_str(), 0755);
       makeFile(t.dir.file("shared.sonaxis"), 0666);
       return Layout{t.dir.file("shared.sonaxis"), t.dir.file("shared.sonaxis")};
     },
     true, true, Outcome::InPlace, nullptr},
    // The user could rename over it, but the new file would then belong to the user.
    {"AnotherUsersFileKeepsItsOwner",
     [](SafeSave &t) {
       chmod(t.dir.path().c_str(), 0777);
       makeFile(t.dir.file("shared.sonaxis"), 0666);
       return Layout{t.dir.file("shared.sonaxis"), t.dir.file("shared.sonaxis")};
     },
     true, true, Outcome::InPlace, nullptr},
    {"NewFileInDirectoryWithoutWriteBits",
     [](SafeSave &t) {
       fs::create_directory(t.dir.path() / "locked");
       chmod(t.dir.file("locked").c_str(), 0555);
       return Layout{t.dir.file("locked/new.sonaxis"), t.dir.file("locked/new.sonaxis")};
     },
     false, false, Outcome::Refused, "Failed to open file for writing!"},
    {"MissingDirectory",
     [](SafeSave &t) {
       return Layout{t.dir.file("missing/new.sonaxis"), t.dir.file("missing/new.sonaxis")};
     },
     false, false, Outcome::Refused, "Failed to open file for writing!"},
    {"SymlinkLoop",
     [](SafeSave &t) {
       EXPECT_EQ(symlink("b.sonaxis", t.dir.file("a.sonaxis").c_str()), 0);
       EXPECT_EQ(symlink("a.sonaxis", t.dir.file("b.sonaxis").c_str()), 0);
       return Layout{t.dir.file("a.sonaxis"), t.dir.file("a.sonaxis")};
     },
     false, false, Outcome::Refused, "Too many levels of symbolic links"},
};

TEST_P(SafeSaveTargets, SavesOnlyWhatItMay) {
  const TargetCase &c = GetParam();
  if (c.needsRoot && !isRoot()) GTEST_SKIP() << "needs to run as root";
  const Layout layout = c.build(*this);
  const std::string relativeTarget =
      layout.target.rfind(dir.path().string(), 0) == 0
          ? fs::path(layout.target).lexically_relative(dir.path()).string()
          : "";
  Entry before{};
  const bool existed = entryOf(layout.target, before);
  const std::map<std::string, Entry> treeBefore = treeOf(dir);

  ::testing::internal::CaptureStderr();
  const int result =
      c.asUser ? saveAsUser(layout.saveAs, kNew) : SafeSave_WriteFile(layout.saveAs.c_str(), kNew);
  const std::string err = ::testing::internal::GetCapturedStderr();

  if (c.error == nullptr) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err.find("#Error#"), std::string::npos) << err;
  } else {
    EXPECT_EQ(result, 1);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }

  Entry after{};
  const bool exists = entryOf(layout.target, after);
  std::map<std::string, Entry> expectedTree = treeBefore;
  switch (c.outcome) {
    case Outcome::Replaced: {
      ASSERT_TRUE(exists);
      EXPECT_TRUE(S_ISREG(after.mode));
      EXPECT_EQ(after.content, kNew);
      EXPECT_EQ(after.links, 1u);
      if (existed) {
        EXPECT_NE(after.ino, before.ino);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
      } else {
        EXPECT_EQ(after.mode, mode_t(S_IFREG | 0644));  // 0666 less the umask
        EXPECT_EQ(after.uid, geteuid());
      }
      expectedTree[relativeTarget] = after;
      break;
    }
    case Outcome::InPlace: {
      ASSERT_TRUE(existed && exists);
      Entry expected = before;
      expected.content = kNew;
      EXPECT_EQ(after, expected);
      // Every name of the file shows the new text.
      for (auto &[name, entry] : expectedTree)
        if (entry.ino == before.ino) entry.content = kNew;
      break;
    }
    case Outcome::Refused:
      EXPECT_EQ(exists, existed);
      if (existed) {
        EXPECT_EQ(after, before);
      }
      break;
  }
  // Nothing else in the tree changed: links, other names, no temporary file left.
  EXPECT_EQ(treeOf(dir), expectedTree);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SafeSaveTargets, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- A write that fails part way --------------------------------------------------------------

struct FailureCase {
  const char *name;
  std::function<std::string(SafeSave &)> build;  // returns the name to save to
  const char *error;
  bool contentKept;  // false: written in place, so only part of the new text is there
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class SafeSaveFailures : public SafeSave, public ::testing::WithParamInterface<FailureCase> {};

const FailureCase kFailures[] = {
    {"ReplacedFileKeepsItsOldText",
     [](SafeSave &t) {
       makeFile(t.dir.file("real.sonaxis"), 0640);
       EXPECT_EQ(symlink("real.sonaxis", t.dir.file("link.sonaxis").c_str()), 0);
       return t.dir.file("link.sonaxis");
     },
     "Failed to write file, the old one is kept:", true},
    {"NewFileIsNotCreated", [](SafeSave &t) { return t.dir.file("new.sonaxis"); },
     "Failed to write file:", true},
    {"InPlaceWriteSaysTheFileMayBeIncomplete",
     [](SafeSave &t) {
       makeFile(t.dir.file("one.sonaxis"), 0644);
       EXPECT_EQ(link(t.dir.file("one.sonaxis").c_str(), t.dir.file("two.sonaxis").c_str()), 0);
       return t.dir.file("one.sonaxis");
     },
     "Failed to write file, it may be incomplete:", false},
};

TEST_P(SafeSaveFailures, ReportAndReplaceNothing) {
  const FailureCase &c = GetParam();
  const std::string name = c.build(*this);
  const std::map<std::string, Entry> treeBefore = treeOf(dir);
  const std::string big(64 * 1024, 'x');
  int result = 0;
  ::testing::internal::CaptureStderr();
  {
    const FileSizeLimit limit(4096);
    result = SafeSave_WriteFile(name.c_str(), big);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1);
  EXPECT_NE(err.find(c.error), std::string::npos) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;

  std::map<std::string, Entry> treeAfter = treeOf(dir);
  if (!c.contentKept) {
    // Same files, same names, only the text cut short.
    for (auto &[entryName, entry] : treeAfter) {
      EXPECT_EQ(entry.content, big.substr(0, 4096)) << entryName;
      entry.content = kOld;
    }
  }
  EXPECT_EQ(treeAfter, treeBefore);

  // Without the limit the same save goes through.
  EXPECT_EQ(SafeSave_WriteFile(name.c_str(), big), 0);
  EXPECT_EQ(readFile(name), big);
}

INSTANTIATE_TEST_SUITE_P(Write, SafeSaveFailures, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- The two savers of schedule files use it ---------------------------------------------------

class ScheduleSavers : public SafeSave {
 protected:
  void SetUp() override {
    SafeSave::SetUp();
    resetState();
    char *cwd = getcwd(nullptr, 0);
    workingDir_ = cwd ? cwd : ".";
    free(cwd);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(workingDir_.c_str()), 0);
    resetState();
    SafeSave::TearDown();
  }

 private:
  std::string workingDir_;
};

TEST_F(ScheduleSavers, ScheduleSaveKeepsHardLinksAndDevices) {
  buildGraph({{"v", 0, 0, 0, 0, {{7, 0.5, 0.5, 1, 100, 0}}}});
  makeFile(in("one.sonaxis"), 0644);
  ASSERT_EQ(link(in("one.sonaxis").c_str(), in("two.sonaxis").c_str()), 0);
  main_XMLWriteFile(in("one.sonaxis").c_str());
  EXPECT_NE(readFile(in("two.sonaxis")).find("duration=\"7\""), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(in("one.sonaxis").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);

  ASSERT_EQ(symlink("/dev/null", in("null.sonaxis").c_str()), 0);
  ::testing::internal::CaptureStderr();
  main_XMLWriteFile(in("null.sonaxis").c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Not a regular file, left as it is: /dev/null"), std::string::npos) << err;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ScheduleSavers, DefaultFileKeepsHardLinksAndDevices) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  makeFile(in("elsewhere.sonaxis"), 0600);
  ASSERT_EQ(link(in("elsewhere.sonaxis").c_str(), in("schedule.sonaxis").c_str()), 0);
  main_WriteDefaultFile();
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, in("schedule.sonaxis"));
  EXPECT_EQ(readFile(in("elsewhere.sonaxis")), main_DefaultSchedule);
  struct stat st;
  ASSERT_EQ(stat(in("schedule.sonaxis").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(unlink(in("schedule.sonaxis").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", in("schedule.sonaxis").c_str()), 0);
  ::testing::internal::CaptureStderr();
  main_WriteDefaultFile();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Not a regular file, left as it is: /dev/null"), std::string::npos) << err;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
