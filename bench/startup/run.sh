#!/usr/bin/env bash
# Start-up benchmark: process start to the first page's load event, for the
# host (gradewise-e2e-host: the product's code with a small test page) against
# a minimal WebKitGTK window loading the same page. Both report the load event
# on their console output. Prints the medians and their ratio.
#   run.sh <gradewise-e2e-host> <gradewise-bench-minimal-view> [runs]
# Uses $DISPLAY when set, else a private Xvfb.
set -euo pipefail
host=$1
minimal=$2
runs=${3:-3}
page=$(cd "$(dirname "$0")/../../host/e2e/test-bundle" && pwd)

work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$work/display")"
fi
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$HOME"

# Milliseconds from starting the program to its page's load line (at most 20 s).
time_to_load() {
  local log="$work/run.log"
  : >"$log"
  local start
  start=$(date +%s%N)
  "$@" >"$log" 2>&1 &
  local pid=$!
  local end=
  for _ in $(seq 1 4000); do
    if grep -q 'E2E {"name":"load"' "$log"; then end=$(date +%s%N); break; fi
    sleep 0.005
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -n $end ]] || { echo "no load event from $1" >&2; tail -20 "$log" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One warm-up, so both start with WebKit's libraries in the disk cache; the
# runs then alternate so that a change in machine load hits both alike.
time_to_load "$minimal" "$page" >/dev/null
host_times=()
minimal_times=()
for _ in $(seq 1 "$runs"); do
  host_times+=("$(time_to_load "$host")")
  minimal_times+=("$(time_to_load "$minimal" "$page")")
done
host_ms=$(printf '%s\n' "${host_times[@]}" | median)
minimal_ms=$(printf '%s\n' "${minimal_times[@]}" | median)
echo "startup: gradewise ${host_ms} ms, minimal WebKitGTK window ${minimal_ms} ms (medians of $runs)"
awk -v h="$host_ms" -v m="$minimal_ms" 'BEGIN {printf "startup ratio: %.2f\n", h / (m > 0 ? m : 1)}'
