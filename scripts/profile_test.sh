#!/usr/bin/env bash
# A build whose profile holds no real update key is refused when it is
# configured: the production profile's placeholder must never reach a program.
#   scripts/profile_test.sh <scratch build folder>
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$1
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
if out=$(cmake -S "$root" -B "$scratch" -G Ninja -DGRADEWISE_PROFILE=production 2>&1); then
  echo "FAIL: a production build with the placeholder update key was configured" >&2
  exit 1
fi
if ! grep -q "updatePublicKey is not a minisign public key" <<<"$out"; then
  echo "FAIL: the configure failed for another reason:" >&2
  echo "$out" | tail -20 >&2
  exit 1
fi
echo "ok: the production profile's placeholder key is refused"
