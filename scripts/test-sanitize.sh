#!/usr/bin/env bash
# Sets up, builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (ASAN_BUILD_DIR names another folder) and runs every test
# there. Any report, leaks included, ends the process that made it with an
# error, so its test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ASAN_BUILD_DIR:-build-asan}"
bash scripts/setup.sh
BUILD_DIR="$build_dir" BUILD_TYPE=Debug bash scripts/build.sh -DQVL_SANITIZE=ON
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 900
