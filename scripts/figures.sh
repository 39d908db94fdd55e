#!/usr/bin/env bash
# Figures of the application (median of RUNS runs, default 3), as one JSON line: start to home page
# shown (data folder already accepted; the 2 s splash included), link activation to the first drawn
# frame, and the PSS of the whole application (both processes and WebKit's helpers) while a page is
# shown and while a video plays. Runs against the demo service on a virtual display of its own.
#   scripts/figures.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
[ -x "$build/tools/QeloZy" ] || { echo "figures: build QeloZy first (scripts/build.sh build)" >&2; exit 1; }
"$root/scripts/make-content.sh" "$build/gui-content" >/dev/null
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
QELOZY_BUILD_DIR=$build QELOZY_CONTENT_DIR=$build/gui-content \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$root/scripts/figures.py" "$runs" 2> >(grep -v '^dbus-daemon\|fd limit\|SpiRegistry' >&2)
