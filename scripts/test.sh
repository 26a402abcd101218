#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the default and asan
# builds with all their tests, the ThreadSanitizer build of the threaded tests,
# and each fuzz target for a short while. Run as root, it also runs the
# default tests once as a user who is not root, in a copy of the checkout
# that user owns and builds: a case that needs root says so and skips, and
# no other may lean on root's rights.
#
# The tests wait far more than they compute (on the scaled clock, on child
# processes, on a sandbox's start), so the next build runs beside each test
# run, at the lowest priority: it takes only the processors the tests leave
# idle, and no test waits for it.
#
#   build default | test default      | test asan             | test tsan, fuzz | test default
#                 | build asan (idle) | build tsan, fuzz,     |                 | (unprivileged)
#                 |                   | unprivileged default  |                 |
#                 |                   | (idle)                |                 |
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# Twice as many default tests as processors keep the processors busy; a
# sanitized test computes several times as much and a fuzz target computes
# throughout its fixed time, so those run one per processor.
waiting_jobs=$((2 * jobs))

# A preset built here, or "unprivileged <preset>" in the unprivileged user's
# tree, by that user.
build() {
  local run=()
  if [ "$1" = unprivileged ]; then
    run=(as_unprivileged); shift
  fi
  local preset=$1; shift
  "${run[@]}" cmake --preset "$preset" >/dev/null
  "${run[@]}" cmake --build --preset "$preset" -j "$jobs" "$@"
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

# The user the unprivileged run is made for (once, a system user without a
# login), and its copy of this checkout, taken afresh at every run (changes
# not yet committed too) beside the build it keeps from the last run.
unprivileged_user=kavotest
unprivileged_tree=
as_unprivileged() {
  runuser -u "$unprivileged_user" -- env -u TMPDIR -C "$unprivileged_tree" "$@"
}
prepare_unprivileged() {
  id -u "$unprivileged_user" >/dev/null 2>&1 \
    || useradd --system --create-home --home-dir "/var/lib/$unprivileged_user" --shell /usr/sbin/nologin \
               "$unprivileged_user"
  unprivileged_tree="$(getent passwd "$unprivileged_user" | cut -d: -f6)/kavo"
  runuser -u "$unprivileged_user" -- mkdir -p "$unprivileged_tree"
  as_unprivileged find . -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
  tar --exclude=./build --exclude=./.git -cf - . | as_unprivileged tar -xf -
}

echo "=== default"
build default
build_beside asan
run_tests default "$waiting_jobs"
echo "=== asan"
wait_beside
unprivileged_steps=()
if [ "$(id -u)" = 0 ]; then
  prepare_unprivileged
  unprivileged_steps=("unprivileged default")
fi
build_beside "tsan --target kavo_threads_tests" "fuzz --target kavo_fuzz_targets" "${unprivileged_steps[@]}"
run_tests asan "$jobs"
echo "=== tsan and fuzz"
wait_beside
run_tests tsan "$jobs"
run_tests fuzz "$jobs"
if [ "$(id -u)" = 0 ]; then
  echo "=== default tests as $unprivileged_user"
  as_unprivileged ctest --preset default -j "$waiting_jobs"
fi
