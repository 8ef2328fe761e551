#!/usr/bin/env bash
# Runs every benchmark of a build briefly and prints its figures; fails when a
# benchmark cannot run or one of its own checks reports an error (a figure is
# never compared with a target here). BUILD_DIR names another build folder,
# BENCH_MIN_TIME the seconds each benchmark runs at least (default 0.05).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${BUILD_DIR:-build}/bin"
export QT_QPA_PLATFORM=offscreen
shopt -s nullglob
benches=("$bin"/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench: no benchmark in $bin (Google Benchmark missing?)" >&2
  exit 1
fi
failed=0
for b in "${benches[@]}"; do
  out=$("$b" --benchmark_min_time="${BENCH_MIN_TIME:-0.05}" 2>&1) || { echo "$out"; echo "bench: $b failed" >&2; failed=1; continue; }
  echo "$out" | grep -v '^\*\*\*WARNING\*\*\*' || true
  if echo "$out" | grep -q 'ERROR OCCURRED'; then
    echo "bench: $b reported an error" >&2
    failed=1
  fi
done
exit $failed
