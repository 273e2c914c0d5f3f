#!/usr/bin/env bash
# Sets up, builds and runs Gradewise against the local demo school server.
# With a display the desktop window opens; without one the demo server keeps
# running and serves the web client to an ordinary browser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"

data_dir=${GRADEWISE_DEMO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/gradewise-demo-server}
mkdir -p "$data_dir" "$build_dir/releases"
port=8787
jobs_port=8788

"$build_dir/bin/gradewise-demo-server" --data "$data_dir" --port "$port" --jobs-port "$jobs_port" \
  --client "$root/web/dist" --release "$build_dir/releases" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT

# Wait until the server answers before opening the window.
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null -H "Accept: text/html" "http://127.0.0.1:$port/" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { echo "The demo server did not start (see above)." >&2; exit 1; }
  sleep 0.1
done

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  "$build_dir/bin/gradewise"
else
  echo
  echo "No graphical display here (DISPLAY and WAYLAND_DISPLAY are unset), so the desktop window cannot open."
  echo "The demo server keeps running: open http://127.0.0.1:$port/ in a browser to use Gradewise."
  echo "Press Ctrl+C to stop."
  wait "$server"
fi
