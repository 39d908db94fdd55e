#!/usr/bin/env bash
# Makes the README's screenshot (docs/screenshot.png): the real window on a virtual display with
# the demo service, showing the home page and a video playing.
#   scripts/readme-screenshot.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/tools/QeloZy" ] || { echo "readme-screenshot: build QeloZy first" >&2; exit 1; }
"$root/scripts/make-content.sh" "$build/gui-content" >/dev/null
mkdir -p "$root/docs"
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
QELOZY_BUILD_DIR=$build QELOZY_CONTENT_DIR=$build/gui-content \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$root/scripts/readme_screenshot.py" "$root/docs/screenshot.png" \
  2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)
echo "readme-screenshot: docs/screenshot.png"
