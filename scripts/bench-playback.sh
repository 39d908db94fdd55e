#!/usr/bin/env bash
# Real-time playback cost: qelozy-play, mpv (and on the classic row ffplay), one after the other on
# the same file and the same Xvfb (24-bit, 1920x1200), every frame drawn, without sound output.
# Rows:
#   classic     320x240 Sorenson H.263 + MP3, drawn into a 240x180 window
#   h264-720p   1280x720 30 fps H.264 High (B-frames, key frame every 60, ~2.5 Mbit/s) + AAC 48 kHz
#   h264-1080p  1920x1080 30 fps H.264 High (B-frames, key frame every 60, ~6 Mbit/s) + AAC 48 kHz
# The H.264 rows play in a window of the picture's size and also count dropped frames (mpv: the
# decoder's and the output's drops; qelozy-play: frames_dropped of --stats where it reports it), and
# time the whole-file decode of `ffmpeg -threads 2 -f null` as the decode-work reference.
# For each player: CPU seconds of the player process, CPU seconds the X server spent meanwhile (its
# utime + stime from /proc/PID/stat before and after the run) and peak resident memory.
# A player that refuses a file (exits with an error at once) gets a "skipped" line saying why, and
# no figures; the other players of the row are still measured.
# Prints one line per player and row and, last, one JSON object: the classic row's figures at the
# top level (cpu_ratio_vs_mpv compares player + X server), the H.264 rows under their names.
# Media are made once into BUILD_DIR/bench-media.
# Usage: bench-playback.sh [BUILD_DIR] [SECONDS] [ROWS]   (ROWS: comma-separated, default all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
rows=${3:-classic,h264-720p,h264-1080p}
work=$(mktemp -d)
media_dir="$build/bench-media"
mkdir -p "$media_dir"
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

# make_media TARGET ffmpeg-args...: encodes TARGET once (under a temporary name first).
make_media() {
  local target=$1; shift
  [ -s "$target" ] && return 0
  ffmpeg -nostdin -loglevel error -y "$@" -f flv "$target.part"
  mv -f "$target.part" "$target"
}
# h264_args SIZE RATE_KBIT: H.264 High with B-frames, a key frame every 60 pictures, and AAC.
h264_args() {
  local size=$1 rate=$2
  echo "-f lavfi -i testsrc2=size=$size:rate=30:duration=$seconds" \
    "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=$seconds" \
    "-pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v high -bf 3 -g 60 -keyint_min 60" \
    "-sc_threshold 0 -b:v ${rate}k -maxrate $((rate * 6 / 5))k -bufsize $((rate * 2))k" \
    "-c:a aac -ar 48000 -ac 2 -b:a 128k"
}

printf 'SKIP_NO_OF_FRAMES;1;\r\n' > "$work/config.db"
# mpv reports its dropped frames when it ends.
cat > "$work/drops.lua" <<'LUA'
mp.register_event("shutdown", function()
  io.stderr:write(string.format("bench-drops %d %d\n",
    mp.get_property_number("frame-drop-count", 0), mp.get_property_number("vo-drop-frame-count", 0)))
end)
LUA

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
sleep 1  # the server's own start-up work is nobody's drawing
export DISPLAY=$display SDL_AUDIODRIVER=dummy

