#!/usr/bin/env bash
# Sets up a fresh machine and builds everything: Debian packages, the web
# client's npm packages, the web client (which the host embeds), then the
# native programs, tests and benchmarks. A repeated run only checks: each
# step is skipped while what it was last run on is unchanged.
#   BUILD_DIR  build folder (default: build)
#   BUILD_TYPE CMake build type (default: RelWithDebInfo)
#   CMAKE_ARGS more arguments for configuring
#   JOBS       parallel build jobs (default: one per processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build_type=${BUILD_TYPE:-RelWithDebInfo}

bash "$root/scripts/install-deps.sh"

(
  cd "$root/web"
  # npm ci is skipped when node_modules already matches the lock file.
  if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.gradewise-lock; then
    npm ci --no-audit --no-fund
    cp package-lock.json node_modules/.gradewise-lock
  fi
  # The client is built again only when something it is built from changed
  # (its sources, configuration, lock file, the profile, Node itself) or when
  # web/dist is no longer what the last build here wrote. The stamp lives in
  # node_modules, so a fresh npm ci also means a fresh build.
  stamp=node_modules/.gradewise-web-build
  inputs() {
    {
      echo "profile ${GRADEWISE_PROFILE:-demo} node $(node --version)"
      find . ../profiles \( -path ./node_modules -o -path ./dist -o -path ./e2e -o -path ./test-results \) -prune \
        -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    } | sha256sum
  }
  built() { [[ -d dist ]] && find dist -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum; }
  wanted=$(inputs)
  if [[ ! -f $stamp ]] || [[ $(head -n 1 "$stamp") != "$wanted" ]] || [[ $(tail -n +2 "$stamp") != "$(built)" ]]; then
    rm -f "$stamp"
    npm run build
    printf '%s\n%s\n' "$wanted" "$(built)" > "$stamp"
  fi
)

# Configuring again is left to the build itself (it re-runs CMake when a
# CMakeLists.txt changes) unless the arguments changed.
configure=(-S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${CMAKE_ARGS:-})
configured=$build_dir/.gradewise-configure
if [[ ! -f $build_dir/build.ninja || ! -f $configured ]] || [[ $(cat "$configured") != "${configure[*]}" ]]; then
  rm -f "$configured"
  cmake "${configure[@]}"
  printf '%s' "${configure[*]}" > "$configured"
fi
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
