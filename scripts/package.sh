#!/usr/bin/env bash
# Packages a built desktop program two ways:
#   <out>/gradewise_<version>_amd64.deb (gradewise-demo_... for a demo build)
#       a Debian package for a system-wide install (/usr/bin/gradewise, its
#       manual page, the desktop entry, icons and AppStream metainfo), which
#       the package manager updates;
#   <out>/gradewise-<version>-linux-x86_64.tar.gz (+ .minisig when signed)
#       a per-user archive: unpacked anywhere, its install.sh puts the program
#       in ~/.local/lib/gradewise/<version>/, points the `current` link at it
#       and adds a desktop entry to ~/.local/share/applications. Such an
#       installation updates itself from the release server's feed.
#
#   package.sh [--program FILE] [--version V] [--out DIR] [--secret-key FILE] [--no-deb]
#     --program     the built program (default: build/bin/gradewise)
#     --version     its version (default: the host configuration's)
#     --secret-key  the update signing key; the archive is signed when given
#     --no-deb      only the per-user archive
#
# The build profile is the program's own, read from the runtime id it carries
# (gradewise/<environment>/<hash>), so a package can never claim other
# servers than the ones its program talks to. A demo build says so in the
# package's name, description and menu entry; any other build must carry a
# real update public key, or it could never verify an update.
#
# The release date is SOURCE_DATE_EPOCH when set, else the time of the
# checkout's last commit. It dates the changelog, the metainfo and the manual
# page, and every file in both packages has it as its time, so the same
# program and date give the same packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/bin/gradewise
version=$(sed -n 's/.*\.version = "\([^"]*\)".*/\1/p' "$root/host/config.cpp")
out=$root/build/package
secret_key=
deb=yes
while [[ $# -gt 0 ]]; do
  case $1 in
    --program) program=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --secret-key) secret_key=$2; shift 2 ;;
    --no-deb) deb=; shift ;;
    *) echo "package.sh: unexpected argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "package.sh: $*" >&2; exit 1; }
[[ -x $program ]] || fail "no built program at $program"
for tool in strip rsvg-convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]] || fail "$version is not a version"

release_epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
[[ $release_epoch =~ ^[0-9]+$ ]] ||
  fail "no release date: set SOURCE_DATE_EPOCH to its time in seconds since 1970, or package from a git checkout"
export SOURCE_DATE_EPOCH=$release_epoch
release_date() { LC_ALL=C date -u -d "@$release_epoch" "$@"; }

