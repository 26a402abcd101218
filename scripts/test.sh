#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the default and asan
# builds with all their tests, the ThreadSanitizer build of the threaded tests,
# and each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
run_preset() {
  local preset=$1; shift
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@"
  ctest --preset "$preset" -j "$jobs"
}

run_preset default
run_preset asan
run_preset tsan --target kavo_threads_tests
run_preset fuzz --target kavo_fuzz_targets
