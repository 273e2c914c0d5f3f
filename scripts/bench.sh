#!/usr/bin/env bash
# Builds everything and runs the benchmarks in bench/. Each prints its figure
# as a ratio against a baseline measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
bin=$build_dir/bin

bash "$root/scripts/build.sh"

run() {
  echo
  echo "== $1"
  shift
  "$@"
}

run "serving the embedded bundle through the resolver" "$bin/gradewise-bench-resolver"
run "update check: download, verify and unpack a 64 MiB signed bundle" "$bin/gradewise-bench-ota-update"
run "streaming a 100-page scan into the page" "$bin/gradewise-bench-scan"
run "taking 40 files from the scan folder" "$bin/gradewise-bench-intake"
run "process start to the first page's load event" \
  bash "$root/bench/startup/run.sh" "$bin/gradewise-e2e-host" "$bin/gradewise-bench-minimal-view"
run "web client: bytes and time to the sign-in page" node "$root/bench/web/run.mjs"
run "process start to the sign-in form in the host, against a plain form page" \
  bash "$root/bench/startup/signin.sh" "$bin/gradewise-bench-signin-host" "$bin/gradewise-bench-plain-form-host" \
  "$bin/gradewise-demo-server"
run "web client: flattening a 2400 × 1800 photo against decoding it" node "$root/bench/web/flatten.mjs"
run "auto mark: cutting a 1,000-page stack and fingerprinting an A4 scan at 300 dpi" node "$root/bench/web/automark.mjs"
run "auto mark: share of paper boundaries cut right on simulated scanned stacks, per fault type" node "$root/bench/web/stackAccuracy.mjs"
run "web client: expanding a 20-page scanned PDF against pdf.js rendering it" node "$root/bench/web/pdf.mjs"
run "marks overlay: opening a 10-page marked paper to its first page with the marks, against the same pages without them" node "$root/bench/web/overlay.mjs"
run "print: laying out and printing the marks of 30 pupils × 4 pages, against 120 blank A4 pages printed the same way" node "$root/bench/web/print.mjs" "$bin/gradewise-bench-print"
