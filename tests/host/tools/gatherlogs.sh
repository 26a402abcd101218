#!/bin/bash
# Fake of the deployment engine's log-gathering script (conventions:
# fakehost-lib.sh). kavo ships no such script: the engine brings it, and a
# test lays this fake as the program's copy (/opt/kavo/bin/gatherlogs.sh) or
# as the engine's copy in a staging folder, by a link to this file.
#
# Built in, it writes an archive of random bytes into the folder it runs in
# and prints its name, as the engine's script does:
#   Logs are gathered in MIREL_KAVO_Logs_<stamp>.tar.gz
# The size is the number in /fakehost/answers/gatherlogs.sh/size (1000 when
# absent). Further switches in that folder:
#   name    its content is printed as the name instead, and no archive is made
#   hang    the script never ends
# Scripted answers (default.out, default.rc ...) replace all of it: an empty
# default.out prints no name; default.rc makes it end with that status.
here=$(dirname "$(readlink -f "$0")")
. "$here/fakehost-lib.sh"
fake_begin gatherlogs.sh "$@"
fake_scripted "$@" && exit "$FAKE_RC"

answers="$FAKE_ROOT/answers/gatherlogs.sh"
if [ -e "$answers/hang" ]; then
  exec sleep 86400
fi
if [ -f "$answers/name" ]; then
  printf 'Logs are gathered in %s\n' "$(cat "$answers/name")"
  exit 0
fi
size=$(tr -dc '0-9' <"$answers/size" 2>/dev/null)
size=${size:-1000}
archive="MIREL_KAVO_Logs_$(date +%Y%m%d%H%M%S)_$$.tar.gz"
head -c "$size" /dev/urandom >"$archive" || fake_fail 1 "cannot write $archive"
echo "Collecting the logs of the engine and of kavo"
printf 'Logs are gathered in %s\n' "$archive"
