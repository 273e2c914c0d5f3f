#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a while.
#   scripts/fuzz.sh [seconds per target, default 20]     brief runs (CI)
#   scripts/fuzz.sh --long [minutes per target, default 15]
# Every run ends with one line per target: executions, coverage (edges and
# features) and findings. Findings (crash-*, leak-*, timeout-*, oom-*) land in
# build-fuzz/findings/<target>/; a mended one goes into fuzz/seeds/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GW_FUZZ_BUILD:-$root/build-fuzz}
if [[ ${1:-} == --long ]]; then
  seconds=$(( ${2:-15} * 60 ))
else
  seconds=${1:-20}
fi
targets=(manifest metadata minisign unpack bridge_message http_scope page_json scanner_lines naps2_output)

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 "${targets[@]/#/fuzz_}"

# Seeds: the committed ones, plus real signatures and archives made here.
corpus=$build/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target" "$build/findings/$target"
  if [[ -d $root/fuzz/seeds/$target ]]; then cp -n "$root/fuzz/seeds/$target"/* "$corpus/$target/" 2>/dev/null || true; fi
done
minisign -G -W -f -p "$scratch/key.pub" -s "$scratch/key.sec" >/dev/null 2>&1
mkdir -p "$scratch/bundle/assets"
echo '<p>seed</p>' >"$scratch/bundle/index.html"
echo 'seed();' >"$scratch/bundle/assets/app.js"
echo '{"runtime":"r","bundle":"seed"}' >"$scratch/bundle/ota.json"
tar -czf "$corpus/unpack/plain.tar.gz" -C "$scratch/bundle" .
ln -sf index.html "$scratch/bundle/link.html"
tar -czf "$corpus/unpack/with-link.tar.gz" -C "$scratch/bundle" .
minisign -S -s "$scratch/key.sec" -m "$corpus/unpack/plain.tar.gz" -x "$corpus/minisign/prehashed.minisig" >/dev/null 2>&1
minisign -S -l -s "$scratch/key.sec" -m "$corpus/unpack/plain.tar.gz" -x "$corpus/minisign/legacy.minisig" >/dev/null 2>&1
cp "$scratch/key.pub" "$corpus/minisign/generated.pub"

export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}

status=0
summary=()
for target in "${targets[@]}"; do
  findings=$build/findings/$target
  log=$findings/log.txt
  echo "fuzz_$target: ${seconds}s"
  failed=0
  (cd "$findings" &&
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
      "$corpus/$target" 2>"$log") || failed=1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  found=$(find "$findings" -maxdepth 1 -regextype posix-extended -regex '.*/(crash|leak|timeout|oom)-[0-9a-f]+' | wc -l)
  summary+=("fuzz_$target: ${runs:-0} executions, ${cov:-cov: ? ft: ?}, $found findings")
  if ((failed)); then
    echo "fuzz_$target found a problem; see $findings/" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
