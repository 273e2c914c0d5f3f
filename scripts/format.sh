#!/usr/bin/env bash
# Formats the source files: C++ with clang-format (.clang-format), the web
# client's TypeScript, JavaScript, CSS and JSON with Biome (biome.json, run
# from web/node_modules).
#   scripts/format.sh                  formats every tracked source file
#   scripts/format.sh FILE...          formats the given files
#   scripts/format.sh --check [FILE...] changes nothing, names the files that
#                                      are not formatted and fails if any is
# Files the configurations leave out (test data, package-lock.json) are left
# alone, whether listed or not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi

cpp=()
web=()
add() {
  case $1 in
    *.cpp | *.h) cpp+=("$1") ;;
    *.ts | *.tsx | *.js | *.mjs | *.css | *.json) web+=("$1") ;;
  esac
}
if (($#)); then
  # Given files are taken as named from the caller's folder; Biome and the
  # loops below run from the top of the tree.
  for f in "$@"; do
    [[ -f $f ]] || { echo "format: no such file: $f" >&2; exit 2; }
    add "$(realpath -- "$f")"
  done
else
  if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: $root is not a git checkout, so the tracked files are unknown; name the files to format" >&2
    exit 2
  fi
  while IFS= read -r -d '' f; do add "$root/$f"; done < <(git -C "$root" ls-files -z)
fi
cd "$root"

status=0

if ((${#cpp[@]})); then
  if ! command -v clang-format >/dev/null; then
    echo "format: clang-format is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
  if $check; then
    unformatted=()
    for f in "${cpp[@]}"; do
      # A file deleted in the work tree but still tracked has nothing to check.
      [[ -f $f ]] || continue
      clang-format --style=file "$f" | cmp -s - "$f" || unformatted+=("${f#"$root"/}")
    done
    if ((${#unformatted[@]})); then
      printf 'format: not formatted by clang-format: %s\n' "${unformatted[@]}" >&2
      status=1
    fi
  else
    existing=()
    for f in "${cpp[@]}"; do [[ -f $f ]] && existing+=("$f"); done
    ((${#existing[@]})) && printf '%s\0' "${existing[@]}" | xargs -0 -n 50 clang-format --style=file -i
  fi
fi

if ((${#web[@]})); then
  biome=$root/web/node_modules/.bin/biome
  if [[ ! -x $biome ]]; then
    echo "format: Biome is missing (run npm ci in web/)" >&2
    exit 2
  fi
  existing=()
  for f in "${web[@]}"; do [[ -f $f ]] && existing+=("$f"); done
  if ((${#existing[@]})); then
    biome_format() {
      "$biome" format --colors=off --no-errors-on-unmatched --files-ignore-unknown=true "$@" "${existing[@]}"
    }
    if $check; then
      biome_format --reporter=summary >&2 || status=1
    else
      # One pass does not always settle: a call chain ending in an object
      # literal is expanded by the first pass and joined again by the second
      # (biomejs/biome#10531, still so in 2.6.12). Passes repeat until the
      # check agrees; drop the loop once that is fixed.
      for _ in 1 2 3; do
        biome_format --write >/dev/null
        biome_format >/dev/null 2>&1 && break
      done
      if ! biome_format --reporter=summary >&2; then
        echo "format: Biome does not settle on the files above" >&2
        exit 1
      fi
    fi
  fi
fi

if ((status)); then
  echo "format: bash scripts/format.sh formats them" >&2
fi
exit "$status"
