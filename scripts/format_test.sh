#!/usr/bin/env bash
# Checks scripts/format.sh on a small tree of its own: with the project's
# configurations it names the unformatted C++ and web files and only those,
# formats only the files it is given, leaves out what the configurations
# leave out, and one run leaves nothing for the check to find (even where
# Biome needs a second pass to settle).
#   format_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -x $root/web/node_modules/.bin/biome ]] || { echo "FAIL: run npm ci in web/ first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/web/src" "$tree/base" "$tree/ota/testdata" "$tree/fuzz/seeds"
cp "$root/.clang-format" "$root/biome.json" "$tree/"
cp "$root/scripts/format.sh" "$tree/scripts/"
ln -s "$root/web/node_modules" "$tree/web/node_modules"

# Unformatted, each in its own way.
printf 'int  twice(int x){return x*2;}\n' > "$tree/base/twice.cpp"
printf '#pragma once\nint   twice(int x);\n' > "$tree/base/twice.h"
printf 'export const a = {b:1,\n  c:"two"}\n' > "$tree/web/src/a.ts"
printf 'export function B() { return <p className='"'"'b'"'"'>b</p> }\n' > "$tree/web/src/b.tsx"
printf '.a{color:red}\n' > "$tree/web/src/a.css"
# A call chain ending in an object literal: Biome's first pass expands the
# chain, its second joins it again.
cat > "$tree/web/src/chain.test.ts" <<'EOF'
it('x', async () => {
  const assign = vi.spyOn(api.gradewise, 'assignUnassigned').mockRejectedValue(new BrightfoldApiError({ status: 409, type: 'invalid_request', code: 'already_marked', message: 'That student already has a marked paper.' }));
});
EOF
# Already formatted.
printf 'int thrice(int x) { return x * 3; }\n' > "$tree/base/thrice.cpp"
printf "export const c = 'c';\n" > "$tree/web/src/c.ts"
# Left out by the configurations: written by npm, or data the tests read byte for byte.
printf '{"a":1}\n' > "$tree/web/package-lock.json"
printf 'var  x=1\n' > "$tree/ota/testdata/app.js"
printf '{"a":1}\n' > "$tree/fuzz/seeds/seed.json"
# Not a tracked file: the whole-tree check does not look at it.
git -C "$tree" init -q
git -C "$tree" add -A
printf 'int  untracked;\n' > "$tree/base/untracked.cpp"

unformatted=(base/twice.cpp base/twice.h web/src/a.ts web/src/b.tsx web/src/a.css web/src/chain.test.ts)
left_out=(web/package-lock.json ota/testdata/app.js fuzz/seeds/seed.json base/untracked.cpp)
for f in "${left_out[@]}"; do cp "$tree/$f" "$work/$(basename "$f").before"; done

# The check names every unformatted file and no other.
if bash "$tree/scripts/format.sh" --check >"$work/check.txt" 2>&1; then fail "the check passed an unformatted tree"; fi
for f in "${unformatted[@]}"; do grep -qF "$f" "$work/check.txt" || fail "the check did not name $f: $(cat "$work/check.txt")"; done
for f in base/thrice.cpp web/src/c.ts "${left_out[@]}"; do
  ! grep -qF "$f" "$work/check.txt" || fail "the check named $f: $(cat "$work/check.txt")"
done

# Given files only: named from the caller's folder, nothing else changes.
(cd "$tree/web" && bash ../scripts/format.sh src/a.ts ../base/twice.h) >/dev/null 2>&1 || fail "formatting two files failed"
[[ $(cat "$tree/web/src/a.ts") == "export const a = { b: 1, c: 'two' };" ]] || fail "a.ts was not formatted: $(cat "$tree/web/src/a.ts")"
bash "$tree/scripts/format.sh" --check "$tree/base/twice.h" >/dev/null 2>&1 || fail "twice.h was not formatted"
if bash "$tree/scripts/format.sh" --check "$tree/base/twice.cpp" >/dev/null 2>&1; then fail "twice.cpp was formatted unasked"; fi

# The whole tree: one run, and the check finds nothing.
bash "$tree/scripts/format.sh" >/dev/null 2>&1 || fail "formatting the tree failed"
bash "$tree/scripts/format.sh" --check >"$work/check.txt" 2>&1 || fail "the check still fails after formatting: $(cat "$work/check.txt")"
[[ $(cat "$tree/base/twice.cpp") == "int twice(int x) { return x * 2; }" ]] || fail "twice.cpp: $(cat "$tree/base/twice.cpp")"
for f in "${left_out[@]}"; do
  cmp -s "$tree/$f" "$work/$(basename "$f").before" || fail "$f was changed"
done

echo "PASS"
