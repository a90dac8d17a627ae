#!/usr/bin/env bash
# Makes the Debian package from a finished build: scripts/make-deb.sh [BUILD_DIR [OUTPUT_DIR]]
# (build/ and build/ by default). Prints the path of nelvodesk_<version>_amd64.deb.
# The program folder goes to /opt/nelvodesk with the shipped settings and database as every user's
# starting point; nelvodesk and nelvosend go on PATH; the menu entry, icons and AppStream data go where
# desktops look for them. Depends are read from the binaries by dpkg-shlibdeps.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)

version=$(sed -n 's/^project(Nelvodesk VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "make-deb: no version in CMakeLists.txt" >&2; exit 1; }
app_id=cn.nelvodesk.Nelvodesk
dist=$build/dist
for f in Nelvodesk Nelvopatch nelvosend libnelvogate.so; do
  [ -f "$dist/bin/$f" ] || { echo "make-deb: $dist/bin/$f is missing: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
opt=$root/opt/nelvodesk
mkdir -p "$opt/bin" "$opt/ini" "$opt/database" "$root/usr/bin" "$root/usr/share/applications" \
  "$root/usr/share/metainfo" "$root/usr/share/doc/nelvodesk" "$root/usr/share/lintian/overrides" \
  "$root/DEBIAN"

# The programs, stripped, and what they read beside them. What runs of the build left in dist/bin (logs)
# and the user's own changes in dist/ini and dist/database stay out: every user starts from the shipped ones.
install -m 0755 -s "$dist/bin/Nelvodesk" "$dist/bin/Nelvopatch" "$dist/bin/nelvosend" "$opt/bin/"
install -m 0644 -s "$dist/bin/libnelvogate.so" "$opt/bin/"
install -m 0644 "$dist/bin/version.dat" "$dist/bin/sms.ico" "$dist/bin/screenpop.jpg" "$dist/bin/about.jpg" \
  "$dist"/bin/skin*.skn "$source_dir/packaging/per-user-data" "$opt/bin/"
install -m 0644 "$source_dir/resources/config.ini" "$opt/ini/config.ini"
install -m 0644 "$build/shipped/data.mdb" "$opt/database/data.mdb"
# Between top-level folders links are absolute.
ln -s /opt/nelvodesk/bin/Nelvodesk "$root/usr/bin/nelvodesk"
ln -s /opt/nelvodesk/bin/nelvosend "$root/usr/bin/nelvosend"

install -m 0644 "$source_dir/packaging/$app_id.desktop" "$root/usr/share/applications/"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -r "$source_dir/CMakeLists.txt" +%F)/" \
  "$source_dir/packaging/$app_id.metainfo.xml" >"$root/usr/share/metainfo/$app_id.metainfo.xml"
chmod 0644 "$root/usr/share/metainfo/$app_id.metainfo.xml"
QT_QPA_PLATFORM=offscreen "$build/resources/make_icons" "$dist/bin/sms.ico" "$root/usr/share/icons/hicolor" nelvodesk
install -m 0644 "$source_dir/packaging/copyright" "$root/usr/share/doc/nelvodesk/copyright"
install -m 0644 "$source_dir/packaging/lintian-overrides" "$root/usr/share/lintian/overrides/nelvodesk"
maintainer="Nelvo <support@nelvodesk.cn>"
cat >"$work/changelog" <<CHANGES
nelvodesk ($version) stable; urgency=medium

  * Release $version.

 -- $maintainer  $(date -u -R -r "$source_dir/CMakeLists.txt")
CHANGES
gzip -9n <"$work/changelog" >"$root/usr/share/doc/nelvodesk/changelog.gz"
mkdir -p "$root/usr/share/man/man1"
for page in nelvodesk nelvosend; do
  gzip -9n <"$source_dir/packaging/$page.1" >"$root/usr/share/man/man1/$page.1.gz"
done
find "$root" -type d -exec chmod 0755 {} +
find "$root/usr/share" -type f -exec chmod 0644 {} +

# dpkg-shlibdeps reads the package's name from a debian/control of its own.
mkdir -p "$work/src/debian"
printf 'Source: nelvodesk\n\nPackage: nelvodesk\nArchitecture: amd64\n' >"$work/src/debian/control"
shlibs=$(cd "$work/src" && dpkg-shlibdeps -O -e"$opt/bin/Nelvodesk" -e"$opt/bin/Nelvopatch" \
  -e"$opt/bin/nelvosend" -e"$opt/bin/libnelvogate.so" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { cat "$work/shlibdeps.log" >&2; echo "make-deb: dpkg-shlibdeps found nothing" >&2; exit 1; }
# Loaded at run time, so no binary names them: the database driver.
depends="$shlibs, libqt6sql6-sqlite"

(cd "$root" && find opt usr -type f -print0 | sort -z |
  xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: nelvodesk
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Recommends: qt6-translations-l10n, fonts-wqy-zenhei | fonts-noto-cjk, xdg-utils
Suggests: libqt6sql6-psql, postgresql-client
Section: comm
Priority: optional
Homepage: https://www.nelvodesk.cn/
Description: desktop client of the Nelvo SMS service
 Sends one text to one number or to lists of hundreds of thousands of
 numbers, sends a different text to each row of a spreadsheet, fetches the
 replies and keeps an address book, a phrase library and a record of every
 message. Replies that arrive while the window is hidden are announced in
 the tray and by a desktop notification.
 .
 Includes nelvosend, which sends from scripts with the same settings and
 records, and libnelvogate, the gateway library.
CONTROL
chmod 0644 "$root/DEBIAN/control"

deb=$out/nelvodesk_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
