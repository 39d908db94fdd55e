#!/usr/bin/env bash
# Time from starting playback of a loopback HTTP stream to its first picture, for qelozy-play (default
# tuning, first drawn frame written to a folder) and ffplay (first frame through its video filter),
# on the same URL in the same run. Prints one JSON object as its last line (milliseconds, median of
# RUNS runs each).
# Usage: bench-first-frame.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
work=$(mktemp -d)
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=60" \
  -c:v flv1 -q:v 5 -c:a libmp3lame -ar 44100 -ac 1 "$work/stream.flv"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server_pid=$!
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:$((90 + RANDOM % 100))
  Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
fi
sleep 1
export SDL_AUDIODRIVER=dummy

python3 - "$build/tools/qelozy-play" "http://127.0.0.1:$port/stream.flv" "$work" "$runs" <<'PY'
import json, os, signal, statistics, subprocess, sys, time

play, url, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def qelozy_once(i):
    frames = os.path.join(work, "frames%d" % i)
    os.makedirs(frames)
    start = time.monotonic()
    p = subprocess.Popen([play, "--audio=dummy", "--video=frames:" + frames, url],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = None
    while time.monotonic() - start < 30:
        if os.listdir(frames):
            elapsed = (time.monotonic() - start) * 1000
            break
        time.sleep(0.002)
    p.send_signal(signal.SIGINT)
    p.wait(timeout=10)
    return elapsed

def ffplay_once():
    start = time.monotonic()
    p = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "info", "-vf", "showinfo", url],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
    elapsed = None
    for line in p.stderr:
        if "Parsed_showinfo" in line and " n:" in line:
            elapsed = (time.monotonic() - start) * 1000
            break
        if time.monotonic() - start > 30:
            break
    p.kill()
    p.wait()
    return elapsed

q = [qelozy_once(i) for i in range(runs)]
f = [ffplay_once() for _ in range(runs)]
for name, values in (("qelozy-play", q), ("ffplay", f)):
    print(name, " ".join("%.0f" % v if v is not None else "none" for v in values))
ok = lambda values: [v for v in values if v is not None]
print(json.dumps({"qelozy_first_frame_ms": round(statistics.median(ok(q)), 1) if ok(q) else None,
                  "ffplay_first_frame_ms": round(statistics.median(ok(f)), 1) if ok(f) else None}))
PY
