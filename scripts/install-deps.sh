#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Gradewise need.
# Idempotent: packages already present are left alone, and apt is only asked when
# something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # host and shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libsodium-dev libarchive-dev
  zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev libcups2-dev libssl-dev
  # demo server
  libcpp-httplib-dev libsqlite3-dev libcairo2-dev libjpeg-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool imagemagick
  cups cups-client cups-bsd sane-utils libsane1 minisign poppler-utils hyperfine
  chromium fonts-dejavu-core dbus-x11 sqlite3 curl
  # web client
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian on some machines; accept those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
