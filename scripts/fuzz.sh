#!/usr/bin/env bash
# Builds the bundle-delivery fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a while.
#   scripts/fuzz.sh [seconds per target, default 20]
# Findings (crash-*, leak-*, timeout-*) land in build-fuzz/findings/<target>/.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GW_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 fuzz_manifest fuzz_metadata fuzz_minisign fuzz_unpack

# Seeds: the committed ones, plus real signatures and archives made here.
corpus=$build/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in manifest metadata minisign unpack; do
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

status=0
for target in manifest metadata minisign unpack; do
  echo "fuzz_$target: ${seconds}s"
  if ! (cd "$build/findings/$target" &&
        "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
          "$corpus/$target" 2>"$build/findings/$target/log.txt"); then
    echo "fuzz_$target found a problem; see $build/findings/$target/" >&2
    tail -n 30 "$build/findings/$target/log.txt" >&2
    status=1
  fi
done
exit $status
