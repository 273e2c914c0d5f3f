#!/usr/bin/env bash
# Sets up a fresh machine and builds everything: Debian packages, the web
# client's npm packages, the web client (which the host embeds), then the
# native programs, tests and benchmarks.
#   BUILD_DIR  build folder (default: build)
#   BUILD_TYPE CMake build type (default: RelWithDebInfo)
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
  npm run build
)

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