clk_tck=$(getconf CLK_TCK)
# CPU seconds (user + system) of a process so far.
cpu_of() { awk -v hz="$clk_tck" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$1/stat"; }

# measure ROW NAME COMMAND...: prints "ROW NAME player_cpu_s x_cpu_s peak_rss_kib wall_s drops",
# or "ROW NAME skipped REASON" when the command failed. drops is -1 when the player has no count.
measure() {
  local row=$1 name=$2; shift 2
  local x_before x_after log="$work/$row-$name.log" status=0
  x_before=$(cpu_of "$xvfb_pid")
  /usr/bin/time -f "%U %S %M %e" -o "$work/$row-$name.time" "$@" >"$log" 2>&1 || status=$?
  x_after=$(cpu_of "$xvfb_pid")
  if [ "$status" -ne 0 ]; then
    local reason
    reason=$(grep -v -e '^Command exited' -e '^{' "$log" | tail -n 1 | tr -d '\r')
    # qelozy-play names the refusal only by its player error code in --stats.
    if [ -z "$reason" ] && tail -n 1 "$log" | grep -q '"error"'; then
      reason="player error code $(tail -n 1 "$log" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["error"])')"
    fi
    echo "$row $name skipped the player refuses this file (exit $status): ${reason:-no message}"
    return 0
  fi
  local drops=-1
  if grep -q '^bench-drops ' "$log"; then
    drops=$(awk '/^bench-drops / { print $2 + $3 }' "$log" | tail -n 1)
  elif grep -q '"frames_dropped"' "$log"; then
    drops=$(tail -n 1 "$log" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["frames_dropped"])')
  fi
  read -r user sys rss wall < <(tail -n 1 "$work/$row-$name.time")
  awk -v r="$row" -v n="$name" -v u="$user" -v s="$sys" -v a="$x_after" -v b="$x_before" -v m="$rss" \
    -v w="$wall" -v d="$drops" 'BEGIN { printf "%s %s %.2f %.2f %d %s %d\n", r, n, u + s, a - b, m, w, d }'
}

# decode_work ROW FILE: "ROW ffmpeg-decode cpu_s" of a whole-file decode with two threads.
decode_work() {
  /usr/bin/time -f "%U %S" -o "$work/$1-decode.time" \
    ffmpeg -nostdin -loglevel error -threads 2 -i "$2" -f null - >/dev/null 2>&1
  awk -v r="$1" '{ printf "%s ffmpeg-decode %.2f\n", r, $1 + $2 }' "$work/$1-decode.time"
}

# The commands end in --size=/--geometry= values and the file, added per row.
qelozy_cmd=("$build/tools/qelozy-play" --audio=dummy --video=window --config="$work/config.db" --stats)
mpv_cmd=(mpv --no-config --vo=x11 --ao=null --really-quiet --script="$work/drops.lua")

lines=()
for row in ${rows//,/ }; do
  case $row in
    classic)
      media="$media_dir/classic-$seconds.flv"
      make_media "$media" -f lavfi -i "testsrc=size=320x240:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=$seconds" \
        -c:v flv1 -q:v 5 -c:a libmp3lame -ar 44100 -ac 1
      lines+=("$(measure classic qelozy "${qelozy_cmd[@]}" --size=240x180 "$media")")
      lines+=("$(measure classic mpv "${mpv_cmd[@]}" --geometry=240x180 --autofit=240x180 "$media")")
      lines+=("$(measure classic ffplay ffplay -autoexit -loglevel error -x 240 -y 180 "$media")") ;;
    h264-720p|h264-1080p)
      if [ "$row" = h264-720p ]; then size=1280x720 rate=2500; else size=1920x1080 rate=6000; fi
      media="$media_dir/$row-$seconds.flv"
      # shellcheck disable=SC2046
      make_media "$media" $(h264_args "$size" "$rate")
      lines+=("$(measure "$row" qelozy "${qelozy_cmd[@]}" --size="$size" "$media")")
      lines+=("$(measure "$row" mpv "${mpv_cmd[@]}" --geometry="$size" --autofit="$size" "$media")")
      lines+=("$(decode_work "$row" "$media")") ;;
    *) echo "bench-playback: unknown row $row" >&2; exit 64 ;;
  esac
done
printf '%s\n' "${lines[@]}"
python3 - "$seconds" "${lines[@]}" <<'PY'
import json, sys
out = {"media_s": float(sys.argv[1])}
rows = {}
for line in sys.argv[2:]:
    fields = line.split()
    row, name = fields[0], fields[1]
    entry = rows.setdefault(row, {})
    if name == "ffmpeg-decode":
        entry["ffmpeg_decode_cpu_s"] = float(fields[2])
    elif fields[2] == "skipped":
        entry[name] = {"skipped": " ".join(fields[3:])}
    else:
        player, x, rss, wall, drops = fields[2:7]
        entry[name] = {"player_cpu_s": float(player), "x_cpu_s": float(x),
                       "total_cpu_s": round(float(player) + float(x), 2),
                       "peak_rss_kib": int(rss), "wall_s": float(wall)}
        if int(drops) >= 0:
            entry[name]["frames_dropped"] = int(drops)
for row, entry in rows.items():
    q = entry.get("qelozy", {})
    for other in ("mpv", "ffplay"):
        o = entry.get(other, {})
        if "total_cpu_s" in q and "total_cpu_s" in o:
            entry["cpu_ratio_vs_" + other] = round(q["total_cpu_s"] / max(o["total_cpu_s"], 1e-9), 3)
        elif other in entry:
            entry["cpu_ratio_vs_" + other] = None
    if row == "classic":
        out.update(entry)
    else:
        out[row.replace("-", "_")] = entry
print(json.dumps(out))
PY
