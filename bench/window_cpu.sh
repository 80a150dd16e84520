#!/usr/bin/env bash
# CPU time of the window playing the default schedule for 20 seconds, beside console -p
# playing it as long: the whole process's user and system time from /proc, over the same
# 20 seconds of playback, under a private X server and sound server. Prints both in percent
# of one core and the window's extra. Builds build-bench/ first (BENCH_BUILD_DIR to change).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}
seconds=${SECONDS_PLAYED:-20}
if [ -z "${SONAXIS_BENCH_INNER:-}" ]; then
  cmake -S "$top" -B "$build" -DSONAXIS_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target sonaxis2 >/dev/null
  SONAXIS_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
. "$top/scripts/sound-server.sh"
sonaxis_sound_start
work=$(mktemp -d /tmp/sonaxis-cpu.XXXXXX)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"; sonaxis_sound_stop' EXIT
ticks=$(getconf CLK_TCK)
# User plus system time of a process, in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v a="$1" -v b="$2" -v t="$ticks" -v s="$seconds" 'BEGIN {printf "%.2f", (b - a) / t / s * 100}'; }

cd "$work"
"$build/src/app/sonaxis2" 2>/dev/null &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Sonaxis2$' | head -1)
sleep 2
xdotool windowfocus --sync "$window" key alt+p  # Play, by the button's mnemonic
sleep 1
pactl list sink-inputs | grep -q 'Corked: no' || { echo "the window does not play" >&2; exit 1; }
a=$(cpu "$pid"); sleep "$seconds"; b=$(cpu "$pid")
xdotool windowfocus --sync "$window" key ctrl+q
wait "$pid" || true
windowPercent=$(percent "$a" "$b")

"$build/src/app/sonaxis2" -p 2>/dev/null &
pid=$!
sleep 2
a=$(cpu "$pid"); sleep "$seconds"; b=$(cpu "$pid")
kill -TERM "$pid"; wait "$pid" || true  # a background job ignores Ctrl-C
consolePercent=$(percent "$a" "$b")
echo "window playing: ${windowPercent}% of one core; console -p: ${consolePercent}%;" \
  "window's extra: $(awk -v w="$windowPercent" -v c="$consolePercent" 'BEGIN {printf "%.2f", w - c}') points (goal: under 3)"
