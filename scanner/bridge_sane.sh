#!/bin/sh
# Gradewise scanner bridge for Linux. Takes the same arguments as the Windows
# bridge and speaks the same line protocol on standard output, one line per
# message:
#   DEVICE:<id>|<name>   a scanner (list)
#   SUCCESS:<path>       a page saved as a JPEG file (scan)
#   INFO:<text>          progress for the teacher (scan)
#   ERROR:<text>         failure; the script then exits with code 1
# The scanning itself is SANE's scanimage.

Action=list
DeviceId=
Dpi=300
Color=color
Paper=A4
Duplex=false
OutDir=

fail() {
  printf 'ERROR:%s\n' "$1"
  exit 1
}

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || fail "The argument $1 has no value."
  case "$1" in
    -Action) Action=$2 ;;
    -DeviceId) DeviceId=$2 ;;
    -Dpi) Dpi=$2 ;;
    -Color) Color=$2 ;;
    -Paper) Paper=$2 ;;
    -Duplex) Duplex=$2 ;;
    -OutDir) OutDir=$2 ;;
    *) fail "Unknown argument $1." ;;
  esac
  shift 2
done

case "$Action" in list | scan) ;; *) fail "Action must be list or scan." ;; esac
case "$Dpi" in '' | *[!0-9]*) fail "Dpi must be a whole number." ;; esac
case "$Color" in color | gray | bw) ;; *) fail "Color must be color, gray or bw." ;; esac
case "$Duplex" in true | false) ;; *) fail "Duplex must be true or false." ;; esac
case "$Paper" in
  A4) width=210 height=297 ;;
  A5) width=148 height=210 ;;
  A3) width=297 height=420 ;;
  Letter) width=216 height=279 ;;
  Legal) width=216 height=356 ;;
  *) fail "Paper must be A4, A5, A3, Letter or Legal." ;;
esac

# The status of SANE's last error line in the file ("scanimage: sane_start:
# Device busy" gives "Device busy"). scanimage ends a batch with a summary of
# its own, and prints progress and rounding notes on the same stream, so only
# lines that end in one of SANE's status texts count.
sane_status() {
  sed -En 's/^scanimage: .*: (Operation not supported|Operation was cancelled|Device busy|Invalid argument|End of file reached|Document feeder jammed|Document feeder out of documents|Scanner cover is open|Error during device I\/O|Out of memory|Access to resource has been denied)$/\1/p' "$1" | sed -n '$p'
}

# The status as a sentence for the teacher; nothing for a status that says
# only that a source did not work, which walking on to the next one answers.
sentence() {
  case "$1" in
    'Document feeder jammed') echo "Paper is jammed in the scanner's feeder. Clear it, then scan again." ;;
    'Scanner cover is open') echo "The scanner's cover is open. Close it, then scan again." ;;
    'Document feeder out of documents') echo "The scanner's feeder is empty. Load the pages, then scan again." ;;
    'Device busy') echo "The scanner is busy. Close any other scanning app, or wait for its scan to finish, then scan again." ;;
    'Access to resource has been denied') echo "The scanner refused Gradewise. Close any other scanning app and check this computer may use the scanner, then scan again." ;;
    'Operation was cancelled') echo "The scan was cancelled at the scanner." ;;
    'Error during device I/O') echo "The scanner stopped talking to this computer. Check its cable or network, then scan again." ;;
  esac
}

# A jam, an open cover, a busy or refusing scanner, or a cancel at the
# scanner: another source would not help, and would tell the teacher the
# feeder was empty when it was not.
ends_scan() {
  case "$1" in
    'Document feeder jammed' | 'Scanner cover is open' | 'Device busy' | 'Access to resource has been denied' | 'Operation was cancelled') return 0 ;;
  esac
  return 1
}

if [ "$Action" = list ]; then
  devices=$(scanimage -f '%d|%v %m%n' 2>/dev/null) || fail "SANE could not list the scanners."
  printf '%s\n' "$devices" | while IFS= read -r line; do
    [ -n "$line" ] && printf 'DEVICE:%s\n' "$line"
  done
  exit 0
fi

[ -n "$OutDir" ] && [ -d "$OutDir" ] || fail "OutDir must be an existing folder."
scanimage -f '%d%n' 2>/dev/null | grep -Fqx -- "$DeviceId" || fail "That scanner isn't connected any more."
printf 'INFO:Connected to the scanner\n'

