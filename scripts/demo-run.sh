#!/usr/bin/env bash
# demo-run.sh BUILD_DIR: the main job, on an already built tree.
#
# The controller simulator (vantorsim) and kavo run in one host sandbox, so
# kavo finds the simulator's device sockets under /vmfs/devices/char/vmkdriver/
# and signals reach the processes by the numbers in their pid files (the
# sandbox has a pid namespace of its own). kavo shows its version and its
# help; it registers on a fresh controller in its on-demand mode, and again
# once the manager has set AutoStage, which installs and starts the service;
# it stops and deregisters that service; it changes settings with SET (the
# mode, and a baseline URI whose login never shows) and exports them with
# EXPORTCONFIG; then runs as a service on a scaled
# clock until SIGUSR1 stops it. The simulator, stopped with SIGTERM, then
# writes what crossed the channel: every packet, every REST request, and what
# its active-health feeder service kept. Last, on a second controller that
# holds a deployment left "InstalledPendingReboot" (a development engine tree
# with the fake engine staged), the fake host reboots and VERIFY activates the
# deployment, with the writes it sent.
set -euo pipefail
build=$(cd "$1" && pwd)
sandbox="$build/kavo-sandbox"
state=$(mktemp -d "${TMPDIR:-/tmp}/kavo-demo.XXXXXX")
run=''

