#!/usr/bin/env bash
# Builds both packages of a program with scripts/package.sh and checks them:
# the Debian package passes lintian without errors and declares the libraries
# the program links; the per-user archive installs into a private HOME beside
# an older version, with `current` switched to it and a desktop entry that
# starts it through `current`. As root with apt and a display, and with no
# copy of the program installed already, the Debian package is also installed
# with apt, started, and removed again. Exits 77 (skipped) without the Debian
# tools.
#   package_test.sh <program>
set -euo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$root/scripts/package.sh" --program "$program" --version 1.2.3 --out "$work/out" >/dev/null ||
  fail "package.sh failed"
deb=$work/out/gradewise_1.2.3_amd64.deb
archive=$work/out/gradewise-1.2.3-linux-x86_64.tar.gz
[[ -f $deb && -f $archive ]] || fail "package.sh made no package"

# lintian refuses to run as root without this; the package is only read.
lintian --fail-on error --allow-root "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian found errors"; }
[[ $(dpkg-deb -f "$deb" Package) == gradewise && $(dpkg-deb -f "$deb" Version) == 1.2.3 ]] ||
  fail "the package's name or version is wrong"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libarchive13 libcurl4; do
  [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
dpkg-deb -x "$deb" "$work/deb"
[[ -x $work/deb/usr/bin/gradewise ]] || fail "the package holds no /usr/bin/gradewise"
entry=$work/deb/usr/share/applications/com.brightfold.gradewise.desktop
grep -qx 'Exec=gradewise' "$entry" || fail "the package's desktop entry does not start /usr/bin/gradewise"
[[ -f $work/deb/usr/share/icons/hicolor/scalable/apps/com.brightfold.gradewise.svg ]] || fail "the package holds no icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi

# Installed system-wide with apt, the program starts, and leaves its updates
# to the package manager. The machine is left as it was found: the package is
# removed again however the check ends.
if [[ $(id -u) == 0 && -n ${DISPLAY:-} ]] && command -v apt-get >/dev/null && ! dpkg -s gradewise >/dev/null 2>&1; then
  trap 'apt-get remove -y gradewise >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  apt-get install -y --no-install-recommends "$deb" >"$work/apt.txt" 2>&1 ||
    { cat "$work/apt.txt" >&2; fail "apt could not install the package"; }
  mkdir -p "$work/system-home" "$work/system-run"
  chmod 700 "$work/system-run"
  HOME=$work/system-home XDG_RUNTIME_DIR=$work/system-run XDG_CONFIG_HOME=$work/system-home/.config \
    XDG_DATA_HOME=$work/system-home/.local/share /usr/bin/gradewise 2>"$work/system.log" &
  started=$!
  said=""
  for _ in $(seq 1 600); do
    if grep -q "the package manager updates it; installer updates are off" "$work/system.log"; then said=yes; break; fi
    kill -0 "$started" 2>/dev/null || break
    sleep 0.1
  done
  alive=$(kill -0 "$started" 2>/dev/null && echo yes || true)
  kill "$started" 2>/dev/null || true
  wait "$started" 2>/dev/null || true
  [[ -n $said && -n $alive ]] || { cat "$work/system.log" >&2; fail "the installed program did not start with its updates left to the package manager"; }
  apt-get remove -y gradewise >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; fail "apt could not remove the package"; }
  [[ ! -e /usr/bin/gradewise ]] || fail "removing the package left /usr/bin/gradewise"
fi

# The per-user archive, over an installed older version.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
lib=$HOME/.local/lib/gradewise
mkdir -p "$lib/1.2.2/bin" "$work/unpacked"
ln -s 1.2.2 "$lib/current"
tar -xzf "$archive" -C "$work/unpacked"
sh "$work/unpacked/install.sh" >/dev/null || fail "install.sh failed"
[[ $(readlink "$lib/current") == 1.2.3 ]] || fail "current does not name the new version"
[[ -d $lib/1.2.2 ]] || fail "install.sh removed the older version"
cmp -s "$lib/current/bin/gradewise" "$work/unpacked/bin/gradewise" || fail "the installed program differs"
[[ -x $lib/current/bin/gradewise ]] || fail "the installed program is not executable"
user_entry=$XDG_DATA_HOME/applications/com.brightfold.gradewise.desktop
grep -qx "Exec=$lib/current/bin/gradewise" "$user_entry" || fail "the user's desktop entry does not start current"
[[ ! -e $lib/.current.new && ! -e $lib/.incoming-1.2.3 ]] || fail "install.sh left its scratch files"
echo "ok: Debian package and per-user archive"
