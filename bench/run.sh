#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ with the build type the program ships with and runs
# them: repetitions interleaved at random so that a busy machine disturbs all of them alike,
# each figure the best of its repetitions. Prints the generator's throughput on the scalar sin
# and on each vector sine beside the bare loop's, and their ratios. Extra arguments go to the
# benchmark program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}  # another directory when several people measure at once
cmake -S "$top" -B "$build" -DSONAXIS_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_engine >/dev/null
json=$(mktemp)
log=$(mktemp)
trap 'rm -f "$json" "$log"' EXIT
"$build/bench/bench_engine" --benchmark_repetitions="${REPETITIONS:-15}" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" \
  --benchmark_out_format=json "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
rows = {b["run_name"]: b["items_per_second"]
        for b in data["benchmarks"] if b.get("aggregate_name") == "max" and "error_occurred" not in b}
lanes = data.get("context", {}).get("sine_lanes_at_start_up", "?")
print(f"sine at start-up: {lanes} lane(s)  (8 AVX-512, 4 AVX2, 2 SSE2, 1 scalar)")
for schedule, label in (("ToneAndNoise", "1 binaural + 1 noise"), ("FourTones", "4 binaural")):
    bare = rows.get(f"BM_BareLoop/{schedule}")
    if not bare:
        continue
    print(f"{label}:")
    print(f"  {'bare loop, scalar sin':30s} {bare / 1e6:7.2f} M frames/s")
    for width, name in ((1, "generator, scalar sin"), (2, "generator, SSE2 sine"),
                        (4, "generator, AVX2 sine"), (8, "generator, AVX-512 sine")):
        value = rows.get(f"BM_GeneratorBlocks/{schedule}/lanes:{width}")
        if value:
            share = 100 * 44100 / value  # time per frame over a frame of sound
            print(f"  {name:30s} {value / 1e6:7.2f} M frames/s  ratio {value / bare:.2f}"
                  f"  {share:.3f}% of a 4096-frame buffer")
types = ((0, "binaural"), (3, "isochronic"), (4, "monaural"), (1, "pink noise"),
         (5, "white noise"), (6, "brown noise"), (2, "audio file"))
if any(name.startswith("BM_VoiceType/") for name in rows):
    print("one voice of each type, M frames/s (x real time) by sine lanes:")
    for code, label in types:
        cells = []
        for width in (1, 2, 4, 8):
            value = rows.get(f"BM_VoiceType/type:{code}/lanes:{width}")
            if value:
                cells.append(f"{width}: {value / 1e6:6.1f} ({value / 44100:5.0f}x)")
        print(f"  {label:12s} " + "   ".join(cells))
if "BM_StreamWriter" in rows:
    print(f"WAV stream writer (start-up sine) {rows['BM_StreamWriter'] / 1e6:7.2f} M frames/s")
PY

# The sound callback itself with the default schedule, on the scalar sin and on the sine chosen
# at start-up: its share of each 4096-frame buffer (needs the app libraries).
if cmake --build "$build" -j"$(nproc)" --target bench_audio >/dev/null 2>&1; then
  for scalar in 1 0; do
    share=$(SONAXIS_SCALAR_SINE=$scalar "$build/bench/bench_audio" \
      --benchmark_filter=SoundCallback --benchmark_repetitions="${REPETITIONS:-15}" \
      --benchmark_report_aggregates_only=true 2>/dev/null |
      awk '/_median/ { for (i = 1; i <= NF; i++) if ($i ~ /^percent_of_buffer=/) print substr($i, 19) }')
    label=$([ "$scalar" = 1 ] && echo "scalar sin" || echo "start-up sine")
    echo "sound callback, default schedule, $label: ${share}% of its buffer (median)"
  done
fi
