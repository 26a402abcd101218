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
# EXPORTCONFIG; it shows the status report and the manager's offline
# request (STATUS, STATUS serversettings); in the offline environment it
# stages the configuration floppy's signatures and runs a signed BIOS
# actuator from the controller's BLOB store (CONFIGURE); then runs as a
# service on a scaled
# clock until SIGUSR1 stops it. The simulator, stopped with SIGTERM, then
# writes what crossed the channel: every packet, every REST request, the
# service states kavo wrote, and what its active-health feeder service kept.
# A second simulator holds a task queue: kavo registers on it, the queued
# updates are switched on with SET, and a queued deploy applies the queue (a
# component that runs its own installer, and an offline bundle that the
# host's esxcli installs, with the command line it ran); its HTTP journal
# shows the status writes. Another, fresh simulator takes the exported file
# through IMPORTCONFIG and gives back the same members. Then kavo stages a bundle
# from another simulator's virtual media (its task queue unreadable, so that
# the update-mode gate lets STAGE onto the stage road) and the request
# statuses it wrote are shown from that simulator's journal. Last, on a
# controller that holds a deployment left "InstalledPendingReboot" (a
# development engine tree with the fake engine staged), the fake host
# reboots and VERIFY activates the deployment, with the writes it sent.
# Finally a self-update: the deployment handed the program's own package
# over ("Staged", SelfUpdateStatus "InProgress"), ISSELFUPDATE says "yes";
# the script plays the package installation (the recovery file and two
# settings files in /usr/local/kavo), which holds other commands back;
# DEPLOYFINISH with the installation's return code registers the provider
# again, imports and removes the files, records the own package as
# installed and continues the deployment through the fake engine, which
# asks for a reboot; after the fake reboot VERIFY activates it and
# ISSELFUPDATE says "no".
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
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
[ -x "$build/tests/staging/stage_bundle_tool" ] || fail "$build/tests/staging/stage_bundle_tool is not built"

mkdir -p "$state/tmp/demo-floppy"
# The offline configuration's media: a BIOS actuator (a zip python runs),
# signed by a development key of the trust folder; its signature and the
# key's public half on the floppy folder an inserted image stands for.
python3 - "$state/tmp/demo-actuator.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('__main__.py', "import os, sys\n"
                              "open('/tmp/demo-actuator-ran', 'w').write('BIOS actuator ' + ' '.join(sys.argv)"
                              " + ' in ' + os.getcwd() + '\\n')\n")
PY
gpg_home=$(mktemp -d)
gpg --homedir "$gpg_home" --batch --quiet --import "$source/tests/fixtures/keys-dev/gpg/316957DD.sec"
gpg --homedir "$gpg_home" --batch --quiet --pinentry-mode loopback --passphrase '' --detach-sign \
  -o "$state/tmp/demo-floppy/biosActuatorZIP.sig" "$state/tmp/demo-actuator.zip"
gpgconf --homedir "$gpg_home" --kill all 2>/dev/null || true
rm -rf "$gpg_home"
cp "$source/resources/keys-dev/316957DD.pub" "$state/tmp/demo-floppy/"
# The controllers' states, one file each in tests/fixtures/demo (its README
# tells what each holds), laid into the sandbox's /tmp as NAME-state.json. A
# page that "defaults" names starts from the installed default document of
# that name, with the fixture's members over it.
for name in register verify selfupdate queue offline stage; do
  python3 - "$source/tests/fixtures/demo/$name.json" "$build/opt-kavo/schemas" >"$state/tmp/$name-state.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
for uri, default in state.pop("defaults", {}).items():
    page = json.load(open(sys.argv[2] + "/" + default))
    page.update(state["pages"][uri])
    state["pages"][uri] = page
print(json.dumps(state))
PY
done
cp -r "$(dirname "$0")/../tests/fixtures/engine/branded-75x" "$state/tmp/engine"
cp "$build/tests/host/fake_mirel" "$state/tmp/engine/x64/zorbmirel_bin_x64"

# The stage's bundle: the unbranded engine (the fake one) with one signed
# package, as an ISO image the second simulator's DVD drive serves; the fake
# engine's dry run finds that package.
"$build/tests/staging/stage_bundle_tool" "$state/tmp/bundle.iso" unbranded kavo-dev-known2.rpm \
  || fail "the bundle image was not made"
