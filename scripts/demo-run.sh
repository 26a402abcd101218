#!/usr/bin/env bash
# demo-run.sh BUILD_DIR: the main job, on an already built tree.
#
# The controller simulator (vantorsim) and kavo run in the host sandbox on one
# state folder, so kavo finds the simulator's device sockets under
# /vmfs/devices/char/vmkdriver/. kavo shows its version and its help, then
# runs as a service on a scaled clock until SIGUSR1 stops it. The simulator,
# stopped with SIGTERM, then writes what crossed the channel: every packet,
# and what its active-health feeder service kept.
set -euo pipefail
build=$(cd "$1" && pwd)
sandbox="$build/kavo-sandbox"
state=$(mktemp -d "${TMPDIR:-/tmp}/kavo-demo.XXXXXX")
sim='' service=''

cleanup() {
  for job in $service $sim; do
    kill "$job" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
  done
  rm -rf "$state"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
fail() { echo "demo: $*" >&2; exit 1; }
section() { printf '\n== %s\n' "$*"; }
# waits up to 15 s for a non-empty file
wait_for() {
  for _ in $(seq 1 300); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

[ -x "$build/opt-kavo/bin/kavo" ] || fail "$build/opt-kavo/bin/kavo is not built"
[ -x "$build/opt-kavo/bin/vantorsim" ] || fail "$build/opt-kavo/bin/vantorsim is not built"

section "controller simulator: vantorsim in the sandbox"
# The shell writes its own pid and becomes the simulator, so that SIGTERM
# reaches the simulator itself and it writes its journals.
"$sandbox" --state "$state" -- /bin/sh -c 'echo $$ >/run/vantorsim.pid; exec /opt/kavo/bin/vantorsim \
    --journal /tmp/vantorsim-packets.txt --feeder-journal /tmp/vantorsim-feeder.txt' \
  >"$state/vantorsim.out" 2>&1 &
sim=$!
wait_for "$state/vantorsim.out" || fail "the simulator did not start: $(cat "$state/vantorsim.out")"
grep -q "vantorsim ready" "$state/vantorsim.out" || fail "the simulator failed: $(cat "$state/vantorsim.out")"
sim_pid=$(cat "$state/run/vantorsim.pid")
echo "vantorsim ready, pid $sim_pid; its device sockets in /vmfs/devices/char/vmkdriver/:"
ls "$state/vmfs/devices/char/vmkdriver" | sed 's/^/  /'

section "kavo -version"
"$sandbox" --state "$state" -- /opt/kavo/bin/kavo -version
section "kavo -help"
"$sandbox" --state "$state" -- /opt/kavo/bin/kavo -help

section "kavo /svc (clock scaled a thousandfold), stopped by SIGUSR1"
"$sandbox" --state "$state" --env KAVO_CLOCK_SCALE=0.001 -- /opt/kavo/bin/kavo /svc &
service=$!
wait_for "$state/run/kavod.pid" || fail "the service did not write /var/run/kavod.pid"
pid=$(cat "$state/run/kavod.pid")
echo "service running, pid $pid; pid file /var/run/kavod.pid"
sleep 0.5
kill -USR1 "$pid"
status=0
wait "$service" || status=$?
service=
echo "service ended with status $status"
[ "$status" = 0 ] || fail "the service ended with status $status"
[ ! -e "$state/run/kavod.pid" ] || fail "the pid file is still there"
echo "pid file removed"
echo "kavo's service log (/var/tmp/kavo/kavoservice_*.log):"
grep -h -E "startOnLinuxAsService|Service started|Starting polling loop|received kill signal|Service stopped|[Bb]lackbox|Feeder" \
  "$state"/var-tmp/kavo/kavoservice_*.log | sed 's/^/  /'

section "what reached the simulator (vantorsim stopped by SIGTERM)"
kill -TERM "$sim_pid"
wait "$sim" || fail "the simulator ended with status $?"
sim=
echo "channels opened, with the requests each carried (from the packet journal):"
awk 'BEGIN { name[2] = "status"; name[320] = "certificate"; name[321] = "key-agreement"; name[0] = "active-health" }
  { split($2, d, "="); split($3, c, "=") }
  $1 == "open" { requests = "" }
  $1 == "request" { requests = requests " " ((c[2] in name) ? name[c[2]] : "command-" c[2]) }
  $1 == "close" { print "  device " d[2] ":" requests }' "$state/tmp/vantorsim-packets.txt"
echo "its active-health feeder service:"
sed 's/^/  /' "$state/tmp/vantorsim-feeder.txt"
grep -q "^class name=KAVO " "$state/tmp/vantorsim-feeder.txt" \
  || fail "kavo allocated no active-health class KAVO on the simulator"
grep -q "^feeder .* name=KAVO " "$state/tmp/vantorsim-feeder.txt" \
  || fail "kavo registered no feeder KAVO on the simulator"
runs=$(grep -c "^feeder .* name=KAVO " "$state/tmp/vantorsim-feeder.txt")
left=$(grep -c "^feeder .* name=KAVO .* live=1" "$state/tmp/vantorsim-feeder.txt" || true)
[ "$left" = 0 ] || fail "$left kavo feeders were left registered on the simulator"
records=$(grep -c "^record " "$state/tmp/vantorsim-feeder.txt" || true)
echo
echo "Each kavo run (-version, -help, /svc) opened the channel as it ended, allocated the"
echo "active-health class KAVO, registered a feeder and unregistered it again:"
echo "$runs feeders, none left registered, $records log records."
echo "Nothing else crosses today: no kavo command talks to the controller's REST service yet."