cleanup() {
  if [ -n "$run" ]; then
    kill "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
fail() { echo "demo: $*" >&2; exit 1; }
section() { printf '\n== %s\n' "$*"; }

[ -x "$build/opt-kavo/bin/kavo" ] || fail "$build/opt-kavo/bin/kavo is not built"
[ -x "$build/opt-kavo/bin/vantorsim" ] || fail "$build/opt-kavo/bin/vantorsim is not built"

mkdir -p "$state/tmp"
# The simulator's REST state holds one edit, as the infrastructure manager
# would make it: right after the first read of the tool's page (the first
# registration's), the tool's mode becomes AutoStage.
cat >"$state/tmp/rest-state.json" <<'JSON'
{"edits": [{"method": "GET", "uri": "/redfish/v1/systems/1/zorbkavo/", "after": 1,
            "target": "/redfish/v1/systems/1/zorbkavo/", "document": {"Mode": "AutoStage"}}]}
JSON
# The second controller's state: the tool's provider and pages after a
# deployment that needs a reboot, its boot time stored as @STORED@ (filled in
# inside the sandbox, on its clock).
python3 - "$build/opt-kavo/schemas" >"$state/tmp/verify-state.json" <<'PY'
import json, sys
schemas = sys.argv[1]
tool = json.load(open(schemas + "/KAVO.json"))
tool.update({"Mode": "OnDemand", "Verify": "autoVerify", "LastBootUptime": "@STORED@",
             "StagingDirectory": "/var/tmp/kavo/stagingdirectory", "KavoCompName": "", "ServiceState": "Stopped"})
settings = json.load(open(schemas + "/KAVOSettings_Vrel10.json"))
settings.update({"RequestStatus": "InstalledPendingReboot", "MessageID": "KAVO.2.4.0.Success"})
inventory = {"HasFailedDependencies": False, "ComponentInventory": [
    {"ComponentFileName": "bios-2.0.zip", "InstalledVersion": "2.0", "VersionInBaseline": "2.0",
     "PreviousInstalledVersion": "1.0", "DeploymentResult": "SuccessRebootRequired"}]}
root = "/redfish/v1/systems/1/zorbkavo/"
print(json.dumps({"providers": [{"Resources": [{"href": root, "Type": "KAVO.v2_4_0"}]}],
                  "pages": {root: tool, root + "settings/": settings, root + "systeminventory/": inventory}}))
PY
cp -r "$(dirname "$0")/../tests/fixtures/engine/branded-75x" "$state/tmp/engine"
cp "$build/tests/host/fake_mirel" "$state/tmp/engine/x64/zorbmirel_bin_x64"
# What runs inside the sandbox.
cat >"$state/tmp/demo.sh" <<'SH'
set -e
fail() { echo "demo: $*" >&2; exit 1; }
section() { printf '\n== %s\n' "$*"; }
# waits up to 15 s for the shell condition
wait_until() { for _ in $(seq 1 300); do sh -c "$1" && return 0; sleep 0.05; done; return 1; }
kavo=/opt/kavo/bin/kavo

section "controller simulator: vantorsim in the sandbox"
/opt/kavo/bin/vantorsim --rest-state /tmp/rest-state.json --http-journal /tmp/vantorsim-http.txt \
  --journal /tmp/vantorsim-packets.txt --feeder-journal /tmp/vantorsim-feeder.txt >/tmp/vantorsim.out 2>&1 &
sim=$!
wait_until 'grep -q . /tmp/vantorsim.out' || fail "the simulator did not start"
grep -q "vantorsim ready" /tmp/vantorsim.out || fail "the simulator failed: $(cat /tmp/vantorsim.out)"
echo "vantorsim ready, pid $sim; its device sockets in /vmfs/devices/char/vmkdriver/:"
ls /vmfs/devices/char/vmkdriver | sed 's/^/  /'

section "kavo -version"
$kavo -version
section "kavo -help"
$kavo -help

section "kavo -register on a fresh controller (mode OnDemand)"
$kavo -register
[ ! -e /etc/init.d/kavod ] || fail "the on-demand registration installed the service"
echo "nothing installed; the manager sets the mode to AutoStage"
section "kavo -register in AutoStage"
$kavo -register
wait_until '[ -s /var/run/kavod.pid ]' || fail "the service wrote no /var/run/kavod.pid"
echo "service running, pid $(cat /var/run/kavod.pid); its first pass:"
wait_until 'grep -qs "PollingIntervalInMinutes=" /var/tmp/kavo/kavoservice_*.log' || fail "no first pass"
grep -h -o -E "Running automode on service start|OS and Vantor details:|Mode of update is detected as [0-9]+" \
  /var/tmp/kavo/kavoservice_*.log | sed 's/^/  /'
section "kavo -stop"
$kavo -stop
wait_until '[ ! -e /var/run/kavod.pid ]' || fail "the stopped service left its pid file"
echo "pid file removed"
section "kavo -deregister"
$kavo -deregister
[ ! -e /etc/init.d/kavod ] || fail "the deregistration left the init script"
echo "init script removed"

section "kavo -set mode=OnDemand baselineuri=https://demo:s3cret@fennic.example/bundle.iso"
$kavo -set mode=OnDemand "baselineuri=https://demo:s3cret@fennic.example/bundle.iso"
echo "the settings backup it left, /var/tmp/kavo/backup_cfg.dat:"
sed 's/^/  /' /var/tmp/kavo/backup_cfg.dat
if grep -q s3cret /var/tmp/kavo/kavo_*.log; then fail "the baseline's password reached kavo's log"; fi
echo "the password shows nowhere in kavo's log"

section "kavo -exportconfig /var/tmp/kavo/demo-settings.dat"
$kavo -exportconfig /var/tmp/kavo/demo-settings.dat
echo "its file:"
sed 's/^/  /' /var/tmp/kavo/demo-settings.dat

section "kavo /svc, stopped by SIGUSR1"
$kavo /svc &
service=$!
wait_until '[ -s /var/run/kavod.pid ]' || fail "the service did not write /var/run/kavod.pid"
pid=$(cat /var/run/kavod.pid)
echo "service running, pid $pid; pid file /var/run/kavod.pid"
sleep 0.5
kill -USR1 "$pid"
status=0
wait "$service" || status=$?
echo "service ended with status $status"
[ "$status" = 0 ] || fail "the service ended with status $status"
[ ! -e /var/run/kavod.pid ] || fail "the pid file is still there"
echo "pid file removed"
echo "kavo's service log (/var/tmp/kavo/kavoservice_*.log), its last run:"
awk '/startOnLinuxAsService/ { run = "" } { run = run $0 "\n" } END { printf "%s", run }' /var/tmp/kavo/kavoservice_*.log \
  | grep -h -E "startOnLinuxAsService|Service started|Starting polling loop|received kill signal|Service stopped|[Bb]lackbox|Feeder" \
  | sed 's/^/  /'

section "what reached the simulator (vantorsim stopped by SIGTERM)"
kill -TERM "$sim"
wait "$sim" || fail "the simulator ended with status $?"

section "kavo -verify after the host's reboot"
staging=/var/tmp/kavo/stagingdirectory
rm -rf "$staging" && mkdir -p "$staging" && chmod 700 "$staging"
cp -r /tmp/engine/. "$staging/"
chmod 700 "$staging/x64/zorbmirel_bin_x64"
echo build >"$staging/zorbmirel750_b1.txt"
echo component >"$staging/bios-2.0.zip"
mkdir -p /fakehost/answers/mirel /fakehost/state
echo "Mirel Manager 7.5.0" >/fakehost/answers/mirel/version
now=$(date +%s)
echo $((now - 7200)) >/fakehost/state/boottime
sed "s/@STORED@/$(date -d @$((now - 7200)) +%Y%m%d%H%M%S)/" /tmp/verify-state.json >/tmp/verify-state.filled.json
/opt/kavo/bin/vantorsim --rest-state /tmp/verify-state.filled.json --http-journal /tmp/verify-http.txt \
  >/tmp/vantorsim-verify.out 2>&1 &
sim=$!
wait_until 'grep -q "vantorsim ready" /tmp/vantorsim-verify.out' || fail "the second simulator did not start"
echo "the request is InstalledPendingReboot, its boot time stored: $(date -d @$((now - 7200)))"
echo "before the reboot, VERIFY finds none:"
$kavo -verify | sed 's/^/  /' || true
echo "the fake host reboots (its boot time is now $(date -d @$((now - 60))))"
echo $((now - 60)) >/fakehost/state/boottime
$kavo -verify | tee /tmp/verify.out | sed 's/^/  /'
grep -q "Verification successful" /tmp/verify.out || fail "VERIFY did not activate the deployment"
kill -TERM "$sim"
wait "$sim" || fail "the second simulator ended with status $?"
echo "the writes it sent (from the second simulator's HTTP journal):"
python3 -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["method"] in ("PATCH", "PUT"):
        body = r["body"] if isinstance(r["body"], str) else json.dumps(r["body"])
        print("  %s %s %s" % (r["method"], r["uri"], body[:150]))
' /tmp/verify-http.txt
SH

echo "(clock scaled a thousandfold)"
"$sandbox" --state "$state" --env KAVO_CLOCK_SCALE=0.001 -- /bin/sh /tmp/demo.sh &
run=$!
wait "$run" || { run=; fail "the run in the sandbox failed"; }
run=
echo "channels opened, with the requests each carried (from the packet journal):"
awk 'BEGIN { name[2] = "status"; name[320] = "certificate"; name[321] = "key-agreement"; name[0] = "active-health" }
  { split($2, d, "="); split($3, c, "=") }
  $1 == "open" { requests = "" }
  $1 == "request" { requests = requests " " ((c[2] in name) ? name[c[2]] : "command-" c[2]) }
  $1 == "close" { print "  device " d[2] ":" requests }' "$state/tmp/vantorsim-packets.txt"
echo "REST requests by method and URI (from the HTTP journal):"
sed -n 's/.*"method":"\([A-Z]*\)".*"uri":"\([^"]*\)".*/\1 \2/p' "$state/tmp/vantorsim-http.txt" >"$state/requests.txt"
sort "$state/requests.txt" | uniq -c | sed 's/^/  /'
providers=$(grep -c '^POST /redfish/v1/Providers/*$' "$state/requests.txt" || true)
# Once by the first registration, once more by the first run that found the
# controller without it after the deregistration.
[ "$providers" = 2 ] || fail "the provider was registered $providers times, not twice"
echo "the provider registered twice: by the first -register, and again after -deregister removed it"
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
echo "Each kavo run opened the channel as it ended, allocated the"
echo "active-health class KAVO, registered a feeder and unregistered it again:"
echo "$runs feeders, none left registered, $records log records."
