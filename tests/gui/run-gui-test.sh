#!/usr/bin/env bash
# Runs one GUI test on a virtual display of its own with a private session bus:
#   run-gui-test.sh TEST.py
# Without xvfb-run or dbus-run-session the test is skipped (77), or fails under CI=true.
set -euo pipefail
missing=""
for tool in xvfb-run dbus-run-session xdotool import; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing" >&2
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
fi
# The test's own display and bus, whatever the caller has: tests never see each other's windows.
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$@"
