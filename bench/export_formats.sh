#!/usr/bin/env bash
# Encoding throughput of -w: the default schedule (73.5 minutes) rendered to WAV, FLAC, Ogg
# Vorbis and MP3, each as a multiple of real time, with the file's size. The renders run one
# after another, so they do not share the processor. Usage: bench/export_formats.sh [program]
# (default build/src/app/sonaxis2; it is built when missing).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$top/build/src/app/sonaxis2}
if [ ! -x "$program" ]; then
  cmake -S "$top" -B "$top/build" -DSONAXIS_TESTS=OFF -DSONAXIS_BENCH=OFF >/dev/null
  cmake --build "$top/build" -j"$(nproc)" --target sonaxis2 >/dev/null
fi
work=$(mktemp -d /tmp/sonaxis-export-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
seconds=4410  # the built-in default schedule, which the first render writes here: 73 min 30 s
printf '%-6s %10s %12s %10s\n' format seconds "x real time" MB
for ext in wav flac ogg mp3; do
  start=$(date +%s.%N)
  "$program" -w "track.$ext" >/dev/null 2>&1
  end=$(date +%s.%N)
  size=$(stat -c %s "track.$ext")
  awk -v e="$ext" -v s="$start" -v t="$end" -v len="$seconds" -v b="$size" \
    'BEGIN { d = t - s; printf "%-6s %10.1f %12.0f %10.0f\n", e, d, len / d, b / 1e6 }'
  rm -f "track.$ext"
done