mkdir -p "$state/fakehost/answers/mirel"
cat >"$state/fakehost/answers/mirel/combined.xml" <<'XML'
<combinedreport><updatetobeappliedreport><system><has_failed_dependencies>false</has_failed_dependencies>
<needs_install><component><filename>kavo-dev-known2.rpm</filename><name>Known 2</name><version>1.0</version></component>
</needs_install></system></updatetobeappliedreport></combinedreport>
XML
printf 'combined /fakehost/answers/mirel/combined.xml\nexit 0\n' >"$state/fakehost/answers/mirel/pass"
# What runs inside the sandbox.
cat >"$state/tmp/demo.sh" <<'SH'
set -e
fail() { echo "demo: $*" >&2; exit 1; }
section() { printf '\n== %s\n' "$*"; }
# waits up to 15 s for the shell condition
wait_until() { for _ in $(seq 1 300); do sh -c "$1" && return 0; sleep 0.05; done; return 1; }
kavo=/opt/kavo/bin/kavo
staging=/var/tmp/kavo/stagingdirectory
# A fresh staging directory: the branded engine tree with the fake engine as
# its program, and the BIOS component of the baseline.
lay_staging() {
  rm -rf "$staging" && mkdir -p "$staging" && chmod 700 "$staging"
  cp -r /tmp/engine/. "$staging/"
  chmod 700 "$staging/x64/zorbmirel_bin_x64"
  echo build >"$staging/zorbmirel750_b1.txt"
  echo component >"$staging/bios-2.0.zip"
}

section "controller simulator: vantorsim in the sandbox"
# Eight devices: the service and a command side by side each hold two
# channels, and a controller command of either opens one more.
/opt/kavo/bin/vantorsim --devices 8 --rest-state /tmp/register-state.json --http-journal /tmp/vantorsim-http.txt \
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

# Two settings away from their defaults, so that the import into a fresh
# controller below has something to carry over.
section "kavo -set mode=OnDemand stageretrycount=5 rebootdelay=120 baselineuri=https://demo:s3cret@fennic.example/bundle.iso"
$kavo -set mode=OnDemand stageretrycount=5 rebootdelay=120 "baselineuri=https://demo:s3cret@fennic.example/bundle.iso"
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

# Stopped by SIGTERM, the simulator writes its journals (shown at the end).
kill -TERM "$sim"
wait "$sim" || fail "the simulator ended with status $?"

section "queued deploy: kavo -deploy of the controller's task queue"
# A controller of its own whose task queue holds a Wait of 1 s and two
# components that the host applies, served by its component repository: a
# program run as it is, and an offline bundle (its index and one VIB, in the
# component's zip) that esxcli installs.
mkdir -p /tmp/queue-repository /tmp/queue-component /tmp/queue-bundle
printf '#!/bin/sh\necho "comp1 $* in $(pwd)" >>/tmp/queue-components.log\n' >/tmp/queue-component/comp1.vmexe
(cd /tmp/queue-component && zip -q -X /tmp/queue-repository/comp1.zip comp1.vmexe)
echo '<vendor-index/>' >/tmp/queue-bundle/index.xml
echo 'vib' >/tmp/queue-bundle/vib-comp2.vib
(cd /tmp/queue-bundle && zip -q -X /tmp/queue-component/comp2-bundle.zip index.xml vib-comp2.vib)
(cd /tmp/queue-component && zip -q -X /tmp/queue-repository/comp2.zip comp2-bundle.zip)
/opt/kavo/bin/vantorsim --rest-state /tmp/queue-state.json --repository /tmp/queue-repository \
  --http-journal /tmp/queue-http.txt >/tmp/queue-vantorsim.out 2>&1 &
queuesim=$!
wait_until 'grep -q . /tmp/queue-vantorsim.out' || fail "the queue's simulator did not start"
grep -q "vantorsim ready" /tmp/queue-vantorsim.out || fail "the queue's simulator failed: $(cat /tmp/queue-vantorsim.out)"
echo "kavo registers, and the administrator switches the queued updates on:"
$kavo -register >/dev/null
$kavo -set enablevantorqueuedupdates=true
status=0
$kavo -deploy || status=$?
echo "kavo -deploy ended with status $status"
[ "$status" = 0 ] || fail "the queued deploy ended with status $status"
echo "the component ran, from its folder in the staging directory:"
sed 's/^/  /' /tmp/queue-components.log
echo "the offline bundle, installed through the host's esxcli with the command line (from esxcli's call log):"
grep '^software vib install ' /fakehost/log/esxcli.log | sed 's/^/  esxcli /' \
  || fail "esxcli installed no offline bundle"