runtime_id=$(grep -aoE -m 1 'gradewise/[A-Za-z0-9_-]+/[0-9a-f]{40}' "$program" | head -n 1 || true)
[[ -n $runtime_id ]] || fail "$program carries no runtime id (gradewise/<environment>/<hash>); is it a Gradewise build?"
environment=${runtime_id#gradewise/}
environment=${environment%%/*}

# The update public key is base64 of a minisign public key file: an
# "untrusted comment:" line, then "RW" and the key's 54 base64 characters.
carries_update_key() {
  local candidate decoded
  while IFS= read -r candidate; do
    decoded=$(base64 -d <<<"$candidate" 2>/dev/null || true)
    [[ $decoded =~ ^untrusted\ comment:[^$'\n']*$'\n'RW[A-Za-z0-9+/]{54}($'\n'|$) ]] && return 0
  done < <(grep -aoE 'dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]+={0,2}' "$program" | sort -u)
  return 1
}

id=com.brightfold.gradewise
if [[ $environment == demo ]]; then
  profile=demo
  package=gradewise-demo
  other_package=gradewise
  name="Gradewise (demo)"
  summary="AI exam marking desktop app (demo build)"
  demo_note=" .
 This is the demo build. It talks over plain HTTP to the Gradewise demo
 school server on this computer (127.0.0.1), with its sample school and
 simulated marker, and takes its updates from there too; it is not for a
 real class's papers."
else
  profile=production
  package=gradewise
  other_package=gradewise-demo
  name=Gradewise
  summary="AI exam marking desktop app"
  demo_note=
  carries_update_key ||
    fail "the program is a production build ($runtime_id) without an update public key, so it could never verify an update: set the profile's updatePublicKey (profiles/production.json holds a placeholder) to the base64 of the release's minisign public key file and build again"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# desktop_entry <Exec line>
desktop_entry() {
  cat <<EOF
[Desktop Entry]
Type=Application
Name=$name
GenericName=Exam marking
Comment=Gradewise — $summary
Keywords=exam;marking;grading;marks;teacher;school;scan;
Exec=$1
Icon=$id
Terminal=false
Categories=Education;
StartupNotify=true
StartupWMClass=$id
EOF
}

# icons <share folder>: the SVG and PNG renderings of it for menus that
# want a bitmap.
icons() {
  install -Dm644 "$root/web/public/logo.svg" "$1/icons/hicolor/scalable/apps/$id.svg"
  local size
  for size in 48 64 128 256; do
    mkdir -p "$1/icons/hicolor/${size}x$size/apps"
    rsvg-convert -w "$size" -h "$size" -o "$1/icons/hicolor/${size}x$size/apps/$id.png" "$root/web/public/logo.svg"
  done
}

# Every file and folder gets the release time, so packages of the same
# program and date are the same bytes.
normalise_times() { find "$1" -exec touch -h -d "@$release_epoch" {} +; }

# --- The per-user archive ---------------------------------------------------
tree=$work/user
install -Dm755 "$program" "$tree/bin/gradewise"
# The notes and .comment sections (compiler versions) are of no use to users.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree/bin/gradewise"
icons "$tree/share"
cat >"$tree/install.sh" <<'EOF'
#!/bin/sh
# Installs this version of Gradewise for the current user, beside any
# version already there, and makes it the one that starts. Killed at any
# point, `current` still names a whole version: the old one or this one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
version=@VERSION@
id=com.brightfold.gradewise
lib=${HOME}/.local/lib/gradewise
data=${XDG_DATA_HOME:-$HOME/.local/share}
program=$lib/current/bin/gradewise
case $program in
  *'
'*)
    echo "install.sh: cannot install into $lib: a desktop entry cannot start a program whose path holds a line break" >&2
    exit 1
    ;;
esac
mkdir -p "$lib" "$data/applications" "$data/icons"

# One rename switches the link.
point_current() {
  ln -sfn "$1" "$lib/.current.new"
  mv -T "$lib/.current.new" "$lib/current"
}
# A scratch folder of this run, made as mkdir would (mktemp makes it private).
scratch() {
  made=$(mktemp -d "$lib/.incoming-$version.XXXXXX")
  chmod "$(umask -S)" "$made"
}

scratch
staged=$made
cp -R "$here/bin" "$here/share" "$staged/"
if [ "$(readlink "$lib/current" || true)" = "$version" ] && [ -e "$lib/$version" ]; then
  # Installing again the version that starts: `current` names the staged
  # copy while the old folder is replaced. The folder that replaces it is
  # made of hard links to the staged files and renamed into place whole.
  point_current "${staged#"$lib/"}"
  rm -rf "$lib/$version"
  scratch
  cp -al "$staged/." "$made"
  mv -T "$made" "$lib/$version"
else
  rm -rf "$lib/$version"
  mv -T "$staged" "$lib/$version"
fi
point_current "$version"
# Left by this run, or by one that was stopped; nothing names them now.
for leftover in "$lib"/.incoming-*; do
  if [ -e "$leftover" ] || [ -L "$leftover" ]; then rm -rf "$leftover"; fi
done

cp -R "$here/share/icons/hicolor" "$data/icons/"
# The program is one double-quoted argument of Exec: inside the quotes \ " `
# and $ take a backslash and % is doubled; then the desktop file's own
# escaping doubles every backslash.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
EXEC="\"$quoted\"" awk '$0 == "Exec=@EXEC@" { print "Exec=" ENVIRON["EXEC"]; next } { print }' \
  "$here/share/applications/$id.desktop" >"$data/applications/$id.desktop.tmp"
mv "$data/applications/$id.desktop.tmp" "$data/applications/$id.desktop"
echo "Gradewise $version is installed in $lib; start it from the applications menu or with $program"
EOF
sed -i "s/@VERSION@/$version/" "$tree/install.sh"
chmod 755 "$tree/install.sh"
mkdir -p "$tree/share/applications"
desktop_entry "@EXEC@" >"$tree/share/applications/$id.desktop"
normalise_times "$tree"
archive=$out/gradewise-$version-linux-x86_64.tar.gz
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$release_epoch" -C "$tree" -cf - bin share install.sh |
  gzip -n >"$archive.tmp"
mv "$archive.tmp" "$archive"
if [[ -n $secret_key ]]; then
  minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" -t "gradewise installer $version" >/dev/null
fi
echo "$archive"

[[ -n $deb ]] || exit 0

# --- The Debian package -----------------------------------------------------
pkg=$work/deb
doc=$pkg/usr/share/doc/$package
install -Dm755 "$tree/bin/gradewise" "$pkg/usr/bin/gradewise"
icons "$pkg/usr/share"
mkdir -p "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" "$pkg/usr/share/man/man1" "$doc" "$pkg/DEBIAN"
desktop_entry "gradewise" >"$pkg/usr/share/applications/$id.desktop"
sed -e "s/@NAME@/$name/" -e "s/@SUMMARY@/$summary/" -e "s/@VERSION@/$version/" -e "s/@DATE@/$(release_date +%F)/" \
  "$root/packaging/$id.metainfo.xml" >"$pkg/usr/share/metainfo/$id.metainfo.xml"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(release_date +%F)/" "$root/packaging/gradewise.1" |
  gzip -9n >"$pkg/usr/share/man/man1/gradewise.1.gz"
sed "s/@YEARS@/$(release_date +%Y)/" "$root/packaging/copyright" >"$doc/copyright"
install -Dm644 "$root/packaging/lintian-overrides" "$pkg/usr/share/lintian/overrides/$package"
{
  echo "gradewise ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Brightfold <support@brightfold.example>  $(release_date -R)"
} | gzip -9n >"$doc/changelog.gz"

# The libraries the program links decide its dependencies.
mkdir -p "$work/shlibs/debian"
printf 'Source: gradewise\n\nPackage: %s\nArchitecture: amd64\n' "$package" >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/gradewise" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || fail "dpkg-shlibdeps found no dependencies"
size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: $package
Source: gradewise
Version: $version
Architecture: amd64
Maintainer: Brightfold <support@brightfold.example>
Installed-Size: $size
Depends: $depends
Recommends: sane-utils, cups-client, gstreamer1.0-plugins-good
Conflicts: $other_package
Section: education
Priority: optional
Homepage: https://gradewise.brightfold.example
Description: $summary
 Gradewise marks pupils' exam papers with an AI marker: the teacher scans
 a class's papers, reviews the marks and prints them onto the papers.
${demo_note}
EOF
sed -i '/^$/d' "$pkg/DEBIAN/control"
(cd "$pkg" && find usr -type f -exec md5sum {} + | LC_ALL=C sort -k2) >"$pkg/DEBIAN/md5sums"
chmod 644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -type d -exec chmod 755 {} +
normalise_times "$pkg"
deb_file=$out/${package}_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb_file" >/dev/null
echo "$package ($profile profile): $deb_file" >&2
echo "$deb_file"
