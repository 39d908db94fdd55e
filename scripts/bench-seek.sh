#!/usr/bin/env bash
# Seek latency over loopback HTTP, side by side in one run, on one 60-s file (H.264 + AAC, a key
# frame every 2 s, the key-frame table in its metadata) served by nginx with Range:
#   start at 30 s: qelozy-play --start=30 against ffplay -ss 30, from starting the program to its
#     first picture (qelozy-play: its first drawn frame written to a folder; ffplay: the first
#     frame through its video filter); median of RUNS runs each, and their ratio. qelozy-play
#     decodes from the key frame before 30 s and shows the picture at 30 s; ffplay shows that key
#     frame itself.
#   in play: qelozy-play in a window, the Right key (10 s on) pressed after 3 s of playback, to the
#     first picture after the jump (its stats' first_picture_ms, timed from the key); median of RUNS.
# Prints one JSON object as its last line (milliseconds). Not part of the test command.
# Usage: bench-seek.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=$(mktemp -d)
cleanup() {
  [ -n "${nginx_pid:-}" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "bench-seek: nginx is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mkdir -p "$work/content"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=60" \
  -c:v libx264 -preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -ar 44100 -flvflags add_keyframe_index "$work/content/seek.flv"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  types { video/x-flv flv; }
  server { listen 127.0.0.1:$port; root $work/content; }
}
CONF
"$nginx" -p "$work" -e "$work/error.log" -c "$work/nginx.conf" &
nginx_pid=$!
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:$((90 + RANDOM % 100))
  Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  openbox >/dev/null 2>&1 &
  wm_pid=$!
fi
sleep 1
export SDL_AUDIODRIVER=dummy

python3 - "$build/tools/qelozy-play" "http://127.0.0.1:$port/seek.flv" "$work" "$runs" <<'PY'
import json, os, signal, statistics, subprocess, sys, time

play, url, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def stats_of(out):
    lines = [l for l in out.splitlines() if l.startswith("{")]
    return json.loads(lines[-1]) if lines else {}

def qelozy_start_once(i):
    frames = os.path.join(work, "frames%d" % i)
    os.makedirs(frames)
    start = time.monotonic()
    p = subprocess.Popen([play, "--audio=dummy", "--video=frames:" + frames, "--max-frames=1",
                          "--stats", "--start=30", url],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    elapsed = None
    while time.monotonic() - start < 30:
        if os.listdir(frames):
            elapsed = (time.monotonic() - start) * 1000
            break
        time.sleep(0.002)
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=10)
    return elapsed, stats_of(out).get("start_position_ms")

def ffplay_start_once():
    start = time.monotonic()
    p = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "info", "-ss", "30", "-vf",
                          "showinfo", url],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
    elapsed, pts = None, None
    for line in p.stderr:
        if "Parsed_showinfo" in line and " n:" in line:
            elapsed = (time.monotonic() - start) * 1000
            pts = line.split("pts_time:")[1].split()[0] if "pts_time:" in line else None
            break
        if time.monotonic() - start > 30:
            break
    p.kill()
    p.wait()
    return elapsed, pts

def window_of(pid):
    for _ in range(1500):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.01)
    return None

def qelozy_in_play_once():
    env = dict(os.environ)
    p = subprocess.Popen([play, "--video=window", "--size=320x240", "--audio=dummy", "--stats",
                          url], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         env=env)
    wid = window_of(p.pid)
    if wid is None:
        p.kill()
        p.wait()
        return None, None
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=False)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=False)
    time.sleep(3)
    subprocess.run(["xdotool", "key", "Right"], check=False)
    time.sleep(2)
    subprocess.run(["xdotool", "key", "q"], check=False)
    try:
        out, _ = p.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        p.kill()
        out, _ = p.communicate()
    stats = stats_of(out)
    return stats.get("first_picture_ms"), stats.get("start_position_ms")

q = [qelozy_start_once(i) for i in range(runs)]
f = [ffplay_start_once() for _ in range(runs)]
s = [qelozy_in_play_once() for _ in range(runs)]
def show(name, values, unit):
    print(name, " ".join("%s (%s)" % ("%.0f" % v if v is not None else "none", w)
                         for v, w in values), unit)
show("qelozy-play --start=30: ms to first picture (its time, ms):", q, "")
show("ffplay -ss 30: ms to first picture (its time, s):", f, "")
show("qelozy-play Right key in play: ms to first new picture (its time, ms):", s, "")
def median(values):
    ok = [v for v, _ in values if v is not None]
    return round(statistics.median(ok), 1) if ok else None
mq, mf, ms = median(q), median(f), median(s)
print(json.dumps({"qelozy_start30_first_picture_ms": mq, "ffplay_ss30_first_picture_ms": mf,
                  "ratio_qelozy_to_ffplay": round(mq / mf, 2) if mq and mf else None,
                  "qelozy_in_play_seek_ms": ms}))
PY
