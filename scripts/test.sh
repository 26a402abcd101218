#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the default and asan
# builds with all their tests, the ThreadSanitizer build of the threaded tests,
# and each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# Most of a test's time is spent waiting: on the scaled clock, on a child
# process, on a sandbox's start. Twice as many tests as processors keep the
# processors busy. A fuzz target runs for a fixed time and uses a processor
# throughout, so the fuzz targets run one per processor.
waiting_jobs=$((2 * jobs))
run_preset() {
  local preset=$1 test_jobs=$2; shift 2
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@"
  ctest --preset "$preset" -j "$test_jobs"
}

run_preset default "$waiting_jobs"
run_preset asan "$waiting_jobs"
run_preset tsan "$waiting_jobs" --target kavo_threads_tests
run_preset fuzz "$jobs" --target kavo_fuzz_targets
