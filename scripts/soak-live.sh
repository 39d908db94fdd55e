#!/usr/bin/env bash
# Plays the demo service's live stream for MINUTES with qelozy-play and reports its memory and its
# delay behind the stream's newest tag: resident memory sampled every 5 s, the growth of its peak
# after the first minute (the bound is 2 MB), and the --stats line's live_delay_ms.
# Usage: soak-live.sh MINUTES [BUILD_DIR]   (the tools built in BUILD_DIR, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:?usage: soak-live.sh MINUTES [BUILD_DIR]}
build=${2:-$root/build}
work=$(mktemp -d)
service_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$root/scripts/make-content.sh" "$build/service-content" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/tools/qelozy-service" --port "$port" --content "$build/service-content" \
  >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

"$build/tools/qelozy-play" --audio=dummy --video=memory --size=160x120 --stats \
  "http://127.0.0.1:$port/qelomedia3.0/live/stream.flv" >"$work/play.txt" 2>&1 &
player_pid=$!

# Peak resident memory (VmHWM) and resident memory (VmRSS) in kB, every 5 s.
start=$(date +%s)
end=$((start + minutes * 60))
hwm_at_minute=
echo "seconds rss_kb peak_kb"
while [ "$(date +%s)" -lt "$end" ] && kill -0 "$player_pid" 2>/dev/null; do
  sleep 5
  status=/proc/$player_pid/status
  [ -r "$status" ] || break
  rss=$(awk '/^VmRSS/ {print $2}' "$status")
  hwm=$(awk '/^VmHWM/ {print $2}' "$status")
  elapsed=$(( $(date +%s) - start ))
  echo "$elapsed $rss $hwm"
  if [ -z "$hwm_at_minute" ] && [ "$elapsed" -ge 60 ]; then hwm_at_minute=$hwm; fi
done
final_hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$player_pid/status" 2>/dev/null || echo "")
kill -TERM "$player_pid"
wait "$player_pid" || true
player_pid=
stats=$(tail -1 "$work/play.txt")
echo "stats: $stats"
if [ -n "$hwm_at_minute" ] && [ -n "$final_hwm" ]; then
  growth=$((final_hwm - hwm_at_minute))
  echo "peak RSS after the first minute: ${hwm_at_minute} kB -> ${final_hwm} kB (growth ${growth} kB)"
  [ "$growth" -le 2048 ] || { echo "FAIL: peak RSS grew by more than 2 MB"; exit 1; }
fi
echo "$stats" | python3 -c '
import json, sys
stats = json.loads(sys.stdin.read())
delay = stats.get("live_delay_ms")
print("live_delay_ms:", delay, "reconnects:", stats.get("reconnects"),
      "frames_dropped:", stats.get("frames_dropped"), "rebuffers:", stats.get("rebuffers"))
if not delay or delay["median"] > 1000 or delay["max"] > 1500:
    sys.exit("FAIL: live_delay_ms out of bounds")
'
