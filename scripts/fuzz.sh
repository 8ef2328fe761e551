#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in their own build folder, seeds each
# target's corpus from tests/fixtures, data/ and the program's own writers,
# and runs every target for a given time.
#
# A run looks for crashes, hangs and sanitizer reports with leak detection
# off (the leak scan after every input would take most of the time); then a
# short second run executes the inputs of the grown corpus once each, in
# batches whose leak check at the end finds what any of them leaked. The program folders of the targets (which the readers and
# writers use) are made on a memory file system when there is one, so that
# the program's synchronised saves do not wait for a disk.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Seconds default to 60; targets to all (names without "fuzz_", e.g.
# para_file). FUZZ_BUILD_DIR names the build folder (build-fuzzers),
# FUZZ_JOBS how many targets run at once (4), FUZZ_BUILD_JOBS how many
# compile jobs build them (all processors). The corpora grow in
# <build>/corpus/<target> (not in the repository); a crash, hang or sanitizer
# report is kept in <build>/findings/<target> and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build_dir="${FUZZ_BUILD_DIR:-build-fuzzers}"
jobs="${FUZZ_JOBS:-4}"

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVL_FUZZ=ON >/dev/null
cmake --build "$build_dir" --target qvl_fuzz_all -j "${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}"

bin="$build_dir/fuzz"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$bin"/fuzz_*; do
    name="${t##*/fuzz_}"
    [ "$name" = seeds ] && continue
    targets+=("$name")
  done
fi

# Seeds: the files of each kind that the fixtures and the shipped data hold.
corpus="$build_dir/corpus"
seed() { # target, find expressions...
  local target="$1"
  shift
  mkdir -p "$corpus/$target"
  find tests/fixtures data -type f -size -64k \( "$@" \) -exec cp -n {} "$corpus/$target/" \; 2>/dev/null || true
}
seed para_file -iname '*.qvl' -o -iname '*.dat' -o -iname '*.dlk' -o -iname '*.csv'
seed pcl_file -iname '*.pcl'
seed keypad_cfg -iname '*.cfg'
seed writer_cfg -iname '*.cfg'
seed ini_file -iname '*.ini'
seed info_ini -iname 'Info.ini'
seed text_decoder -iname '*.ini' -o -iname '*.pcl' -o -iname '*.csv' -o -iname '*.txt'
seed type_xml -iname 'type.xml'
seed inv_file -iname '*.inv'
seed cap_file -iname '*.cap'
seed pc_tool_xml -iname 'PC_TOOL*.xml'
seed monitor_file -iname '*.mon'
seed help_file -iname '*.chm'
# ...and what no fixture holds, written by the program and the simulated drive.
"$bin/fuzz_seeds" "$corpus" >/dev/null 2>&1 || echo "fuzz: the program's own seeds could not be written" >&2

findings="$build_dir/findings"
logs="$build_dir/fuzz-logs"
mkdir -p "$findings" "$logs"
# The targets' temporary folders (QTemporaryDir follows TMPDIR).
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_root/qvl-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# A small quarantine: freed memory is used again sooner, with fewer page
# faults, and the targets stay small.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# The leak scan's time: a tenth of the run's, at least 5 s.
leak_seconds=$((seconds / 10))
[ "$leak_seconds" -ge 5 ] || leak_seconds=5
run_target() {
  local target="$1"
  mkdir -p "$corpus/$target" "$findings/$target" "$scratch/$target"
  # Each input must finish within 30 s (a busy machine is slow); a larger input than 64 KiB is not
  # a file a user exchanges.
  TMPDIR="$scratch/$target" "$bin/fuzz_$target" "$corpus/$target" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -max_len=65536 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$findings/$target/" >"$logs/$target.log" 2>&1 || return 1
  # The leak scan: the corpus's inputs once each, in batches of a process
  # each, whose leak check at its end names any leak; as many batches as
  # its time allows.
  local inputs=() i=0 status=0 end=$((SECONDS + leak_seconds))
  mapfile -d '' inputs < <(find "$corpus/$target" -type f -print0)
  : >"$logs/$target.leaks.log"
  while [ "$i" -lt "${#inputs[@]}" ] && [ "$SECONDS" -lt "$end" ]; do
    status=0
    TMPDIR="$scratch/$target" timeout -k 10 120 "$bin/fuzz_$target" -timeout=30 -rss_limit_mb=2048 \
      -detect_leaks=1 "${inputs[@]:i:50}" >>"$logs/$target.leaks.log" 2>&1 || status=$?
    # A batch cut short by the time limit is no finding.
    [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || return 1
    i=$((i + 50))
  done
  [ "$i" -le "${#inputs[@]}" ] || i=${#inputs[@]}
  echo "leak scan: $i of ${#inputs[@]} inputs" >>"$logs/$target.leaks.log"
}

failed=()
running=0
pids=()
names=()
for target in "${targets[@]}"; do
  if [ ! -x "$bin/fuzz_$target" ]; then
    echo "fuzz: no target $target" >&2
    failed+=("$target")
    continue
  fi
  run_target "$target" &
  pids+=($!)
  names+=("$target")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait "${pids[0]}" || failed+=("${names[0]}")
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    running=$((running - 1))
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
done

for target in "${targets[@]}"; do
  log="$logs/$target.log"
  [ -f "$log" ] || continue
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  scanned=$(grep -o 'leak scan: .*' "$logs/$target.leaks.log" 2>/dev/null | tail -1 || true)
  echo "fuzz: $target: ${runs:-?} executions (${rate:-?}/s), coverage ${cov:-?}; ${scanned:-no leak scan}"
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "fuzz: $target found a fault; its logs: $logs/$target.log, $logs/$target.leaks.log" >&2
    for log in "$logs/$target.log" "$logs/$target.leaks.log"; do
      [ -f "$log" ] && grep -m5 -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" >&2 || true
    done
  done
  exit 1
fi