options=$(scanimage -d "$DeviceId" -A 2>/dev/null)
# The values an option offers, one a line ("--source Flatbed|ADF [Flatbed]").
choices() {
  printf '%s\n' "$options" | sed -n "s/^ *--$1 \\(.*\\) \\[.*\$/\\1/p" | sed -n 1p | tr '|' '\n'
}
first_match() {
  grep -Ei -m 1 -- "$1" || true
}

sources=$(choices source)
glass=$(printf '%s\n' "$sources" | first_match 'flatbed|platen|glass')
feeder=$(printf '%s\n' "$sources" | grep -Eiv 'duplex' | first_match 'adf|feeder')
both=$(printf '%s\n' "$sources" | first_match 'duplex')
# The sources to walk for page 1, glass last so that an empty feeder falls back
# to it. "-" stands for the scanner's own default (a scanner without sources).
if [ -z "$feeder" ] && [ -z "$both" ]; then
  modes=${glass:--}
elif [ "$Duplex" = true ]; then
  modes=$(printf '%s\n%s\n%s\n' "$both" "$feeder" "${glass:--}" | sed '/^$/d')
else
  modes=$(printf '%s\n%s\n%s\n' "$feeder" "$both" "${glass:--}" | sed '/^$/d')
fi
mode_count=$(printf '%s\n' "$modes" | wc -l)

case "$Color" in
  color) colour=$(choices mode | first_match '^(colou?r|rgb)') ;;
  gray) colour=$(choices mode | first_match '^(gr[ae]y|grayscale)') ;;
  bw) colour=$(choices mode | first_match '^(lineart|binary|black)') ;;
esac
[ -z "$colour" ] && [ "$Color" = bw ] && colour=$(choices mode | first_match '^(gr[ae]y|grayscale)')

err="$OutDir/.scanimage-errors"
position=0
source=
# Runs scanimage with the device, the current source and the item settings,
# then the arguments given.
run_scanimage() {
  if [ "$source" = - ]; then
    set -- -d "$DeviceId" --resolution "$Dpi" -l 0 -t 0 -x "$width" -y "$height" "$@"
  else
    set -- -d "$DeviceId" --source "$source" --resolution "$Dpi" -l 0 -t 0 -x "$width" -y "$height" "$@"
  fi
  if [ -n "$colour" ]; then
    scanimage --mode "$colour" "$@"
  else
    scanimage "$@"
  fi
}

# Moves to the next source the scanner accepts; fails when none is left. A
# page frame the scanner cannot give in full (it clamps the size) ends the
# scan, so an oversized or cut page is never uploaded.
next_mode() {
  while [ "$position" -lt "$mode_count" ]; do
    position=$((position + 1))
    source=$(printf '%s\n' "$modes" | sed -n "${position}p")
    if run_scanimage -n >/dev/null 2>"$err"; then
      if awk '/rounded value of br-[xy] from/ { d = $7 - $9; if (d > 1 || d < -1) bad = 1 } END { exit !bad }' "$err"; then
        fail "The scanner could not select a full $Paper page. Check its paper guides and driver paper size."
      fi
      return 0
    fi
    status=$(sane_status "$err")
    ends_scan "$status" && fail "$(sentence "$status")"
  done
  return 1
}

feeding() {
  [ "$source" != "$glass" ] && [ "$source" != - ]
}

if ! next_mode; then
  reason=$(sentence "$(sane_status "$err")")
  fail "${reason:-The scanner didn't start. Check it's on and connected, then scan again.}"
fi
if feeding; then
  printf 'INFO:Scanning from the feeder...\n'
else
  printf 'INFO:Scanning from the glass...\n'
fi

# Lets the page loop write protocol lines while its output is being counted.
exec 3>&1
while :; do
  count=500
  feeding || count=1
  pages=$({
    run_scanimage --format=jpeg --batch="$OutDir/page_%04d.jpg" --batch-count="$count" --batch-print 2>"$err"
  } | {
    n=0
    while IFS= read -r file; do
      n=$((n + 1))
      printf 'SUCCESS:%s\n' "$file" >&3
    done
    echo "$n"
  })
  status=$(sane_status "$err")
  if [ "$pages" -gt 0 ]; then
    # A jam after some pages is not the end of the stack: the teacher needs
    # to know the rest of it is still to scan.
    if ends_scan "$status"; then
      printf 'INFO:%s\n' "$(sentence "$status")"
    elif feeding && [ "$pages" -lt 500 ]; then
      printf 'INFO:Feeder empty after %s page(s)\n' "$pages"
    fi
    exit 0
  fi
  reason=$(sentence "$status")
  ends_scan "$status" && fail "$reason"
  next_mode || fail "${reason:-The scanner gave no page.}"
  feeding || printf 'INFO:Feeder empty - scanning from the glass...\n'
done
