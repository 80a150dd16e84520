#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer on everything, coverage on the
# libraries) in build-fuzz/ and runs each for a bounded time on a fresh copy of its seed
# corpus. Usage: fuzz/run.sh [seconds per target, default 60]; SONAXIS_FUZZ_BUILD names another
# build directory.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${SONAXIS_FUZZ_BUILD:-$top/build-fuzz}
targets=(fuzz_schedule_reader fuzz_legacy_reader)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DSONAXIS_FUZZ=ON \
  -DSONAXIS_SANITIZE=address,fuzzer-no-link -DSONAXIS_TESTS=OFF -DSONAXIS_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  rm -rf "$corpus"
  cp -r "$top/fuzz/corpus/$target" "$corpus"
  dict=()
  [ "$target" = fuzz_schedule_reader ] && dict=(-dict="$top/fuzz/schedule.dict")
  log="$build/$target.log"
  echo "Fuzzing $target for ${seconds}s (log: $log)"
  # Standard input from /dev/null: an audio-file voice naming /dev/stdin must not wait.
  if (cd "$build" && "./fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 "${dict[@]}" "$corpus" </dev/null >"$log" 2>&1); then
    grep -E '^Done|#[0-9]+.*DONE' "$log" | tail -1 || true
  else
    echo "$target FAILED; the end of its log:"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
