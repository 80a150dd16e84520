#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ with the build type the program ships with and runs
# them: repetitions interleaved at random so that a busy machine disturbs all of them alike,
# each figure the best of its repetitions. Prints the generator's throughput beside the bare
# loop's and their ratio. Extra arguments go to the benchmark program.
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
rows = {b["run_name"]: b["items_per_second"]
        for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "max"}
bare = rows.get("BM_BareLoop")
for name, label in (("BM_BareLoop", "bare loop"), ("BM_GeneratorBlocks", "generator, 4096-frame blocks"),
                    ("BM_StreamWriter", "WAV stream writer")):
    if name in rows:
        ratio = f"  ratio {rows[name] / bare:.2f}" if bare and name != "BM_BareLoop" else ""
        print(f"{label:32s} {rows[name] / 1e6:7.2f} M frames/s{ratio}")
PY