kill -TERM "$queuesim"
wait "$queuesim" || fail "the queue's simulator ended with status $?"
echo "the status writes, in order (PATCHes of the queue's items and the settings' MessageID, from the HTTP journal):"
# A journal line is one JSON object, its members in name order: body,
# headers, method, session, uri.
sed -n 's/^{"body":"\(.*\)","headers":.*"method":"PATCH".*"uri":"\([^"]*\)"}$/\2 \1/p' /tmp/queue-http.txt \
  | sed 's/\\"/"/g' | grep -E '^/redfish/v1/UpdateService/UpdateTaskQueue/|"MessageID"' >/tmp/queue-writes.txt || true
sed -e 's/"ResultLog":"[^"]*\\n[^"]*"/"ResultLog":"<installation log>"/' -e 's/^/  PATCH /' /tmp/queue-writes.txt
grep -q 'UpdateTaskQueue/2 .*"State":"Complete"' /tmp/queue-writes.txt || fail "the component's item was not completed"
grep -q 'UpdateTaskQueue/3 .*"State":"Complete"' /tmp/queue-writes.txt || fail "the offline bundle's item was not completed"
grep -q '"MessageID":"VantorQueuedUpdateCompleted"' /tmp/queue-writes.txt || fail "the pass did not end as completed"

section "a second controller simulator, with the manager's offline request"
/opt/kavo/bin/vantorsim --rest-state /tmp/offline-state.json --http-journal /tmp/offline-http.txt \
  >/tmp/offline-sim.out 2>&1 &
sim=$!
wait_until 'grep -q . /tmp/offline-sim.out' || fail "the second simulator did not start"
grep -q "vantorsim ready" /tmp/offline-sim.out || fail "the second simulator failed: $(cat /tmp/offline-sim.out)"
section "kavo -status"
$kavo -status
section "kavo -status serversettings (the manager's offline request)"
status=0
$kavo -status serversettings || status=$?
echo "status $status: a BIOS task is pending"
[ "$status" = 0 ] || fail "STATUS serversettings ended with $status"

section "QUELLAN=1 kavo -configure stage (the floppy's signatures and keys)"
QUELLAN=1 $kavo -configure stage
ls /opt/kavo/signature_files | sed 's/^/  /'
section "QUELLAN=1 kavo -configure options=bios"
QUELLAN=1 $kavo -configure options=bios
echo "the actuator's run, as python started it:"
sed 's/^/  /' /tmp/demo-actuator-ran || fail "the actuator did not run"

kill -TERM "$sim"
wait "$sim" || fail "the second simulator ended with status $?"

section "kavo -importconfig /var/tmp/kavo/demo-settings.dat into another, fresh vantorsim"
/opt/kavo/bin/vantorsim --http-journal /tmp/vantorsim-second-http.txt >/tmp/vantorsim-second.out 2>&1 &
second=$!
wait_until 'grep -q . /tmp/vantorsim-second.out' || fail "the second simulator did not start"
grep -q "vantorsim ready" /tmp/vantorsim-second.out || fail "the second simulator failed: $(cat /tmp/vantorsim-second.out)"
$kavo -importconfig /var/tmp/kavo/demo-settings.dat
echo "its members, exported again from the second controller and compared with the file:"
$kavo -exportconfig /var/tmp/kavo/demo-settings-second.dat >/dev/null
grep -qx 5 /var/tmp/kavo/demo-settings.dat || fail "the exported file lacks the retry count SET changed"
diff /var/tmp/kavo/demo-settings.dat /var/tmp/kavo/demo-settings-second.dat \
  || fail "the second controller's settings differ from the imported file"
paste -d ' ' - - </var/tmp/kavo/demo-settings-second.dat | sed 's/^\[<\(.*\)>\] \(.*\)$/  \1 = \2 (equal)/'
kill -TERM "$second"
wait "$second" || fail "the second simulator ended with status $?"
echo "the import's writes on the second controller (after its registration):"
sed -n 's/.*"method":"\(P[A-Z]*\)".*"uri":"\([^"]*\)".*/\1 \2/p' /tmp/vantorsim-second-http.txt | sort | uniq -c | sed 's/^/  /'

section "kavo -stage from another simulator's virtual media"
/opt/kavo/bin/vantorsim --rest-state /tmp/stage-state.json --http-journal /tmp/stage-http.txt \
  >/tmp/stage-sim.out 2>&1 &
stagesim=$!
wait_until 'grep -q . /tmp/stage-sim.out' || fail "the second simulator did not start"
grep -q "vantorsim ready" /tmp/stage-sim.out || fail "the second simulator failed: $(cat /tmp/stage-sim.out)"
KAVO_CLOCK_SCALE=0.01 $kavo -stage || fail "kavo -stage failed"
echo "the staging directory /var/tmp/kavo/stagingdirectory:"
ls /var/tmp/kavo/stagingdirectory | sed 's/^/  /'
kill -TERM "$stagesim"
wait "$stagesim" || fail "the second simulator ended with status $?"

