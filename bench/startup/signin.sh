#!/usr/bin/env bash
# In-host sign-in benchmark: process start to the sign-in form being
# interactive, for the program with the built web client (talking to the demo
# server on the demo profile's ports), against the same host build with a
# plain HTML page holding the same form. Both pages carry form-probe.js, which
# writes one console line when the form can be used. Prints the medians and
# their ratio.
#   signin.sh <gradewise-bench-signin-host> <gradewise-bench-plain-form-host> <gradewise-demo-server> [runs]
set -euo pipefail
signin_host=$(realpath -m "$1")
plain_host=$(realpath -m "$2")
demo_server=$(realpath -m "$3")
runs=${4:-5}

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/e2e.sh"

# Other end-to-end runs on this machine use the same ports for a while; wait for them.
ports_free() { ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null && ! (exec 3<>/dev/tcp/127.0.0.1/8788) 2>/dev/null; }
wait_for 6000 ports_free || fail "ports 8787 and 8788 stayed taken for ten minutes; the demo profile needs them"
"$demo_server" --data "$work/demo-data" --port 8787 --jobs-port 8788 >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 300 grep -q 'listening on' "$work/demo.log" || fail "the demo server did not start"
e2e_start_display

# Milliseconds from starting the program to its form-interactive line (at most 60 s).
time_to_form() {
  local log="$work/run.log"
  : >"$log"
  # Each run starts with no stored session or cache, as on a first start.
  rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME" && mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  local start end=
  start=$(date +%s%N)
  "$1" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 12000); do
    if grep -q 'E2E {"name":"form-interactive"}' "$log"; then end=$(date +%s%N); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -n $end ]] || { cp "$log" "$work/failed-run.log"; fail "no interactive form from $1"; }
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One warm-up of each, so both start with WebKit's libraries in the disk cache;
# the runs then alternate so that a change in machine load hits both alike.
time_to_form "$plain_host" >/dev/null
time_to_form "$signin_host" >/dev/null
signin_times=()
plain_times=()
for _ in $(seq 1 "$runs"); do
  plain_times+=("$(time_to_form "$plain_host")")
  signin_times+=("$(time_to_form "$signin_host")")
done
signin_ms=$(printf '%s\n' "${signin_times[@]}" | median)
plain_ms=$(printf '%s\n' "${plain_times[@]}" | median)
echo "sign-in form in the host: gradewise ${signin_ms} ms, plain form page ${plain_ms} ms (medians of $runs)"
awk -v s="$signin_ms" -v p="$plain_ms" 'BEGIN {printf "ratio sign-in/plain form (host): %.2f\n", s / (p > 0 ? p : 1)}'
