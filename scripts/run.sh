#!/usr/bin/env bash
# Builds sonaxis2 in build/ (installing missing Debian packages first) and runs it with the
# given options: no options opens the window, console options render from the command line.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/deps.sh"
sonaxis_install_packages "${sonaxis_build_packages[@]}" >&2
cmake -S "$top" -B "$top/build" -DSONAXIS_TESTS=OFF -DSONAXIS_BENCH=OFF >&2
cmake --build "$top/build" -j"$(nproc)" --target sonaxis2 >&2
exec "$top/build/src/app/sonaxis2" "$@"
