#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the default and asan
# builds with all their tests, the ThreadSanitizer build of the threaded tests,
# and each fuzz target for a short while.
#
# The tests wait far more than they compute (on the scaled clock, on child
# processes, on a sandbox's start), so the next build runs beside each test
# run, at the lowest priority: it takes only the processors the tests leave
# idle, and no test waits for it.
#
#   build default | test default      | test asan        | test tsan, fuzz
#                 | build asan (idle) | build tsan, fuzz |
#                 |                   | (idle)           |
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# Twice as many default tests as processors keep the processors busy; a
# sanitized test computes several times as much and a fuzz target computes
# throughout its fixed time, so those run one per processor.
waiting_jobs=$((2 * jobs))

build() {
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@"
}

# Builds in the background, at the lowest processor and disk priority, in a
# process group of its own (ended whole if the script ends first), into a log
# that is shown once the build has ended.
background_pid=
background_log=
build_beside() {
  background_log=$(mktemp "${TMPDIR:-/tmp}/kavo-build.XXXXXX")
  set -m
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    for step in "$@"; do
      # shellcheck disable=SC2086 # a step is a preset and its build arguments
      build $step
    done
  ) >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}
wait_beside() {
  local status=0
  wait "$background_pid" || status=$?
  cat "$background_log"
  rm -f "$background_log"
  background_pid=
  return "$status"
}
trap '[ -z "$background_pid" ] || kill -- "-$background_pid" 2>/dev/null || true' EXIT

run_tests() {
  local preset=$1 test_jobs=$2
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$test_jobs"
}

echo "=== default"
build default
build_beside asan
run_tests default "$waiting_jobs"
echo "=== asan"
wait_beside
build_beside "tsan --target kavo_threads_tests" "fuzz --target kavo_fuzz_targets"
run_tests asan "$jobs"
echo "=== tsan and fuzz"
wait_beside
run_tests tsan "$jobs"
run_tests fuzz "$jobs"
