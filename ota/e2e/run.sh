#!/usr/bin/env bash
# Over-the-air end to end, with the real shell, resolver, store and updater
# under a private virtual display and a loopback release server:
#   1. publish bundle B; the first launch serves the embedded bundle A and
#      logs "ota: bundle <B> loads on the next launch";
#   2. the second launch serves B (its page runs, its policy carries B's
#      script hash); publishing the embedded id is then picked up;
#   3. the launch after that serves A again.
#   run.sh <gradewise-ota-e2e-host> <gw_publish_release> <runtime id file> <secret key> <embedded id file>
set -euo pipefail
host=$(realpath -m "$1")
publish=$(realpath -m "$2")
runtime=$(cat "$3")
secret_key=$4
embedded=$(cat "$5")
here=$(cd "$(dirname "$0")" && pwd)

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/e2e.sh"

e2e_start_display
mkdir -p "$work/release"

# The release server: static files on a free loopback port.
(cd "$work/release" && exec python3 -u -m http.server 0 --bind 127.0.0.1) >"$work/server.log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
  [[ -n $port ]] && break
  sleep 0.05
done
[[ -n $port ]] || fail "the release server did not start"
base="http://127.0.0.1:$port"
manifest="$base/$runtime/manifest.json"

# Runs the host until its page reports done and `wait_for` (if any) is in its
# log; leaves the log in $work/launch<n>.log.
launch() {
  local n=$1 wait_for=${2:-}
  local log="$work/launch$n.log"
  "$host" "$manifest" 200 >"$log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 400); do
    if grep -q 'E2E {"name":"done"' "$log" && { [[ -z $wait_for ]] || grep -qF "$wait_for" "$log"; }; then
      kill "$pid"
      wait "$pid" 2>/dev/null || true
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "launch $n ended early"
    sleep 0.1
  done
  fail "launch $n: the page did not finish${wait_for:+ or no line \"$wait_for\"}"
}

probe() {  # probe <launch> <name>: the probe's JSON value
  python3 - "$work/launch$1.log" "$2" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    at = line.find('E2E {')
    if at >= 0:
        item = json.loads(line[at + 4:].strip())
        if item['name'] == sys.argv[2]:
            print(json.dumps(item['value']))
PY
}

"$publish" --web "$here/bundle-b" --runtime "$runtime" --bundle e2e-b --out "$work/release" \
  --base-url "$base" --secret-key "$secret_key" >/dev/null || fail "publishing bundle B failed"

launch 1 "ota: bundle e2e-b loads on the next launch"
[[ $(probe 1 marker) == '"Bundle A"' ]] || fail "the first launch did not serve the embedded bundle A"

b_hash=$(printf "'sha256-%s'" "$(openssl dgst -sha256 -binary "$here/bundle-b/app.js" | base64 -w0)")
"$publish" --bundle "$embedded" --rollback --runtime "$runtime" --out "$work/release" --base-url "$base" >/dev/null ||
  fail "publishing the roll-back failed"
launch 2 "ota: the embedded bundle loads on the next launch"
[[ $(probe 2 marker) == '"Bundle B"' ]] || fail "the second launch did not serve bundle B"
probe 2 csp | grep -qF "$b_hash" || fail "the policy of B's page lacks B's script hash $b_hash"

launch 3
[[ $(probe 3 marker) == '"Bundle A"' ]] || fail "the launch after the roll-back did not serve the embedded bundle A"
echo "ok: over-the-air update and roll-back"
