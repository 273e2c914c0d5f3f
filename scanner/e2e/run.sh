#!/usr/bin/env bash
# End-to-end check of scanning in the real host under a private virtual
# display, against SANE's virtual test scanner:
#   run.sh <gradewise-scanner-e2e-host>
# The page scans through the bridge; every page and status message must have
# reached its channel handler before the call resolves with the page count.
set -euo pipefail
host=$(realpath -m "$1")

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/e2e.sh"

# SANE's own configuration variable: only the virtual test scanner, with a
# bed large enough for every paper size.
mkdir -p "$work/sane" "$work/tmp"
echo test >"$work/sane/dll.conf"
printf 'number_of_devices 2\ngeometry_max 500.0\n' >"$work/sane/test.conf"
export SANE_CONFIG_DIR=$work/sane TMPDIR=$work/tmp

e2e_start_display

"$host" >"$work/host.log" 2>&1 &
pids+=($!)
host_pid=$!

e2e_wait_for_host_line 'E2E \{"name":"done"' 60 "the page did not finish"

python3 - "$work/host.log" <<'PY' || fail "the scan's messages did not all reach the page before its answer"
import json, sys
scan = None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    at = line.find('E2E {')
    if at >= 0:
        item = json.loads(line[at + 4:].strip())
        if item['name'] == 'scan':
            scan = item['value']
print(json.dumps(scan))
received = scan.get('received', [])
pages = [m for m in received if m['kind'] == 'page']
statuses = [m['message'] for m in received if m['kind'] == 'status']
assert scan.get('pages') == 10, 'answer'
assert len(pages) == 10 and all(p['jpeg'] for p in pages), 'pages before the answer'
assert statuses[0] == 'Connected to the scanner' and statuses[-1] == 'Feeder empty after 10 page(s)', 'status lines'
assert 'Scanned page 10' in statuses, 'page statuses'
PY
echo "ok: scan"