section "kavo -verify after the host's reboot"
lay_staging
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

section "a self-update: kavo -isselfupdate while the deployment hands the own package over"
lay_staging
echo "own package" >"$staging/kavo-2.5.0.rpm"
now=$(date +%s)
echo $((now - 7200)) >/fakehost/state/boottime
# The fake engine's deploy pass installs the BIOS component and asks for a
# reboot.
cat >/fakehost/answers/mirel/install.xml <<'XML'
<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><HasOmittedComponents>0</HasOmittedComponents>
<NodeReturnCode>1</NodeReturnCode><ComponentCount>1</ComponentCount><ComponentResults><Component>
<ComponentName>bios-2.0.zip</ComponentName><ComponentDescription>BIOS</ComponentDescription>
<InstalledVersion>2.0</InstalledVersion><PreviousVersion>1.0</PreviousVersion><ResultCode>1</ResultCode>
<IsComponentSuccess>true</IsComponentSuccess><ComponentReturnCode>SuccessRebootRequired</ComponentReturnCode>
</Component></ComponentResults></InstallDetails>
XML
printf 'install /fakehost/answers/mirel/install.xml\nexit 1\n' >/fakehost/answers/mirel/pass
/opt/kavo/bin/vantorsim --rest-state /tmp/selfupdate-state.json --http-journal /tmp/selfupdate-http.txt \
  >/tmp/vantorsim-selfupdate.out 2>&1 &
sim=$!
wait_until 'grep -q "vantorsim ready" /tmp/vantorsim-selfupdate.out' || fail "the self-update's simulator did not start"
echo "the request is Staged, SelfUpdateStatus InProgress, Mode OnDemand"
answer=$($kavo -isselfupdate || true)
echo "  $answer"
[ "$answer" = yes ] || fail "ISSELFUPDATE said '$answer' during the self-update"

section "the package installation (played here) leaves three files in /usr/local/kavo"
mkdir -p /usr/local/kavo
: >/usr/local/kavo/kavo_recovery.dat
printf '[<POLLINGINTERVALINMINUTES>]\n30\n' >/usr/local/kavo/kavo_cfg_bkp.dat
printf '[<POLLINGINTERVALINMINUTES>]\n45\n' >/usr/local/kavo/kavo_cfg.dat
chmod 600 /usr/local/kavo/kavo_recovery.dat /usr/local/kavo/kavo_cfg_bkp.dat /usr/local/kavo/kavo_cfg.dat
ls -l /usr/local/kavo | sed 's/^/  /'
echo "while they are there, other commands wait:"
$kavo -isselfupdate | sed 's/^/  /' || true

section "kavo -deployfinish kavoreturncode=1"
status=0
$kavo -deployfinish kavoreturncode=1 | sed 's/^/  /' || status=$?
echo "kavo -deployfinish ended with status 1 (kept so: the installation reads it)"
[ ! -e /usr/local/kavo/kavo_recovery.dat ] || fail "the recovery file is still there"
[ ! -e /usr/local/kavo/kavo_cfg.dat ] && [ ! -e /usr/local/kavo/kavo_cfg_bkp.dat ] || fail "a settings file is still there"
echo "/usr/local/kavo is empty now; the own package left the staging directory:"
[ ! -e "$staging/kavo-2.5.0.rpm" ] || fail "the own package is still staged"
ls "$staging" | grep -v -E '^(x64|gatherlogs.sh)$' | sed 's/^/  /'
grep -h -o -E "Performing the initialization related to installation|Importing (backup|user) config|(Backup|User) config file successfully deleted after import|Recovery file successfully deleted after initialisation" \
  /var/tmp/kavo/kavo_*.log | tail -n 6 | sed 's/^/  /'
grep -q "system shutdown reboot" /fakehost/log/esxcli.log || fail "the continued deployment recorded no reboot"
echo "the reboot the deployment asked for: $(grep -h "system shutdown reboot" /fakehost/log/esxcli.log | tail -n 1)"

