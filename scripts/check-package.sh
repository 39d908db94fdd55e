#!/usr/bin/env bash
# Checks a built Debian package: lintian finds no error, the desktop entry and the AppStream
# metainfo inside it validate, and it holds what an installation needs.
#   check-package.sh PACKAGE.deb
set -euo pipefail
deb=$1
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

for file in usr/bin/QeloZy usr/bin/qelozy-play usr/bin/qelozy-service \
  usr/share/applications/qelozy.desktop usr/share/icons/hicolor/scalable/apps/qelozy.svg \
  usr/share/metainfo/org.qelozy.qelozy.metainfo.xml usr/share/man/man1/QeloZy.1.gz \
  usr/share/man/man1/qelozy-play.1.gz usr/share/man/man1/qelozy-service.1.gz \
  usr/share/doc/qelozy/copyright usr/share/doc/qelozy/changelog.gz \
  usr/share/qelozy/make-content.sh; do
  [ -e "$unpacked/$file" ] || { echo "check-package: $deb lacks /$file" >&2; exit 1; }
done
# The dependencies are found by dpkg-shlibdeps (libraries with their versions); ffmpeg is only
# recommended.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q "libgtk-3-0" <<<"$depends" || { echo "check-package: Depends lacks GTK: $depends" >&2; exit 1; }
grep -q "ffmpeg" <<<"$depends" && { echo "check-package: ffmpeg is a dependency" >&2; exit 1; }
[ "$recommends" = "ffmpeg" ] || { echo "check-package: Recommends is '$recommends'" >&2; exit 1; }

desktop-file-validate "$unpacked/usr/share/applications/qelozy.desktop"
appstreamcli validate --no-net \
  "$unpacked/usr/share/metainfo/org.qelozy.qelozy.metainfo.xml"
# Errors fail; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-package: $deb passed"
