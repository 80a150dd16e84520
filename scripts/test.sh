#!/usr/bin/env bash
# Builds and runs every test: a normal build (build/), an AddressSanitizer + UBSan build
# (build-asan/), a ThreadSanitizer build of the tests labelled "threads" (build-tsan/), and the
# fuzz targets for a bounded time. Starts its own X server and sound server and stops them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

# PortAudio starts JACK's client library, which keeps a lock database in /dev/shm shared by all
# processes of a user. A process killed while it holds that lock (a test cut short, or any other
# program on the machine) leaves every later sound start waiting for ever. Where we may, the run
# gets a /dev/shm of its own.
if [ -z "${SONAXIS_PRIVATE_SHM:-}" ] && [ "$(id -u)" -eq 0 ] &&
   unshare --mount --propagation private true 2>/dev/null; then
  export SONAXIS_PRIVATE_SHM=1
  exec unshare --mount --propagation private \
    bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec bash "$@"' bash "$top/scripts/test.sh" "$@"
fi

. scripts/deps.sh
. scripts/sound-server.sh
sonaxis_install_packages "${sonaxis_build_packages[@]}" "${sonaxis_test_packages[@]}"

# The layout check runs first, so a misformatted file fails the run before the long builds
# (SONAXIS_FORMAT_CHECK=0 skips it, for a quick local run).
if [ "${SONAXIS_FORMAT_CHECK:-1}" = 1 ]; then
  bash scripts/format-check.sh
fi

jobs=$(nproc)
configure_and_build() {
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -DSONAXIS_WERROR=ON "$@" >/dev/null
  cmake --build "$top/$dir" -j"$jobs"
}

configure_and_build build
configure_and_build build-asan -DSONAXIS_SANITIZE=address,undefined -DSONAXIS_BENCH=OFF
configure_and_build build-tsan -DSONAXIS_SANITIZE=thread -DSONAXIS_BENCH=OFF

sonaxis_sound_start
trap sonaxis_sound_stop EXIT

run_ctest() {
  # -noreset: the server would otherwise reset whenever its last client leaves, and a test that
  # connects just then cannot open its window.
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir "$top/$1" --output-on-failure -j"$jobs" --timeout 600 "${@:2}"
}
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_ctest build
run_ctest build-asan
run_ctest build-tsan -L threads

if [ -x "$top/fuzz/run.sh" ]; then
  "$top/fuzz/run.sh"
fi
echo "All tests passed."
