#!/usr/bin/env bash
# The main job: builds the release tree, generates the demo content, starts the demo service and
# QeloZy on the display (without a display: plays the first video of the home page headless with
# qelozy-play). The service is stopped again when this script ends.
# On a display without a session bus, the command runs under a session bus of its own
# (dbus-run-session), which ends with it and takes the helpers started on it (the accessibility bus)
# along: nothing the command or QeloZy started outlives them.
# Environment: QELOZY_SERVICE_PORT (default 8380, the port the built-in server list points at),
# QELOZY_BUILD_DIR (default build), QELOZY_CONTENT_DIR (default: service-content in the build tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ -n "${DISPLAY:-}" ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] &&
  [ -z "${QELOZY_RUN_OWN_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  # (Without a bus, GTK would start one through dbus-launch that nothing ever ends.)
  export QELOZY_RUN_OWN_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
port=${QELOZY_SERVICE_PORT:-8380}
base="http://127.0.0.1:$port"
build=${QELOZY_BUILD_DIR:-build}
content=${QELOZY_CONTENT_DIR:-$build/service-content}

scripts/build.sh "$build"
scripts/make-content.sh "$content"

log=$build/service.log
"$build"/tools/qelozy-service --port "$port" --content "$content" >"$log" 2>&1 &
service_pid=$!
stop_service() {
  kill -TERM "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}
trap stop_service EXIT

for _ in $(seq 100); do
  grep -q "listening on" "$log" && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "listening on" "$log" || { echo "run: the service did not start in time" >&2; exit 1; }
echo "run: service at $base/qelomedia3.0/GetHomePage.php (log: $log)"

if [ -n "${DISPLAY:-}" ] && [ -x "$build"/tools/QeloZy ]; then
  # The application: its player and menu processes against the demo service (the built-in
  # server list points here). Data folder: $QELOZY_HOME, else $XDG_DATA_HOME/qelozy.
  echo "run: starting QeloZy (quit with Menu, Exit or by closing its window)"
  status=0
  "$build"/tools/QeloZy || status=$?
  # Exit and Decline end the program with the quit-all status.
  [ "$status" -eq 25 ] && status=0
  exit "$status"
fi

home=$(curl -fsS "$base/qelomedia3.0/GetHomePage.php?platform=Linux&oeminfo=&appregkey=&pnnumber=&version=3")
link=$(grep -o 'qeloplay:[^|"]*' <<<"$home" | grep -v '^qeloplay:live$' | head -n 1 | cut -d: -f2)
[ -n "$link" ] || { echo "run: the home page lists no video" >&2; exit 1; }
location=$(curl -fsS "$base/qelomedia3.0/getflvpath.php?link=$link")
echo "run: no DISPLAY: the application needs one; playing '$link' from $location headless instead"

player=$build/tools/qelozy-play
if [ ! -x "$player" ]; then
  echo "run: $player is not built yet; the stream location above is ready for it" >&2
  exit 1
fi
echo "run: playing without a window and without sound (--video=memory --audio=dummy)"
"$player" --audio=dummy --video=memory --stats "$location"
