#!/usr/bin/env bash
# Real-time playback cost: qelozy-play against ffplay and mpv on the same 60 s 320x240 file, every frame
# drawn into a 240x180 window under Xvfb with dummy audio, in the same run.
# Prints one line per player and, last, one JSON object with CPU seconds per media second and peak
# resident memory (KiB) of each.
# Usage: bench-playback.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT

media="$work/bench.flv"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=$seconds" \
  -c:v flv1 -q:v 5 -c:a libmp3lame -ar 44100 -ac 1 "$media"
printf 'SKIP_NO_OF_FRAMES;1;\r\n' > "$work/config.db"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy

# measure NAME COMMAND...: runs the command under GNU time; prints "NAME user_s sys_s rss_kib wall_s".
measure() {
  local name=$1; shift
  /usr/bin/time -f "%U %S %M %e" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 || true
  read -r user sys rss wall < <(tail -n 1 "$work/$name.time")
  echo "$name $user $sys $rss $wall"
}

q=$(measure qelozy "$build/tools/qelozy-play" --audio=dummy --video=window --size=240x180 \
      --config="$work/config.db" "$media")
f=$(measure ffplay ffplay -autoexit -loglevel error -x 240 -y 180 "$media")
m=$(measure mpv mpv --no-config --vo=x11 --ao=null --geometry=240x180 --autofit=240x180 \
      --really-quiet "$media")
echo "$q"; echo "$f"; echo "$m"
python3 - "$seconds" "$q" "$f" "$m" <<'PY'
import json, sys
media = float(sys.argv[1])
out = {}
for line in sys.argv[2:]:
    name, user, sys_s, rss, wall = line.split()
    out[name] = {"cpu_s_per_media_s": round((float(user) + float(sys_s)) / media, 5), "peak_rss_kib": int(rss),
                 "wall_s": float(wall)}
q, f, m = out["qelozy"], out["ffplay"], out["mpv"]
out["cpu_ratio_vs_ffplay"] = round(q["cpu_s_per_media_s"] / max(f["cpu_s_per_media_s"], 1e-9), 3)
out["cpu_ratio_vs_mpv"] = round(q["cpu_s_per_media_s"] / max(m["cpu_s_per_media_s"], 1e-9), 3)
print(json.dumps(out))
PY
