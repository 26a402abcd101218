# Shared part of the fake host tools (sourced, never run). Each fake stands in
# for a tool of the ESXi host inside the host sandbox, where the files of this
# folder are laid over /bin and /sbin.
#
# The one convention every fake follows:
#
#   Call log   Every call appends exactly one line to /fakehost/log/<tool>.log:
#              its arguments joined by single blanks; an argument holding
#              anything but [A-Za-z0-9_./:=,+@%-] is written in single quotes
#              (a quote inside as '\''), so the line reads back unambiguously.
#              A call without arguments logs an empty line.
#
#   Answers    A test scripts a tool's answer under /fakehost/answers/<tool>/.
#              The key of a call is its arguments joined by "_", with every
#              "/" written as "%" ("esxcli system stats uptime get" has the
#              key system_stats_uptime_get; "mount /dev/sr0 /m" the key
#              %dev%sr0_%m). The longest key made of the first arguments that
#              has an answer wins, then "default"; so "software_vib_get"
#              answers every "esxcli software vib get ...". An answer is
#                <key>.out   bytes written to standard output
#                <key>.err   bytes written to standard error
#                <key>.rc    exit status (0 when the file is absent)
#                <key>.wait  seconds to wait first (see below)
#              and any of them makes an answer. For answers that change
#              from call to call, <key>.<n>.out/.err/.rc (n = 1, 2, ...: the
#              n-th call with that key) win over <key>.out/.err/.rc; when
#              neither is there for a call, the built-in behaviour answers.
#              A scripted answer replaces the tool's built-in behaviour
#              completely (no side effects); without one, the tool does what
#              its own script says (a sensible default of a healthy host).
#
#              A <key>.wait file (with or without the others) holds the
#              seconds to wait before answering, in a child "sleep", so that
#              a caller's time-out has a process tree to end; the tool's and
#              the sleep's process IDs are appended, as one line, to
#              /fakehost/log/<tool>.waits.
#
#   Callers    The name of each call's parent process (/proc/PPID/comm) is
#              appended to /fakehost/log/<tool>.callers, one line per call:
#              "sh" or "bash" there means the tool ran through a shell.
#
#   Wrappers   A tool that wraps the real one (rpm, sha512sum, cp, rm) runs it with
#              the same arguments when no answer is scripted.
#
#   State      Tools that keep state between calls (the mount table) keep it
#              under /fakehost/state/.
#
# A new tool: source this file, call fake_begin "<tool>" "$@", then
# `fake_scripted "$@" && exit "$FAKE_RC"`, then the built-in behaviour.
# New verbs of a tool: add a case to its built-in part.

FAKE_ROOT=${FAKE_ROOT:-/fakehost}
FAKE_TOOL=
FAKE_RC=0

# fake_quote ARG: sets FAKE_QUOTED to ARG as the call log writes it (its
# trailing line ends dropped).
fake_quote() {
  local text=$1
  while [[ $text == *$'\n' ]]; do text=${text%$'\n'}; done
  case "$1" in
    '') FAKE_QUOTED="''" ;;
    *[!A-Za-z0-9_./:=,+@%-]*) FAKE_QUOTED="'${text//\'/\'\\\'\'}'" ;;
    *) FAKE_QUOTED=$text ;;
  esac
}

# fake_begin TOOL ARGS...: names the tool and logs the call.
fake_begin() {
  FAKE_TOOL=$1; shift
  # Built-ins where they serve: every process a fake starts makes each call of
  # the host tool it stands for slower than the host's own.
  [ -d "$FAKE_ROOT/log" ] || mkdir -p "$FAKE_ROOT/log"
  local line= sep= arg caller=
  for arg in "$@"; do
    fake_quote "$arg"
    line+="$sep$FAKE_QUOTED"
    sep=' '
  done
  printf '%s\n' "$line" >>"$FAKE_ROOT/log/$FAKE_TOOL.log"
  read -r caller <"/proc/$PPID/comm" 2>/dev/null
  printf '%s\n' "$caller" >>"$FAKE_ROOT/log/$FAKE_TOOL.callers"
}

# fake_key ARGS...: the answer key of exactly these arguments.
fake_key() {
  local key= sep= arg
  for arg in "$@"; do
    key+="$sep${arg//\//%}"
    sep=_
  done
  printf '%s' "$key"
}

# fake_emit BASE: writes the answer with file stem BASE; sets FAKE_RC.
fake_emit() {
  if [ -f "$1.wait" ]; then
    sleep "$(tr -dc '0-9.' <"$1.wait")" &
    printf '%s %s\n' "$$" "$!" >>"$FAKE_ROOT/log/$FAKE_TOOL.waits"
    wait "$!"
  fi
  [ -f "$1.out" ] && cat "$1.out"
  [ -f "$1.err" ] && cat "$1.err" >&2
  FAKE_RC=0
  [ -f "$1.rc" ] && FAKE_RC=$(tr -dc '0-9' <"$1.rc")
  FAKE_RC=${FAKE_RC:-0}
  return 0
}

fake_has_answer() {
  [ -f "$1.out" ] || [ -f "$1.err" ] || [ -f "$1.rc" ] || [ -f "$1.wait" ]
}

# fake_scripted ARGS...: true (FAKE_RC set, output written) when the test
# scripted an answer for this call; false when the built-in part must answer.
fake_scripted() {
  local dir="$FAKE_ROOT/answers/$FAKE_TOOL"
  [ -d "$dir" ] || return 1
  local args=("$@") n key count counter
  for ((n = ${#args[@]}; n >= 0; n--)); do
    if [ "$n" -gt 0 ]; then key=$(fake_key "${args[@]:0:n}"); else key=default; fi
    fake_has_answer "$dir/$key" || fake_has_answer "$dir/$key.1" || continue
    counter="$FAKE_ROOT/log/.calls/$FAKE_TOOL/$key"
    mkdir -p "${counter%/*}"
    count=$(($(cat "$counter" 2>/dev/null || echo 0) + 1))
    echo "$count" >"$counter"
    if fake_has_answer "$dir/$key.$count"; then
      fake_emit "$dir/$key.$count"
    elif fake_has_answer "$dir/$key"; then
      fake_emit "$dir/$key"
    else
      return 1
    fi
    return 0
  done
  return 1
}

# fake_fail RC MESSAGE: the tool's own error message and status.
fake_fail() {
  printf '%s\n' "$2" >&2
  exit "$1"
}
