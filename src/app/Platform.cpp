// The platform edge of the shell (POSIX): the data directories, the interrupt and the text
// editor. Paths and sleeping live in the base.
#include "app/SonaxisMain.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/BinauralBeat.h"

#ifndef SONAXIS_DATA_DIR
#define SONAXIS_DATA_DIR "/usr/local/share/sonaxis2"
#endif

std::vector<std::string> main_DataDirectories() {
  std::vector<std::string> out{SONAXIS_DATA_DIR};
  std::unique_ptr<gchar, main_GFree> program(g_file_read_link("/proc/self/exe", nullptr));
  if (program) {
    const std::unique_ptr<gchar, main_GFree> dir(g_path_get_dirname(program.get()));
    out.push_back(dir.get());
    // A relocated installation: bin/ beside share/sonaxis2/.
    out.push_back(std::string(dir.get()) + "/../share/sonaxis2");
  }
  return out;
}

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
    struct sigaction ignore {
    }, previous{};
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

namespace {

// Starts `command` (an editor setting such as "gedit" or "emacs -nw", split into words
// without a shell) with the file as one more argument, detached; 0 when it started.
int spawnEditor(const char *command, const char *path, std::string &why) {
  gchar **words = nullptr;
  gint count = 0;
  GError *error = nullptr;
  if (!g_shell_parse_argv(command, &count, &words, &error)) {
    why = error ? error->message : "unreadable editor setting";
    g_clear_error(&error);
    return 1;
  }
  std::vector<gchar *> argv(words, words + count);
  argv.push_back(const_cast<gchar *>(path));
  argv.push_back(nullptr);
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  if (!started) {
    why = error ? error->message : "the editor could not be started";
    g_clear_error(&error);
  }
  g_strfreev(words);
  return started ? 0 : 1;
}

}  // namespace

int main_OpenInTextEditor(const char *path, std::string &why) {
  why.clear();
  // The desktop's own choice for plain text first.
  if (GAppInfo *app = g_app_info_get_default_for_type("text/plain", FALSE)) {
    GFile *file = g_file_new_for_path(path);
    GList *files = g_list_append(nullptr, file);
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch(app, files, nullptr, &error);
    if (!launched) {
      why = error ? error->message : "the desktop's text editor could not be started";
      g_clear_error(&error);
    }
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(app);
    if (launched) return 0;
  }
  for (const char *variable : {"VISUAL", "EDITOR"}) {
    const char *command = g_getenv(variable);
    if (!command || !command[0]) continue;
    if (spawnEditor(command, path, why) == 0) return 0;
  }
  if (why.empty()) why = "The desktop names no text editor, and neither VISUAL nor EDITOR is set.";
  return 1;
}
