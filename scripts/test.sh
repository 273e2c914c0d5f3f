#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ unit and integration tests, the
# host under a virtual display, the web client's unit tests and its end-to-end
# tests in headless Chromium against the demo server, and brief fuzzing runs.
# All of them are CTest tests, so one summary closes the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"

# A private virtual display and session bus for the tests that open windows.
display_num=$(( 90 + RANDOM % 400 ))
while [[ -e /tmp/.X11-unix/X$display_num || -e /tmp/.X$display_num-lock ]]; do display_num=$((display_num + 1)); done
# -noreset: a test's window connecting while the last client leaves is not turned away.
Xvfb ":$display_num" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display_num"
eval "$(dbus-launch --sh-syntax)"
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  [[ -n "${DBUS_SESSION_BUS_PID:-}" ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The web process sandbox needs user namespaces that root in a container does
# not get; this is for the test display only, never the product.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export LIBGL_ALWAYS_SOFTWARE=1

cd "$build_dir"
ctest -j2 --output-on-failure --timeout 600 "$@"
