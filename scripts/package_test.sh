#!/usr/bin/env bash
# Builds both packages of a program with scripts/package.sh and checks them:
#   - the Debian package passes lintian without errors or warnings, declares
#     the libraries the program links, carries a hardened and stripped
#     program, its manual page, valid AppStream metainfo, PNG icons beside
#     the SVG, and is dated from the release, every file included;
#   - the package shows the program's build profile: a demo build is named
#     and described as the demo, a production build is not, and a production
#     build without a real update key is refused;
#   - the per-user archive is signed as an installer, installs into a private
#     HOME beside an older version with `current` switched to it, writes a
#     desktop entry that starts it through `current` even from a home folder
#     whose name holds spaces and shell characters, and, killed at any step,
#     leaves `current` naming a whole version.
# As root with apt and a display, and with no copy of the program installed
# already, the Debian package is also installed with apt, started, and removed
# again. Exits 77 (skipped) without the Debian tools.
#   package_test.sh <program>
set -euo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-deb dpkg-shlibdeps lintian minisign rsvg-convert readelf gio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"; exit 77; }
done
# Package times are compared as UTC.
export TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# bad: a check failed, the others still run; fail: nothing after it can.
bad() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
fail() { echo "FAIL: $*" >&2; exit 1; }

# A release date of its own, so that no time of the build can pass for it.
release=1767268800 # 2026-01-01 12:00 UTC
minisign -G -W -f -p "$work/update.pub" -s "$work/update.key" >/dev/null || fail "minisign could not make a key"
SOURCE_DATE_EPOCH=$release bash "$root/scripts/package.sh" --program "$program" --version 1.2.3 --out "$work/out" \
  --secret-key "$work/update.key" >/dev/null || fail "package.sh failed"
if grep -aqE 'gradewise/demo/[0-9a-f]{40}' "$program"; then
  package=gradewise-demo
else
  package=gradewise
