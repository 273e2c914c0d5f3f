# Shared set-up for the end-to-end scripts that run the real host: a work
# folder, a list of started processes that is stopped on exit, a `fail` that
# prints the logs, and a private virtual display with private home and data
# folders, so nothing of the user's is touched.
#   source scripts/lib/e2e.sh
#   e2e_start_display        # sets DISPLAY, HOME and the XDG folders
#   e2e_start_cupsd [backend …]  # a private print scheduler; sets CUPS_SERVER
# Extra log files for `fail` go into the array e2e_logs.

# The demo profile fixes the demo server's ports (127.0.0.1:8787 and 8788). Where the system
# lets it, the script runs again in a network namespace of its own with only loopback up, so
# those ports are its own: a teacher's running demo, another checkout or another test holding
# them changes nothing, and the scripts need not wait for each other's ports.
if [[ -z ${GW_E2E_OWN_NETWORK:-} ]] && unshare -n sh -c 'ip link set lo up' 2>/dev/null; then
  export GW_E2E_OWN_NETWORK=1
  exec unshare -n -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
pids=()
e2e_logs=()
e2e_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "${e2e_logs[@]}"; do [[ -s $f ]] && { echo "--- $f" >&2; tail -40 "$f" >&2; }; done
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The demo profile fixes the demo server's ports; fails when they are taken.
e2e_need_demo_ports() {
  for port in 8787 8788; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "port $port is taken; the demo profile needs it"; fi
  done
}

# Waits up to $2 seconds for the host (pid in $host_pid) to write a line
# matching the extended pattern $1 to $work/host.log; fails with $3 when it
# does not, or at once when the host ends first.
e2e_wait_for_host_line() {
  local pattern=$1 tenths=$(($2 * 10)) what=$3
  for _ in $(seq 1 "$tenths"); do
    grep -qE "$pattern" "$work/host.log" && return 0
    kill -0 "$host_pid" 2>/dev/null || fail "the host ended early"
    sleep 0.1
  done
  grep -qE "$pattern" "$work/host.log" || fail "$what"
}

e2e_start_display() {
  exec 3>"$work/display"
  # -noreset: by default the server resets when its last client leaves, and a
  # program connecting during that reset (the host starting while a polling
  # xdotool disconnects) is turned away.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
  # The number is written once a free display is found; wait until it answers.
  for _ in $(seq 1 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
  xprop -root >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
  export NO_AT_BRIDGE=1
  # Root in a container has no user namespaces for WebKit's sandbox and no
  # GPU; test harness only, never the product.
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
}

# A private scheduler on a socket in the work folder, with no printers yet.
# Job names and owners are public, so one user's queue shows another's jobs.
# Backend scripts given as arguments join the system's backends under their
# file names without extension, as device URI schemes. They are installed
# with mode 0700, so cupsd runs them as root and they may write into the
# test's own folders.
e2e_start_cupsd() {
  local cups=$work/cups server_bin=/usr/lib/cups
  mkdir -p "$cups"/{conf/ppd,spool/tmp,cache,state,log}
  if (($# > 0)); then
    server_bin=$cups/bin
    mkdir -p "$server_bin/backend"
    local part
    for part in /usr/lib/cups/*; do [[ $(basename "$part") == backend ]] || ln -s "$part" "$server_bin/"; done
    for part in /usr/lib/cups/backend/*; do ln -s "$part" "$server_bin/backend/"; done
    local backend name
    for backend in "$@"; do
      name=$(basename "$backend")
      install -m 0700 "$backend" "$server_bin/backend/${name%.*}"
    done
  fi
  cat >"$cups/conf/cupsd.conf" <<CONF
Listen $cups/cups.sock
Browsing No
LogLevel warn
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$cups/conf/cups-files.conf" <<CONF
ServerRoot $cups/conf
ServerBin $server_bin
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
Printcap $cups/printcap
FileDevice Yes
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" >"$work/cupsd.log" 2>&1 &
  pids+=($!)
  e2e_logs+=("$cups/log/error_log")
  export CUPS_SERVER=$cups/cups.sock
  for _ in $(seq 1 100); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  lpstat -r >/dev/null 2>&1 || fail "cupsd did not start"
}

# Answers the save dialog titled "Save as PDF" with the file `path` once it
# shows, within 60 s. `check`, a command, runs while waiting and ends the test
# through `fail` when the program has already given up.
e2e_answer_save_dialog() {
  local path=$1 check=$2 dialog=
  for _ in $(seq 1 600); do
    dialog=$(xdotool search --onlyvisible --name '^Save as PDF$' 2>/dev/null | head -1 || true)
    [[ -n $dialog ]] && break
    $check
    sleep 0.1
  done
  [[ -n $dialog ]] || fail "no save dialog titled Save as PDF appeared"
  # The dialog takes keys only once it has drawn its file name field.
  sleep 0.5
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 "$path"
  xdotool key Return
}
