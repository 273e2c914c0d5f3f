#!/usr/bin/env bash
# Packages a built desktop program two ways:
#   <out>/gradewise_<version>_amd64.deb
#       a Debian package for a system-wide install (/usr/bin/gradewise, the
#       desktop entry and the icon), which the package manager updates;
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
[[ -x $program ]] || { echo "package.sh: no built program at $program" >&2; exit 1; }
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]] ||
  { echo "package.sh: $version is not a version" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

id=com.brightfold.gradewise
summary="AI exam marking desktop app"

# desktop_entry <Exec line>
desktop_entry() {
  cat <<EOF
[Desktop Entry]
Type=Application
Name=Gradewise
GenericName=Exam marking
Comment=Gradewise — $summary
Exec=$1
Icon=$id
Terminal=false
Categories=Education;
StartupNotify=true
StartupWMClass=$id
EOF
}

# --- The per-user archive ---------------------------------------------------
tree=$work/user
install -Dm755 "$program" "$tree/bin/gradewise"
strip --strip-unneeded "$tree/bin/gradewise" 2>/dev/null || true
install -Dm644 "$root/web/public/logo.svg" "$tree/share/icons/hicolor/scalable/apps/$id.svg"
cat >"$tree/install.sh" <<'EOF'
#!/bin/sh
# Installs this version of Gradewise for the current user, beside any
# version already there, and makes it the one that starts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
version=@VERSION@
id=com.brightfold.gradewise
lib=${HOME}/.local/lib/gradewise
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
icons=${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/scalable/apps
mkdir -p "$lib" "$apps" "$icons"
rm -rf "$lib/.incoming-$version"
mkdir "$lib/.incoming-$version"
cp -R "$here/bin" "$here/share" "$lib/.incoming-$version/"
rm -rf "$lib/$version"
mv "$lib/.incoming-$version" "$lib/$version"
# One rename switches the link, so `current` always names a whole version.
ln -sfn "$version" "$lib/.current.new"
mv -T "$lib/.current.new" "$lib/current"
cp "$here/share/icons/hicolor/scalable/apps/$id.svg" "$icons/$id.svg"
sed "s|@EXEC@|$lib/current/bin/gradewise|" "$here/share/applications/$id.desktop" >"$apps/$id.desktop.tmp"
mv "$apps/$id.desktop.tmp" "$apps/$id.desktop"
echo "Gradewise $version is installed in $lib; start it from the applications menu or with $lib/current/bin/gradewise"
EOF
sed -i "s/@VERSION@/$version/" "$tree/install.sh"
chmod 755 "$tree/install.sh"
mkdir -p "$tree/share/applications"
desktop_entry "@EXEC@" >"$tree/share/applications/$id.desktop"
archive=$out/gradewise-$version-linux-x86_64.tar.gz
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -C "$tree" -czf "$archive.tmp" bin share install.sh
mv "$archive.tmp" "$archive"
if [[ -n $secret_key ]]; then
  minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" -t "gradewise $version" >/dev/null
fi
echo "$archive"

[[ -n $deb ]] || exit 0

# --- The Debian package -----------------------------------------------------
pkg=$work/deb
install -Dm755 "$tree/bin/gradewise" "$pkg/usr/bin/gradewise"
install -Dm644 "$root/web/public/logo.svg" "$pkg/usr/share/icons/hicolor/scalable/apps/$id.svg"
mkdir -p "$pkg/usr/share/applications" "$pkg/usr/share/doc/gradewise" "$pkg/DEBIAN"
desktop_entry "gradewise" >"$pkg/usr/share/applications/$id.desktop"
cat >"$pkg/usr/share/doc/gradewise/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: gradewise
Upstream-Contact: Brightfold <support@brightfold.example>

Files: *
Copyright: Brightfold
License: proprietary
 All rights reserved.
EOF
{
  echo "gradewise ($version) stable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- Brightfold <support@brightfold.example>  $(LC_ALL=C date -u -R -d @"${SOURCE_DATE_EPOCH:-0}")"
} | gzip -9n >"$pkg/usr/share/doc/gradewise/changelog.gz"

# The libraries the program links decide its dependencies.
mkdir -p "$work/shlibs/debian"
printf 'Source: gradewise\n\nPackage: gradewise\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/gradewise" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: gradewise
Version: $version
Architecture: amd64
Maintainer: Brightfold <support@brightfold.example>
Installed-Size: $size
Depends: $depends
Recommends: sane-utils, cups-client, gstreamer1.0-plugins-good
Section: education
Priority: optional
Homepage: https://gradewise.brightfold.example
Description: $summary
 Gradewise marks pupils' exam papers with an AI marker: the teacher scans
 a class's papers, reviews the marks and prints them onto the papers.
EOF
(cd "$pkg" && find usr -type f -exec md5sum {} + | sort -k2) >"$pkg/DEBIAN/md5sums"
chmod 644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -type d -exec chmod 755 {} +
deb_file=$out/gradewise_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb_file" >/dev/null
echo "$deb_file"
