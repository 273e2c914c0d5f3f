#!/usr/bin/env bash
# The web client inside the real host, under a private virtual display, with
# the demo server on the demo profile's ports:
#
#   web/e2e/host/run.sh window <gradewise> <gradewise-demo-server>
#     the sign-in page renders in the WebKitGTK view, the window shrinks to
#     960x640 there and returns to 1100x720, centred, after sign-in, and the
#     client-drawn window controls minimize, maximize/restore and close it.
#   web/e2e/host/run.sh live-view <gradewise-web-e2e-host> <gradewise-demo-server>
#     the driver build (driver.js) signs in, starts marking a draft paper and
#     watches the live view fill; the job service's streams must have gone
#     through the host's HTTP client, not the page's own fetch.
#   web/e2e/host/run.sh scan <gradewise-scan-e2e-host> <gradewise-demo-server>
#     the scan driver (scan-driver.js) scans a pupil's paper from SANE's test
#     scanner through the Scan button, then takes two A3 booklet sides that
#     this script drops into the scan folder while the paper view is open.
#   web/e2e/host/run.sh road <gradewise-road-e2e-host> <gradewise-demo-server>
#     the road driver (road-driver.js) works a class's stack in the Auto view:
#     this script drops three pupils' drawn quiz papers into the scan folder
#     in two batches, the view cuts and names them, one Mark starts everyone,
#     and a paper opened from the results is followed until all are marked.
#   web/e2e/host/run.sh print-queue <gradewise-print-queue-e2e-host> <gradewise-demo-server>
#     the print queue driver (print-queue-driver.js) prints a class's results
#     from the print panel and follows the jobs in a private print
#     scheduler's queue that holds every job: another user's job shows as
#     theirs without buttons, a cancelled job leaves the list, and a job
#     this script releases prints and turns "Sent".
#   web/e2e/host/run.sh print-output <gradewise-print-output-e2e-host> <gradewise-demo-server>
#     the print output driver (print-output-driver.js) prints the marks of two
#     pupils' pages, the results table of a long class, a result report and the
#     insights report to a private printer whose backend (pdf-writer.sh) keeps
#     each job's document, and saves one page's marks through the save dialog,
#     which this script answers, and prints them through the System button's
#     print dialog (the view's own), which it answers with pdfwriter;
#     check_printed.py then reads the documents back:
#     marks where the papers' markers put them and nothing else, A4 pages, the
#     table's header on its second page.
#
# The host must have been built with the current web/dist and the demo
# profile: the page talks to the demo server at the profile's address
# (127.0.0.1:8787, job service 8788), so those ports must be free.
set -euo pipefail
case_name=$1
product=$(realpath -m "$2")
demo_server=$(realpath -m "$3")
email=teacher@host-e2e.demo
password=host-e2e-pass-5310

source "$(cd "$(dirname "$0")/../../.." && pwd)/scripts/lib/e2e.sh"