fi
deb=$work/out/${package}_1.2.3_amd64.deb
archive=$work/out/gradewise-1.2.3-linux-x86_64.tar.gz
[[ -f $archive ]] || fail "package.sh made no per-user archive"
if [[ ! -f $deb ]]; then
  bad "package.sh made no $(basename "$deb"), but: $(cd "$work/out" && echo *)"
  made=("$work"/out/*.deb)
  [[ -f ${made[0]} ]] || fail "package.sh made no Debian package"
  deb=${made[0]}
fi

# --- The Debian package -----------------------------------------------------
# lintian refuses to run as root without this; the package is only read.
lintian --fail-on error,warning --allow-root "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; bad "lintian found errors or warnings"; }
[[ $(dpkg-deb -f "$deb" Package) == "$package" && $(dpkg-deb -f "$deb" Version) == 1.2.3 ]] ||
  bad "the package's name or version is wrong"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libarchive13 libcurl4; do
  [[ $depends == *"$library"* ]] || bad "the package does not depend on $library: $depends"
done
dpkg-deb -x "$deb" "$work/deb"
binary=$work/deb/usr/bin/gradewise
[[ -x $binary ]] || fail "the package holds no /usr/bin/gradewise"
sections=$(readelf -S -W "$binary")
dynamic=$(readelf -d -W "$binary")
symbols=$(readelf --dyn-syms -W "$binary")
grep -qF ' .comment ' <<<"$sections" && bad "the packaged program keeps its .comment section"
grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || bad "the packaged program is not linked with immediate binding"
grep -qE ' __[a-z]+_chk@' <<<"$symbols" || bad "the packaged program calls no fortified libc function"
entry=$work/deb/usr/share/applications/com.brightfold.gradewise.desktop
grep -qx 'Exec=gradewise' "$entry" || bad "the package's desktop entry does not start /usr/bin/gradewise"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || bad "the desktop entry is not valid"
fi
icons=$work/deb/usr/share/icons/hicolor
[[ -f $icons/scalable/apps/com.brightfold.gradewise.svg ]] || bad "the package holds no SVG icon"
# A PNG's width and height are the two big-endian words at bytes 16 to 23.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 48x48 256x256; do
  png=$icons/$size/apps/com.brightfold.gradewise.png
  if [[ ! -f $png ]]; then
    bad "the package holds no $size PNG icon"
  elif [[ $(png_size "$png") != "$size" ]]; then
    bad "the $size PNG icon is $(png_size "$png")"
  fi
done
manual=$work/deb/usr/share/man/man1/gradewise.1.gz
if [[ ! -f $manual ]]; then
  bad "the package holds no manual page for gradewise"
else
  zcat "$manual" | grep -q '^\.TH GRADEWISE 1 "2026-01-01" "Gradewise 1\.2\.3"' ||
    bad "the manual page does not carry the release's date and version"
fi
metainfo=$work/deb/usr/share/metainfo/com.brightfold.gradewise.metainfo.xml
if [[ ! -f $metainfo ]]; then
  bad "the package holds no AppStream metainfo"
else
  grep -q '<release version="1.2.3" date="2026-01-01"/>' "$metainfo" || bad "the metainfo does not name this release"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
      { cat "$work/appstream.txt" >&2; bad "the metainfo is not valid"; }
  fi
fi
copyright=$work/deb/usr/share/doc/$package/copyright
grep -q '^Copyright: 2026 Brightfold$' "$copyright" 2>/dev/null || bad "the copyright file carries no notice for the release's year"
changelog_date=$(zcat "$work/deb/usr/share/doc/$package/changelog.gz" | sed -n 's/^ -- .*>  //p' || true)
[[ $changelog_date == "Thu, 01 Jan 2026 12:00:00 +0000" ]] || bad "the changelog is dated $changelog_date, not the release"
undated=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | grep -v ' 2026-01-01 12:00:00 ' || true)
[[ -z $undated ]] || bad "files of the package do not have the release time: $undated"

# The profile is the program's own and the package says which.
description=$(dpkg-deb -f "$deb" Description)
name=$(sed -n 's/^Name=//p' "$entry")
if [[ $package == gradewise-demo ]]; then
  [[ $(head -n 1 <<<"$description") == *"(demo build)" ]] || bad "the demo package's summary does not say demo: $description"
  grep -q 'This is the demo build' <<<"$description" || bad "the demo package's description does not say what the demo is"
  [[ $name == "Gradewise (demo)" ]] || bad "the demo package's menu entry is named $name"
  [[ $(dpkg-deb -f "$deb" Conflicts) == gradewise ]] || bad "the demo package does not conflict with the production one"
fi

# Production builds, made from a small program carrying what a build
# carries: its runtime id and its update public key.
production() { # production <name> <update public key text>
  cp "$(type -P true)" "$work/$1"
  printf '\0gradewise/prod/%s\0%s\0' 3f786850e387550fdab836ed7e6dc881de23001b "$2" >>"$work/$1"
}
production placeholder REPLACE_WITH_THE_RELEASE_PUBLIC_KEY
if bash "$root/scripts/package.sh" --program "$work/placeholder" --version 1.2.3 --out "$work/refused" \
  >/dev/null 2>"$work/refused.txt"; then
  bad "package.sh packaged a production build that carries the placeholder update key"
else
  grep -q 'without an update public key' "$work/refused.txt" || bad "the refusal does not name the key: $(cat "$work/refused.txt")"
fi
[[ -z $(ls -A "$work/refused" 2>/dev/null) ]] || bad "the refused build left packages behind"
# Packaged without SOURCE_DATE_EPOCH, it is dated from the checkout's last
# commit.
production keyed "$(base64 -w0 "$work/update.pub")"
if env -u SOURCE_DATE_EPOCH bash "$root/scripts/package.sh" --program "$work/keyed" --version 1.2.3 \
  --out "$work/production" >/dev/null 2>&1; then
  production_deb=$work/production/gradewise_1.2.3_amd64.deb
  if [[ ! -f $production_deb ]]; then
    bad "a production build was not packaged as gradewise: $(ls "$work/production")"
  else
    [[ $(dpkg-deb -f "$production_deb" Description) != *demo* ]] || bad "the production package calls itself the demo"
    [[ $(dpkg-deb -f "$production_deb" Conflicts) == gradewise-demo ]] ||
      bad "the production package does not conflict with the demo one"
    if committed=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
      dpkg-deb -x "$production_deb" "$work/production-deb"
      changelog_date=$(zcat "$work/production-deb/usr/share/doc/gradewise/changelog.gz" | sed -n 's/^ -- .*>  //p' || true)
      [[ $changelog_date == "$(LC_ALL=C date -u -R -d "@$committed")" ]] ||
        bad "without SOURCE_DATE_EPOCH the changelog is dated $changelog_date, not the last commit"
      undated=$(dpkg-deb --fsys-tarfile "$production_deb" | tar -tv --full-time |
        grep -vF " $(date -u -d "@$committed" '+%F %T') " || true)
      [[ -z $undated ]] || bad "without SOURCE_DATE_EPOCH files of the package do not have the last commit's time: $undated"
    fi
  fi
else
  bad "package.sh refused a production build that carries an update key"
fi

# Installed system-wide with apt, the program starts, and leaves its updates
# to the package manager. The machine is left as it was found: the package is
# removed again however the check ends.
if [[ $(id -u) == 0 && -n ${DISPLAY:-} ]] && command -v apt-get >/dev/null &&
  ! dpkg -s gradewise >/dev/null 2>&1 && ! dpkg -s gradewise-demo >/dev/null 2>&1; then
  trap 'apt-get remove -y "$package" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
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
  apt-get remove -y "$package" >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; fail "apt could not remove the package"; }
  [[ ! -e /usr/bin/gradewise ]] || fail "removing the package left /usr/bin/gradewise"
fi

# --- The per-user archive ---------------------------------------------------
minisign -V -p "$work/update.pub" -m "$archive" >"$work/verified.txt" 2>&1 ||
  { cat "$work/verified.txt" >&2; bad "the archive's signature does not verify"; }
grep -qx 'Trusted comment: gradewise installer 1.2.3' "$work/verified.txt" ||
  bad "the archive is not signed as the installer of 1.2.3: $(cat "$work/verified.txt")"
undated=$(tar -tvzf "$archive" --full-time | grep -v ' 2026-01-01 12:00:00 ' || true)
[[ -z $undated ]] || bad "files of the archive do not have the release time: $undated"

# Over an installed older version.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
lib=$HOME/.local/lib/gradewise
mkdir -p "$lib/1.2.2/bin" "$work/unpacked"
ln -s 1.2.2 "$lib/current"
tar -xzf "$archive" -C "$work/unpacked"
sh "$work/unpacked/install.sh" >/dev/null || fail "install.sh failed"
[[ $(readlink "$lib/current") == 1.2.3 ]] || bad "current does not name the new version"
[[ -d $lib/1.2.2 ]] || bad "install.sh removed the older version"
cmp -s "$lib/current/bin/gradewise" "$work/unpacked/bin/gradewise" || bad "the installed program differs"
[[ -x $lib/current/bin/gradewise ]] || bad "the installed program is not executable"
user_entry=$XDG_DATA_HOME/applications/com.brightfold.gradewise.desktop
grep -qx "Exec=\"$lib/current/bin/gradewise\"" "$user_entry" || bad "the user's desktop entry does not start current"
[[ -f $XDG_DATA_HOME/icons/hicolor/48x48/apps/com.brightfold.gradewise.png ]] || bad "install.sh installed no PNG icon"
[[ -z $(find "$lib" -maxdepth 1 -name '.*') ]] || bad "install.sh left its scratch files: $(ls -A "$lib")"

# The same archive with a program that notes how it was started, so that a
# desktop entry can be launched and a version's files compared quickly.
small=$work/small
cp -R "$work/unpacked" "$small"
cat >"$small/bin/gradewise" <<'EOF'
#!/bin/sh
printf '%s' "$0" >"$GW_STARTED"
EOF
mkdir "$work/older"
cp -R "$small/bin" "$small/share" "$work/older/"
sed 's/^version=1\.2\.3$/version=1.2.2/' "$small/install.sh" >"$work/older/install.sh"
grep -qx 'version=1.2.2' "$work/older/install.sh" || fail "install.sh does not name its version as expected"

# A home folder whose name holds what a desktop entry or sed would misread.
# (No %: GLib looks for the program before it undoes the %% that the format
# asks for, so no entry with a % in its program's path loads there.)
export HOME="$work/Ms O'Neil & \"Class\" | 5\$B \\ home" XDG_DATA_HOME=
user_entry=$HOME/.local/share/applications/com.brightfold.gradewise.desktop
lib=$HOME/.local/lib/gradewise
if sh "$small/install.sh" >"$work/install.txt" 2>&1; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$user_entry" || bad "the desktop entry for an unusual home folder is not valid"
  fi
  export GW_STARTED=$work/started
  rm -f "$GW_STARTED"
  # GLib reads the entry as menus and launchers do and runs its Exec line.
  if gio launch "$user_entry" 2>"$work/launch.txt"; then
    for _ in $(seq 1 100); do
      [[ -s $GW_STARTED ]] && break
      sleep 0.1
    done
    [[ $(cat "$GW_STARTED" 2>/dev/null) == "$lib/current/bin/gradewise" ]] ||
      bad "the desktop entry for an unusual home folder started $(cat "$GW_STARTED" 2>/dev/null || echo nothing)"
  else
    bad "the desktop entry for an unusual home folder cannot be launched: $(cat "$work/launch.txt")"
  fi
else
  bad "install.sh failed for an unusual home folder: $(cat "$work/install.txt")"
fi

# Killed before or after each of its steps, install.sh leaves `current`
# naming a whole version, and run again it completes. Each step is a call of
# mv, rm, cp or ln, counted by stand-ins on PATH that kill the script.
export HOME=$work/killed XDG_DATA_HOME=$work/killed/.local/share
lib=$HOME/.local/lib/gradewise
stand_ins=$work/stand-ins
mkdir "$stand_ins"
for command in mv rm cp ln; do
  cat >"$stand_ins/$command" <<EOF
#!/bin/sh
step=\$((\$(cat "\$GW_STEPS") + 1))
echo "\$step" >"\$GW_STEPS"
if [ "\$step" -eq "\$GW_KILL_AT" ] && [ "\$GW_KILL_WHEN" = before ]; then kill -KILL "\$PPID"; exit 1; fi
$(command -v "$command") "\$@" || exit
if [ "\$step" -eq "\$GW_KILL_AT" ]; then kill -KILL "\$PPID"; fi
EOF
  chmod 755 "$stand_ins/$command"
done
whole() { # whole <what>: current names a folder with every file of the archive
  local target
  target=$(readlink "$lib/current") || { bad "$1: current is not a link"; return; }
  diff -r "$small/bin" "$lib/$target/bin" >/dev/null 2>&1 && diff -r "$small/share" "$lib/$target/share" >/dev/null 2>&1 ||
    bad "$1: current names $target, which is not a whole version"
}
for scenario in "again:small/install.sh" "older:older/install.sh"; do
  for when in before after; do
    at=1
    while :; do
      rm -rf "$HOME"
      sh "$work/${scenario#*:}" >/dev/null || fail "install.sh could not set up the ${scenario%%:*} case"
      echo 0 >"$work/steps"
      state=0
      # In a subshell of its own, whose notice of the kill is not wanted.
      (GW_STEPS=$work/steps GW_KILL_AT=$at GW_KILL_WHEN=$when PATH="$stand_ins:$PATH" \
        sh "$small/install.sh" >/dev/null 2>&1 || exit) 2>/dev/null || state=$?
      if [[ $state == 0 ]]; then
        (($(cat "$work/steps") < at)) || bad "${scenario%%:*}: install.sh was not stopped $when step $at"
        break
      fi
      case_name="installing 1.2.3 ${scenario%%:*} killed $when step $at"
      whole "$case_name"
      sh "$small/install.sh" >/dev/null 2>&1 || bad "$case_name: install.sh then failed"
      [[ $(readlink "$lib/current") == 1.2.3 ]] || bad "$case_name: run again, current names $(readlink "$lib/current")"
      whole "$case_name and run again"
      [[ -z $(find "$lib" -maxdepth 1 -name '.*') ]] || bad "$case_name: run again, install.sh left $(ls -A "$lib")"
      at=$((at + 1))
    done
    ((at > 5)) || bad "${scenario%%:*}: install.sh took only $((at - 1)) steps, so the stand-ins missed some"
  done
done

((failures == 0)) || fail "$failures checks failed"
echo "ok: Debian package and per-user archive"
