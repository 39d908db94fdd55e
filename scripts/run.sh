#!/usr/bin/env bash
# The main job: builds the release tree, generates the demo content, starts the demo service and
# plays the first video of its home page. The service is stopped again when this script ends.
# Environment: QELOZY_SERVICE_PORT (default 8380, the port the built-in server list points at).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
port=${QELOZY_SERVICE_PORT:-8380}
base="http://127.0.0.1:$port"

scripts/build.sh build
scripts/make-content.sh build/service-content

log=build/service.log
build/tools/qelozy-service --port "$port" --content build/service-content >"$log" 2>&1 &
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

home=$(curl -fsS "$base/qelomedia3.0/GetHomePage.php?platform=Linux&oeminfo=&appregkey=&pnnumber=&version=3")
link=$(grep -o 'qeloplay:[^|"]*' <<<"$home" | head -n 1 | cut -d: -f2)
[ -n "$link" ] || { echo "run: the home page lists no video" >&2; exit 1; }
location=$(curl -fsS "$base/qelomedia3.0/getflvpath.php?link=$link")
echo "run: playing '$link' from $location"

player=build/tools/qelozy-play
if [ ! -x "$player" ]; then
  echo "run: $player is not built yet; the stream location above is ready for it" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ]; then
  "$player" --audio=device --video=window "$location"
else
  echo "run: no DISPLAY: playing without a window and without sound (--video=memory --audio=dummy)"
  "$player" --audio=dummy --video=memory --stats "$location"
fi