fail() {
  echo "FAIL: $*" >&2
  # GW_E2E_KEEP=<folder> keeps the logs and a last screenshot for a look afterwards.
  if [[ -n ${GW_E2E_KEEP:-} ]]; then
    mkdir -p "$GW_E2E_KEEP"
    [[ -n ${id:-} ]] && import -window "$id" "$GW_E2E_KEEP/failure.png" 2>/dev/null || true
    cp "$work"/*.log "$GW_E2E_KEEP/" 2>/dev/null || true
    # What the print output case printed, for a look at the documents.
    cp -r "$work/printed" "$work/saved" "$GW_E2E_KEEP/" 2>/dev/null || true
  fi
  for f in "$work"/*.log; do [[ -s $f ]] && { echo "--- $f" >&2; tail -30 "$f" >&2; }; done
  exit 1
}

e2e_need_demo_ports

if [[ $case_name == print-output ]]; then
  # A long class: 30 more pupils in S6 PCB A, so that its results table runs
  # onto a second page. The server reads its data file when it starts, so
  # the file is seeded by a first start and filled before the real one.
  "$demo_server" --data "$work/demo-data" --port 8787 --jobs-port 8788 \
    --teacher-email "$email" --teacher-password "$password" >"$work/seed.log" 2>&1 &
  seed_pid=$!
  wait_for 300 grep -q 'listening on' "$work/seed.log" || fail "the demo server did not seed its data"
  kill "$seed_pid"
  wait "$seed_pid" 2>/dev/null || true
  python3 - "$work/demo-data/demo.sqlite3" <<'PY'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for n in range(1, 31):
    pupil = {"id": f"stu_extra_{n:02}", "schoolId": "sch_lakeside", "classId": "cls_s6a",
             "firstName": "Pupil", "lastName": f"Zed {n:02}", "code": f"s6a-{300 + n}"}
    db.execute("INSERT INTO records (kind, id, body) VALUES ('student', ?, ?)", (pupil["id"], json.dumps(pupil)))
db.commit()
PY
fi

# The road's marker is slower, so that a paper opened once marking has started
# is still being marked and shows its live view.
pace=300
[[ $case_name == road ]] && pace=1000
"$demo_server" --data "$work/demo-data" --port 8787 --jobs-port 8788 --pace-ms "$pace" \
  --teacher-email "$email" --teacher-password "$password" >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 300 grep -q 'listening on' "$work/demo.log" || fail "the demo server did not start"

# SANE's own configuration: only its virtual test scanner.
mkdir -p "$work/sane"
echo test >"$work/sane/dll.conf"
printf 'number_of_devices 1\ngeometry_max 500.0\n' >"$work/sane/test.conf"
export SANE_CONFIG_DIR=$work/sane
# The scan driver's fixed scan folder (the demo ports already make these runs serial).
scan_folder=/tmp/gradewise-e2e-scan-folder
rm -rf "$scan_folder"
mkdir -p "$scan_folder"

if [[ $case_name == print-queue ]]; then
  # The scheduler runs the jobs' filters as another user, who must reach the spool.
  chmod 777 "$work"
  e2e_start_cupsd
  lpadmin -p office -v file:/dev/null -E -o job-hold-until-default=indefinite
  lpadmin -d office
  echo "The staff rota for next week." >"$work/rota.txt"
  lp -d office -U mwangi -t "Staff rota" "$work/rota.txt" >/dev/null
fi

if [[ $case_name == print-output ]]; then
  mkdir -p "$work/printed" "$work/saved"
  e2e_start_cupsd "$(dirname "$0")/pdf-writer.sh"
  lpadmin -p pdfwriter -v "pdf-writer:$work/printed" -E
  lpadmin -d pdfwriter
  # GTK's own save dialog, which xdotool can answer.
  export GTK_USE_PORTAL=0
fi

e2e_start_display

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "the window manager did not start"

"$product" >"$work/host.log" 2>&1 &
host_pid=$!
pids+=($host_pid)

find_window() { id=$(xdotool search --onlyvisible --name '^Gradewise$' 2>/dev/null | head -1) && [[ -n $id ]]; }
wait_for 300 find_window || fail "no window titled Gradewise appeared"

size() { xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
size_is() { [[ $(size) == "$1" ]]; }
not_blank() {
  import -window "$id" "$work/shot.png" 2>>"$work/import.log" || return 1
  local deviation
  deviation=$(convert "$work/shot.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" "$deviation"
}

live_view() {
  # The driver reports each step on the page's console, which this build writes to its output.
  e2e_wait_for_host_line 'e2e: (PASS|FAIL)' 180 "the driver did not finish within three minutes"
  grep 'e2e: ' "$work/host.log" | sed 's/^/  /'
  grep -q 'e2e: PASS' "$work/host.log" || fail "the driver failed"
  for stream in gradewise-marking gradewise-reasoning; do
    grep -qE "http: GET http://127\.0\.0\.1:8788/realtime/v1/streams/[^/ ]+/$stream" "$work/host.log" ||
      fail "the $stream stream did not go through the host's HTTP client"
  done
  echo "ok: the live view filled from both streams, read through the host's HTTP client"
}

window() {
  # The sign-in page: it has run its script (the window took the sign-in size) and drawn something.
  # The first page load starts the web process and renders in software: on a loaded machine that
  # alone can take half a minute.
  if ! wait_for 900 size_is 960x640; then
    # Whether the view drew at all tells a page that never ran its script from one that did not resize.
    drawn="nothing drawn in the view"
    not_blank && drawn="the view has drawn"
    fail "the window is $(size), not 960x640, on the sign-in page ($drawn)"
  fi
  wait_for 100 not_blank || fail "the sign-in page stayed blank"
  echo "ok: sign-in page at 960x640"

  # The e-mail field has the focus when the page opens.
  sleep 1
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool type --delay 20 "$email"
  xdotool key Tab
  xdotool type --delay 20 "$password"
  xdotool key Return
  wait_for 300 size_is 1100x720 || fail "the window is $(size), not 1100x720, after sign-in"
  # Centred in the desktop's work area at its new size.
  place() { xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'; }
  centred_at() {
    local ax ay aw ah
    # One area per desktop; the window is on the first.
    read -r ax ay aw ah _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,/ /g')
    echo "$((ax + (aw - 1100) / 2)),$((ay + (ah - 720) / 2))"
  }
  is_centred() { [[ $(place) == "$(centred_at)" ]]; }
  wait_for 100 is_centred ||
    fail "the window is at $(place), not centred at $(centred_at), after sign-in"
  echo "ok: signed in, window back at 1100x720, centred"
  sleep 1

  # Window controls sit at the top right, 46 px each: Minimize, Maximize/Restore, Close.
  click_control() {  # click_control <index from the right, 1 = Close>
    local width
    width=$(size | cut -dx -f1)
    xdotool mousemove --window "$id" $((width - 46 * $1 + 23)) 20 click 1
  }
  iconic() { xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'Iconic'; }

  click_control 3
  wait_for 100 iconic || fail "Minimize did not minimize the window"
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowmap "$id"
  wait_for 100 sh -c "! xprop -id $id WM_STATE | grep -q Iconic" || fail "the window did not come back"
  echo "ok: minimize"

  click_control 2
  wait_for 100 size_is 1600x1000 || fail "Maximize left the window at $(size)"
  sleep 0.5
  click_control 2
  wait_for 100 size_is 1100x720 || fail "Restore left the window at $(size)"
  echo "ok: maximize and restore"

  click_control 1
  wait_for 100 sh -c "! kill -0 $host_pid 2>/dev/null" || fail "Close did not end the program"
  echo "ok: close"
}

scan() {
  e2e_wait_for_host_line 'e2e: (watching|FAIL)' 240 "the driver did not reach the scan folder"
  # Two A3 sides of one unfolded sheet, landscape: the front red | green, the back blue | yellow.
  convert -size 420x594 xc:red -size 420x594 'xc:rgb(0,160,0)' +append -quality 92 "$work/copier-0001.jpg"
  convert -size 420x594 xc:blue -size 420x594 xc:yellow +append -quality 92 "$work/copier-0002.jpg"
  # The intake leaves files younger than 1.5 s alone: both sides, a second old,
  # become takeable together, so one check takes the whole sheet.
  touch -d '-1 seconds' "$work/copier-0001.jpg" "$work/copier-0002.jpg"
  mv "$work/copier-0001.jpg" "$work/copier-0002.jpg" "$scan_folder/"
  e2e_wait_for_host_line 'e2e: (PASS|FAIL)' 120 "the driver did not finish"
  grep 'e2e: ' "$work/host.log" | sed 's/^/  /'
  grep -q 'e2e: PASS' "$work/host.log" || fail "the driver failed"
  [[ -f $scan_folder/Imported/copier-0001.jpg && -f $scan_folder/Imported/copier-0002.jpg ]] || fail "the sides were not moved to Imported"
  rm -rf "$scan_folder"
  echo "ok: a scan from SANE's test scanner and a booklet sheet from the scan folder reached the pupils' papers"
}

road() {
  local folder=/tmp/gradewise-e2e-road-folder
  rm -rf "$folder"
  mkdir -p "$folder" "$work/copier"
  # The copier's stack: each pupil's three sheets in order, the pupils in no
  # particular order, the sheets numbered as a copier names its files.
  local n=0 pupil page
  for pupil in ruth-achieng sam-otieno tom-okello; do
    for page in 01 02 03; do
      n=$((n + 1))
      curl -sf -o "$work/copier/scan-$(printf %04d $n).jpg" \
        "http://127.0.0.1:8787/demo/gradewise-papers/algebra-quiz-$pupil/page_$page.jpg" ||
        fail "the demo server did not draw page $page of $pupil's quiz"
    done
  done
  # Drops files into the scan folder as one batch: the intake takes a file
  # 1.5 s after its last change, so files touched together and moved in at
  # once become takeable together.
  drop() {
    local files=()
    for i in "$@"; do files+=("$work/copier/scan-$(printf %04d "$i").jpg"); done
    touch "${files[@]}"
    mv "${files[@]}" "$folder/"
  }
  e2e_wait_for_host_line 'e2e: (watching|FAIL)' 300 "the driver did not reach the scan folder"
  # The first batch ends in the middle of the second pupil's paper.
  drop 1 2 3 4 5
  e2e_wait_for_host_line 'e2e: (first batch taken|FAIL)' 150 "the first batch was not taken"
  drop 6 7 8 9
  e2e_wait_for_host_line 'e2e: (PASS|FAIL)' 600 "the driver did not finish"
  grep 'e2e: ' "$work/host.log" | sed 's/^/  /'
  grep -q 'e2e: PASS' "$work/host.log" || fail "the driver failed"
  [[ $(find "$folder/Imported" -name 'scan-*.jpg' | wc -l) -eq 9 ]] || fail "not every page was moved to Imported"
  rm -rf "$folder"
  echo "ok: a stack from the scan folder was cut, named and marked, and followed from the results"
}

print_queue() {
  e2e_wait_for_host_line 'e2e: (held|FAIL)' 240 "the driver did not get its second job into the queue"
  grep -q 'e2e: FAIL' "$work/host.log" && fail "$(grep 'e2e: ' "$work/host.log"); office's queue: $(lpq -P office)"
  local me id
  me=$(id -un)
  id=$(lpstat -o office | awk -v me="$me" '$2 == me {id = $1} END {print id}')
  [[ -n $id ]] || fail "no job of $me is waiting in office's queue: $(lpstat -o office)"
  lp -i "$id" -H resume >/dev/null
  e2e_wait_for_host_line 'e2e: (PASS|FAIL)' 120 "the driver did not finish"
  grep 'e2e: ' "$work/host.log" | sed 's/^/  /'
  grep -q 'e2e: PASS' "$work/host.log" || fail "the driver failed; office's queue: $(lpq -P office)"
  [[ $(lpstat -o office | wc -l) -eq 1 ]] || fail "office's queue should hold only mwangi's job: $(lpstat -o office)"
  echo "ok: jobs followed in the printer's queue, cancelled, and released until they left it"
}

driver_not_failed() {
  if grep -q 'e2e: FAIL' "$work/host.log"; then fail "$(grep 'e2e: ' "$work/host.log")"; fi
}

# Answers the view's print dialog (GTK's, titled "Print") with the printer it
# has chosen, the default pdfwriter: Print is pressed until the dialog goes,
# since the button only takes it once the printer list has arrived.
answer_print_dialog() {
  local dialog=
  for _ in $(seq 1 600); do
    dialog=$(xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -1 || true)
    [[ -n $dialog ]] && break
    driver_not_failed
    sleep 0.1
  done
  [[ -n $dialog ]] || fail "no print dialog titled Print appeared"
  for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name '^Print$' >/dev/null 2>&1 || return 0
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key alt+p 2>/dev/null || true
    sleep 0.1
  done
  fail "the print dialog did not take Print"
}

print_output() {
  e2e_wait_for_host_line 'e2e: (saving|FAIL)' 300 "the driver did not reach the PDF button"
  grep -q 'e2e: FAIL' "$work/host.log" && fail "$(grep 'e2e: ' "$work/host.log")"
  e2e_answer_save_dialog "$work/saved/Aline page 1" driver_not_failed
  e2e_wait_for_host_line 'e2e: (system dialog|FAIL)' 300 "the driver did not reach the System button"
  driver_not_failed
  answer_print_dialog
  e2e_wait_for_host_line 'e2e: (PASS|FAIL)' 300 "the driver did not finish"
  grep 'e2e: ' "$work/host.log" | sed 's/^/  /'
  grep -q 'e2e: PASS' "$work/host.log" || fail "the driver failed; pdfwriter's queue: $(lpstat -o pdfwriter)"

  # The documents in the order they were printed, as the browser view's print sent them.
  local jobs=() job
  while read -r job; do
    [[ $(head -c 5 "$job") == '%PDF-' ]] || fail "pdfwriter's job $job is not a PDF: $(file "$job")"
    jobs+=("$job")
  done < <(ls "$work/printed" | grep -E '^job-[0-9]+$' | sort -t- -k2 -n | sed "s|^|$work/printed/|")
  [[ ${#jobs[@]} -eq 5 ]] || fail "pdfwriter wrote ${#jobs[@]} jobs, not 5: $(ls -la "$work/printed")"
  local check=(python3 "$(dirname "$0")/check_printed.py" "$work/demo-data/demo.sqlite3" http://127.0.0.1:8787)
  # The tray order is the class order: Habimana before Uwase.
  echo "marks of two pupils' pages 1-2, one job:"
  "${check[@]}" marks "${jobs[0]}" sub_seed_eric:1 sub_seed_eric:2 sub_seed_aline:1 sub_seed_aline:2 || fail "the marks job"
  echo "the results table of both classes, 48 pupils:"
  "${check[@]}" document "${jobs[1]}" landscape 2 "1=Physics Paper 1" "1=Max score" "1=Student Score Gradewise Status Comment" \
    "1=Habimana, Eric 25.5 / 50" "2=Student Score Gradewise Status Comment" "last=Student Score Gradewise Status Comment" \
    "last=Zed 30, Pupil" || fail "the results table"
  echo "the result report:"
  "${check[@]}" document "${jobs[2]}" portrait 1 "1=Aline Uwase" "1=Physics Paper 1" "1=Question by question" || fail "the result report"
  echo "one page's marks through the System button's print dialog:"
  "${check[@]}" marks "${jobs[3]}" sub_seed_aline:1 || fail "the System button's print"
  echo "the insights report:"
  "${check[@]}" document "${jobs[4]}" portrait 1 "1=Physics Paper 1" "1=S6 PCB A" || fail "the insights report"
  echo "one page's marks saved as a PDF:"
  [[ -f "$work/saved/Aline page 1.pdf" ]] || fail "Save as PDF wrote no file: $(ls -la "$work/saved")"
  "${check[@]}" marks "$work/saved/Aline page 1.pdf" sub_seed_aline:1 || fail "the saved PDF"
  echo "ok: marks, the results table, a report and the insights printed as A4, a page's marks saved as PDF and printed through the print dialog"
}

case $case_name in
  window) window ;;
  live-view) live_view ;;
  scan) scan ;;
  road) road ;;
  print-queue) print_queue ;;
  print-output) print_output ;;
  *) fail "unknown case $case_name" ;;
esac
