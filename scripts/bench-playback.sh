#!/usr/bin/env bash
# Real-time playback cost: qelozy-play, mpv and ffplay, one after the other, on the same 320x240 file
# (every frame drawn into a 240x180 window) and the same Xvfb (24-bit screen), without sound output.
# For each player: CPU seconds of the player process, CPU seconds the X server spent meanwhile (its
# utime + stime from /proc/PID/stat before and after the run) and peak resident memory.
# Prints one line per player and, last, one JSON object; cpu_ratio_vs_mpv compares player + X server.
# Usage: bench-playback.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
work=$(mktemp -d)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

media="$work/bench.flv"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=$seconds" \
  -c:v flv1 -q:v 5 -c:a libmp3lame -ar 44100 -ac 1 "$media"
printf 'SKIP_NO_OF_FRAMES;1;\r\n' > "$work/config.db"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
sleep 1  # the server's own start-up work is nobody's drawing
export DISPLAY=$display SDL_AUDIODRIVER=dummy

clk_tck=$(getconf CLK_TCK)
# CPU seconds (user + system) of a process so far.
cpu_of() { awk -v hz="$clk_tck" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$1/stat"; }

# measure NAME COMMAND...: prints "NAME player_cpu_s x_cpu_s peak_rss_kib wall_s".
measure() {
  local name=$1; shift
  local x_before x_after
  x_before=$(cpu_of "$xvfb_pid")
  /usr/bin/time -f "%U %S %M %e" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || true
  x_after=$(cpu_of "$xvfb_pid")
  read -r user sys rss wall < <(tail -n 1 "$work/$name.time")
  awk -v n="$name" -v u="$user" -v s="$sys" -v a="$x_after" -v b="$x_before" -v r="$rss" -v w="$wall" \
    'BEGIN { printf "%s %.2f %.2f %d %s\n", n, u + s, a - b, r, w }'
}

q=$(measure qelozy "$build/tools/qelozy-play" --audio=dummy --video=window --size=240x180 \
      --config="$work/config.db" "$media")
m=$(measure mpv mpv --no-config --vo=x11 --ao=null --geometry=240x180 --autofit=240x180 \
      --really-quiet "$media")
f=$(measure ffplay ffplay -autoexit -loglevel error -x 240 -y 180 "$media")
echo "$q"; echo "$m"; echo "$f"
python3 - "$seconds" "$q" "$m" "$f" <<'PY'
import json, sys
out = {"media_s": float(sys.argv[1])}
for line in sys.argv[2:]:
    name, player, x, rss, wall = line.split()
    out[name] = {"player_cpu_s": float(player), "x_cpu_s": float(x),
                 "total_cpu_s": round(float(player) + float(x), 2), "peak_rss_kib": int(rss),
                 "wall_s": float(wall)}
q, m, f = out["qelozy"], out["mpv"], out["ffplay"]
out["cpu_ratio_vs_mpv"] = round(q["total_cpu_s"] / max(m["total_cpu_s"], 1e-9), 3)
out["cpu_ratio_vs_ffplay"] = round(q["total_cpu_s"] / max(f["total_cpu_s"], 1e-9), 3)
print(json.dumps(out))
PY
