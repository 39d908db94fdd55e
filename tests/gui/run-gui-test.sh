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
run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- /usr/bin/python3 "$@")
# Where the system allows it, the test also gets a loopback of its own, so the demo service's fixed
# port never meets another program's (another checkout's tests, a running demo).
if command -v unshare >/dev/null && command -v ip >/dev/null; then
  for flags in -n -rn; do
    if unshare "$flags" true 2>/dev/null; then
      exec unshare "$flags" -- sh -c 'ip link set lo up && export QELOZY_GUI_OWN_NETWORK=1 &&
        exec "$@"' sh "${run[@]}"
    fi
  done
fi
exec "${run[@]}"