section "the fake host reboots; kavo -verify, kavo -isselfupdate"
echo $((now - 60)) >/fakehost/state/boottime
$kavo -verify | tee /tmp/selfupdate-verify.out | sed 's/^/  /' || true
grep -q "Verification successful" /tmp/selfupdate-verify.out || fail "VERIFY did not activate the continued deployment"
answer=$($kavo -isselfupdate || true)
echo "kavo -isselfupdate: $answer"
[ "$answer" = no ] || fail "ISSELFUPDATE said '$answer' after the self-update"
kill -TERM "$sim"
wait "$sim" || fail "the self-update's simulator ended with status $?"
echo "what reached the controller (from its HTTP journal): the provider registered, the"
echo "imports' PUTs of the tool's page, the own record, the request's states:"
python3 -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    body = r["body"] if isinstance(r["body"], str) else json.dumps(r["body"])
    if r["method"] == "POST" and r["uri"].rstrip("/").endswith("Providers"):
        print("  POST %s" % r["uri"])
    elif r["method"] == "PUT" and r["uri"].endswith("/zorbkavo/"):
        print("  PUT %s PollingIntervalInMinutes=%s" % (r["uri"], json.loads(body).get("PollingIntervalInMinutes")))
    elif r["method"] == "PUT" and r["uri"].endswith("/systeminventory/"):
        for c in json.loads(body).get("ComponentInventory", []):
            print("  PUT %s %s %s %s" % (r["uri"], c.get("ComponentFileName"), c.get("InstalledVersion"),
                                         c.get("DeploymentResult")))
    elif r["method"] == "PATCH" and "RequestStatus" in body:
        print("  PATCH %s RequestStatus=%s" % (r["uri"], json.loads(body).get("RequestStatus")))
' /tmp/selfupdate-http.txt
SH

echo "(clock scaled a thousandfold)"
"$sandbox" --state "$state" --env KAVO_CLOCK_SCALE=0.001 -- /bin/sh /tmp/demo.sh &
run=$!
wait "$run" || { run=; fail "the run in the sandbox failed"; }
run=
section "what reached the first simulator (vantorsim stopped by SIGTERM)"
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
echo "the service's states kavo wrote, in order (the tool's ServiceState, from the HTTP journal):"
python3 - "$state/tmp/vantorsim-http.txt" <<'PY' | tee "$state/service-states.txt" | sed 's/^/  /'
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    body = r["body"] if isinstance(r["body"], str) else json.dumps(r["body"])
    if r["method"] == "PATCH" and '"ServiceState"' in body:
        print("PATCH", r["uri"], body)
PY
grep -q '"ServiceState":"Running"' "$state/service-states.txt" || fail "no service wrote Running"
grep -q '"ServiceState":"Stopped"' "$state/service-states.txt" || fail "no stop wrote Stopped"
echo "SET's writes for the new baseline, in order (from the HTTP journal):"
python3 - "$state/tmp/vantorsim-http.txt" <<'PY' | sed 's/^/  /'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
body = lambda r: r["body"] if isinstance(r["body"], str) else json.dumps(r["body"])
start = next(i for i, r in enumerate(rows) if r["method"] == "PUT" and "fennic.example" in body(r))
print("PUT", rows[start]["uri"], "(the whole settings page, its UriBaseline with the login)")
# Then the request reset: the members that differ from the stored ones
# (an unchanged one is not sent).
for r in rows[start + 1:]:
    if r["method"] == "GET" or "LastOperationTime" in body(r):
        continue
    if r["method"] != "PATCH" or not any(m in body(r) for m in ("RequestStatus", "OperationRequestor", "DirectDeploy")):
        break
    print("PATCH", r["uri"], body(r))
PY
logins=$(grep -c 's3cret' "$state/tmp/vantorsim-http.txt" || true)
[ "$logins" = 1 ] || fail "the baseline's login went out in $logins requests, not only in the settings PUT"
echo "the login went out in that one PUT and in no other request"
echo "CONFIGURE's task-result writes (from the HTTP journal), each copied to the manager:"
python3 - "$state/tmp/offline-http.txt" <<'PY' | sed 's/^/  /'
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["method"] == "PATCH" and r["uri"].endswith("/tasksettings/"):
        for t in json.loads(r["body"]).get("TaskSettings", []):
            res = t.get("Properties", {}).get("TaskResults", {})
            print(r["method"], r["uri"], res.get("TaskState"), res.get("MessageID"))
PY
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

echo
echo "the stage's request statuses and progress messages (from the second simulator's journal):"
grep '"method":"PATCH"' "$state/tmp/stage-http.txt" | grep -o -E '\\"(RequestStatus|MessageID)\\":\\"[^\\]*\\"|KAVO\.[0-9.]*\.[A-Za-z]+' \
  | sed 's/\\//g' | grep -v '"MessageID":""' | sed 's/^/  /' | uniq
grep -q 'RequestStatus\\":\\"Staged' "$state/tmp/stage-http.txt" || fail "the stage wrote no Staged"
ejects=$(grep '"method":"PATCH"' "$state/tmp/stage-http.txt" | grep 'VirtualMedia' | grep -c 'Image[^,]*null' || true)
echo "the bundle was ejected $ejects time(s)"
