#!/usr/bin/env bash
# demo-run.sh BUILD_DIR: the main job, on an already built tree.
# kavo runs inside the host sandbox: its version, its help, and a short
# service run that SIGUSR1 stops.
set -euo pipefail
build=$1
state=$(mktemp -d)
service=
cleanup() {
  [ -z "$service" ] || kill "$service" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT
sandbox="$build/kavo-sandbox"

if [ ! -x "$build/opt-kavo/bin/kavo" ]; then
  echo "kavo is not built yet: only its libraries and tests exist so far."
  exit 0
fi

echo "== kavo -version"
"$sandbox" --state "$state" -- /opt/kavo/bin/kavo -version
echo "== kavo -help"
"$sandbox" --state "$state" -- /opt/kavo/bin/kavo -help

echo "== kavo /svc (clock scaled a thousandfold), stopped by SIGUSR1"
"$sandbox" --state "$state" --env KAVO_CLOCK_SCALE=0.001 -- /opt/kavo/bin/kavo /svc &
service=$!
for _ in $(seq 1 300); do
  [ -s "$state/run/kavod.pid" ] && break
  sleep 0.05
done
if [ ! -s "$state/run/kavod.pid" ]; then
  echo "the service did not write /var/run/kavod.pid" >&2
  exit 1
fi
pid=$(cat "$state/run/kavod.pid")
echo "service running, pid $pid; pid file /var/run/kavod.pid"
sleep 0.5
kill -USR1 "$pid"
status=0
wait "$service" || status=$?
service=
echo "service ended with status $status"
if [ -e "$state/run/kavod.pid" ]; then
  echo "the pid file is still there" >&2
  exit 1
fi
echo "pid file removed"
grep -h -E "Service started|Starting polling loop|received kill signal|Service stopped" \
  "$state"/var-tmp/kavo/kavoservice_*.log | sed 's/^/  log: /'
exit "$status"
