#!/usr/bin/env bash
# End-to-end checks of the real host program under a private virtual display.
#   run.sh <case> <gradewise-e2e-host> <gradewise>
# page     the test page loads from the app protocol, with its policy and storage
# bridge   calls through the injected bridge, refusals included
# no-data-folder  starts and serves the embedded bundle without a data folder
# window   size, minimum size, no system frame, a screenshot that is not blank
# product  the product program with the real web client shows a non-blank window
# resize   dragging the frameless window's corner resizes it, never below 800x600
# drag-region  a double click on the page's header maximizes and restores; a drag moves
# instance a second start brings the running window forward and ends at once
# Each case starts its own Xvfb (and a window manager where hints matter), so
# cases may run in parallel, and stops everything it started.
set -euo pipefail
case_name=$1
e2e_host=$(realpath -m "$2")
product=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/e2e.sh"

# Private display, home and data folders: nothing of the user's is touched.
e2e_start_display

start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "the window manager did not start"
}

start_host() {
  local program=$1
  "$program" >"$work/host.log" 2>&1 &
  pids+=($!)
  host_pid=$!
}

# The window id of the main window (by its title), waiting up to 30 s.
window_id() {
  for _ in $(seq 1 300); do
    local id
    id=$(xdotool search --onlyvisible --name '^Gradewise$' 2>/dev/null | head -1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$host_pid" 2>/dev/null || fail "the host ended early"
    sleep 0.1
  done
  fail "no window titled Gradewise appeared"
}

window_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# Waits up to 20 s for a condition (a command) to hold.
wait_until() {
  for _ in $(seq 1 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

size_is_not() { [[ $(window_size "$1") != "$2" ]]; }
maximized() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
not_maximized() { ! maximized "$1"; }
active_is() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }
shown() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
hidden() { ! shown "$1"; }

# Presses the left button at (x, y), moves by (dx, dy) in steps, releases.
drag() {
  local x=$1 y=$2 dx=$3 dy=$4
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((x + dx * step / 10))" "$((y + dy * step / 10))"
    sleep 0.05
  done
  xdotool mouseup 1
}

# The window's client area on the screen: "x y width height".
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/ {x=$2} /^Y=/ {y=$2} /^WIDTH=/ {w=$2} /^HEIGHT=/ {h=$2} END {print x, y, w, h}'
}

# Waits until the page has run all its probes, then prints their lines as a
# JSON object {name: value}.
page_probes() {
  e2e_wait_for_host_line 'E2E \{"name":"done"' 30 "the test page did not finish its probes"
  python3 - "$work/host.log" <<'PY'
import json, sys
probes = {}
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    at = line.find('E2E {')
    if at >= 0:
        item = json.loads(line[at + 4:].strip())
        probes[item['name']] = item['value']
print(json.dumps(probes))
PY
}

expect() {  # expect <probes json> <python expression over p> <description>
  python3 -c "import json,sys; p=json.loads(sys.argv[1]); sys.exit(0 if ($2) else 1)" "$1" ||
    fail "$3 (probes: $1)"
}

not_blank() {  # not_blank <window id> <file>
  import -window "$1" "$2" 2>>"$work/import.log" || return 1
  local deviation
  deviation=$(convert "$2" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" "$deviation"
}

case $case_name in
  page)
    start_host "$e2e_host"
    probes=$(page_probes)
    echo "$probes"
    expect "$probes" "p.get('bridge') == {'platform': 'linux', 'app': {'name': 'Gradewise', 'version': '0.0.41'}}" \
      "the bridge object describes the host"
    hash=$(printf "'sha256-%s'" "$(openssl dgst -sha256 -binary "$here/test-bundle/app.js" | base64 -w0)")
    expect "$probes" "'script-src' in (p.get('csp') or '') and \"$hash\" in p['csp'].split('script-src')[1].split(';')[0]" \
      "the page's policy lists the bundle's script hash under script-src"
    expect "$probes" "\"default-src 'self'\" in p['csp'] and \"style-src 'self' 'unsafe-inline'\" in p['csp']" \
      "the page's policy carries the fixed directives"
    expect "$probes" "'inlineRan' not in p" "an inline script whose hash is not listed must not run"
    expect "$probes" "p.get('scriptType') == 'text/javascript'" "scripts are served as text/javascript"
    expect "$probes" "p.get('route') == 200" "a client route falls back to index.html"
    expect "$probes" "p.get('secureContext') is True and p.get('subtle') == 32" "the app protocol is a secure context"
    expect "$probes" "p.get('localStorage') == 'kept' and p.get('indexedDB') is True" "local storage and IndexedDB work"
    ;;
  bridge)
    start_host "$e2e_host"
    probes=$(page_probes)
    echo "$probes"
    expect "$probes" "p.get('greet') == 'Hello, Ann! Gradewise is wired up.'" "greet answers through the bridge"
    expect "$probes" "p.get('hostile') is True" "a hostile string comes back unchanged"
    expect "$probes" "p.get('unknown') == {'error': 'There is no command named GREET.'}" \
      "a name that differs in case is an unknown command"
    expect "$probes" "'name' in p.get('badArgs', {}).get('error', '') and 'greet' in p['badArgs']['error']" \
      "a missing argument is refused naming the argument and the command"
    expect "$probes" "p.get('untokened', {}).get('ok') is False" "a message without the bridge's token is refused"
    expect "$probes" "p.get('windowOp') is False" "window queries answer"
    ;;
  no-data-folder)
    # Relative HOME and XDG_DATA_HOME name no per-user data folder: the
    # program still starts and serves the embedded bundle. (GLib, unlike the
    # program, takes a relative XDG_DATA_HOME, so WebKit's files land in the
    # test's own folder.)
    (cd "$work" && HOME=home XDG_DATA_HOME=data exec "$e2e_host") >"$work/host.log" 2>&1 &
    pids+=($!)
    host_pid=$!
    probes=$(page_probes)
    expect "$probes" "p.get('greet') == 'Hello, Ann! Gradewise is wired up.'" "the page loads and the bridge answers"
    ;;
  window)
    start_window_manager
    start_host "$e2e_host"
    id=$(window_id)
    page_probes >/dev/null
    [[ $(xdotool getactivewindow 2>/dev/null) == "$id" ]] || fail "the window did not get the focus"
    size=$(window_size "$id")
    [[ $size == 1100x720 ]] || fail "the window opened at $size instead of 1100x720"
    xprop -id "$id" _MOTIF_WM_HINTS | grep -Eq '= 0x2, 0x0, 0x0' || fail "the window still asks for a frame: $(xprop -id "$id" _MOTIF_WM_HINTS)"
    xprop -id "$id" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0' || fail "the window manager drew a frame: $(xprop -id "$id" _NET_FRAME_EXTENTS)"
    xdotool windowsize "$id" 400 300
    sleep 1
    size=$(window_size "$id")
    read -r width height <<<"${size/x/ }"
    ((width >= 800 && height >= 600)) || fail "the window shrank to $size, below 800x600"
    xdotool windowsize "$id" 900 650
    sleep 1
    [[ $(window_size "$id") == 900x650 ]] || fail "the window did not take 900x650 (it is $(window_size "$id"))"
    not_blank "$id" "$work/window.png" || fail "the window's screenshot is blank"
    ;;
  product)
    start_host "$product"
    id=$(window_id)
    for _ in $(seq 1 150); do
      not_blank "$id" "$work/product.png" && exit 0
      kill -0 "$host_pid" 2>/dev/null || fail "the product ended early"
      sleep 0.2
    done
    fail "the product's window stayed blank"
    ;;
  resize)
    start_window_manager
    start_host "$e2e_host"
    id=$(window_id)
    page_probes >/dev/null
    read -r x y width height <<<"$(geometry "$id")"
    [[ ${width}x$height == 1100x720 ]] || fail "the window opened at ${width}x$height"
    # The bottom-right corner, one pixel inside the window.
    drag "$((x + width - 2))" "$((y + height - 2))" 200 100
    wait_until size_is_not "$id" 1100x720 || fail "dragging the corner did not resize the window"
    sleep 0.5
    [[ $(window_size "$id") == 1300x820 ]] || fail "the corner dragged by 200x100 made the window $(window_size "$id")"
    read -r x y width height <<<"$(geometry "$id")"
    drag "$((x + width - 2))" "$((y + height - 2))" -900 -700
    wait_until size_is_not "$id" 1300x820 || fail "dragging the corner inwards did not resize the window"
    sleep 0.5
    [[ $(window_size "$id") == 800x600 ]] || fail "the corner dragged inwards made the window $(window_size "$id"), not its minimum 800x600"
    ;;
  drag-region)
    start_window_manager
    start_host "$e2e_host"
    id=$(window_id)
    page_probes >/dev/null
    for round in maximize restore; do
      read -r x y width height <<<"$(geometry "$id")"
      # The test page's header, as the client draws its own.
      xdotool mousemove "$((x + 300))" "$((y + 20))"
      sleep 0.3
      xdotool click --repeat 2 --delay 120 1
      if [[ $round == maximize ]]; then
        wait_until maximized "$id" || fail "a double click on the header did not maximize the window"
      else
        wait_until not_maximized "$id" || fail "a second double click on the header did not restore the window"
      fi
      sleep 0.5
    done
    # A press that moves still moves the window.
    read -r x y width height <<<"$(geometry "$id")"
    drag "$((x + 300))" "$((y + 20))" 120 80
    moved() { read -r nx ny _ <<<"$(geometry "$id")"; ((nx == x + 120 && ny == y + 80)); }
    wait_until moved || fail "dragging the header by 120x80 moved the window from $x,$y to $(geometry "$id")"
    ;;
  instance)
    start_window_manager
    start_host "$e2e_host"
    id=$(window_id)
    page_probes >/dev/null
    xdotool windowminimize "$id"
    wait_until hidden "$id" || fail "the window could not be minimized for the test"
    # A second start with the same data folder.
    status=0
    timeout 25 "$e2e_host" >"$work/second.log" 2>&1 || status=$?
    ((status == 0)) || fail "the second start ended with status $status"
    grep -q 'already running' "$work/second.log" || fail "the second start did not defer to the running copy"
    if grep -q 'ota: ' "$work/second.log"; then fail "the second start reached the bundle store"; fi
    wait_until shown "$id" || fail "the running window was not brought forward"
    wait_until active_is "$id" || fail "the running window did not get the focus"
    kill -0 "$host_pid" 2>/dev/null || fail "the first copy ended"
    [[ $(xdotool search --onlyvisible --name '^Gradewise$' | wc -l) == 1 ]] || fail "a second window opened"
    # Another data folder is another program: it opens its own window.
    XDG_DATA_HOME="$work/other-data" "$e2e_host" >"$work/other.log" 2>&1 &
    pids+=($!)
    other_pid=$!
    two_windows() { [[ $(xdotool search --onlyvisible --name '^Gradewise$' | wc -l) == 2 ]]; }
    wait_until two_windows || fail "a copy with its own data folder did not open its window"
    kill -0 "$other_pid" 2>/dev/null || fail "the copy with its own data folder ended"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
