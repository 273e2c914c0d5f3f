#!/usr/bin/env bash
# End-to-end check of printing in the real host under a private virtual
# display and a private cupsd:
#   run.sh <gradewise-print-e2e-host>
# The host's page asks for the system dialog (refused with its message),
# prints to a held virtual printer (a job appears in its queue) and saves a
# PDF through the save dialog, which this script answers with xdotool.
set -euo pipefail
host=$(realpath -m "$1")

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/e2e.sh"
chmod 777 "$work"
e2e_start_cupsd
# Held jobs stay in the queue for the check below.
lpadmin -p office -v file:/dev/null -E -o job-hold-until-default=indefinite
lpadmin -d office

e2e_start_display
export GTK_USE_PORTAL=0
mkdir -p "$work/out"

"$host" >"$work/host.log" 2>&1 &
pids+=($!)
host_pid=$!

# The save dialog: type the file name (the .txt extension becomes .pdf) and
# confirm.
host_running() { kill -0 "$host_pid" 2>/dev/null || fail "the host ended early"; }
e2e_answer_save_dialog "$work/out/Marked Papers - 7B.txt" host_running

e2e_wait_for_host_line 'E2E \{"name":"done"' 60 "the page did not finish"

steps=$(python3 - "$work/host.log" <<'PY'
import json, sys
steps = {}
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    at = line.find('E2E {')
    if at >= 0:
        item = json.loads(line[at + 4:].strip())
        steps[item['name']] = item['value']
print(json.dumps(steps))
PY
)
echo "$steps"
expect() {  # expect <python expression over p> <description>
  python3 -c "import json,sys; p=json.loads(sys.argv[1]); sys.exit(0 if ($1) else 1)" "$steps" || fail "$2 (steps: $steps)"
}
pdf="$work/out/Marked Papers - 7B.pdf"
expect "p.get('dialog') == {'error': 'The print dialog opens from the page on Windows.'}" "the dialog target is refused"
expect "p.get('page') is None" "print_page resolves with null"
python3 -c "import json,sys; sys.exit(0 if json.loads(sys.argv[1]).get('pdf') == sys.argv[2] else 1)" "$steps" "$pdf" ||
  fail "print_pdf did not answer with $pdf (steps: $steps)"

[[ $(lpstat -o office | wc -l) -ge 1 ]] || fail "no job reached the printer's queue"
pdfinfo "$pdf" | grep -Eq 'Page size: +59[45][.0-9]* x 84[12][.0-9]* pts' || fail "the PDF is not A4: $(pdfinfo "$pdf")"
pdftotext "$pdf" - | grep -q 'Gradewise marked papers for 7B' || fail "the PDF lacks the page's text"
# The text starts at the printable area's corner: 30 mm (85 pt) from the
# left, 20 mm (57 pt) from the top.
pdftotext -bbox "$pdf" - | python3 -c '
import re, sys
for line in sys.stdin:
    m = re.search(r"xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\".*>Gradewise<", line)
    if m:
        x, y = float(m.group(1)), float(m.group(2))
        sys.exit(0 if abs(x - 85.0) < 4 and abs(y - 56.7) < 6 else 1)
sys.exit(1)' || fail "the page's text does not sit inside the margins"
echo "ok: print"
