#!/usr/bin/env bash
# End-to-end delay of live play, qelozy-play beside ffplay on the same node-media-server stream:
# the publisher (ffmpeg -re) beeps for 100 ms at every 4th second of stream time; each player's
# sound goes through SDL's disk audio driver into a FIFO whose reader stamps the start of every
# beep with the wall clock. A beep's delay is its stamp less the wall time the publisher reached
# its stream time; the median over the beeps is the figure (lower is better).
# Usage: latency-live.sh [SECONDS_PER_PLAYER] [BUILD_DIR]
# Needs node-media-server in tests/live (npm ci there), ffmpeg and ffplay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-24}
build=${2:-$root/build}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
rtmp_port=$(free_port)
http_port=$(free_port)
mkdir -p "$work/nms"
node "$root/tests/live/nms.js" "$rtmp_port" "$http_port" "$work/nms" >"$work/nms.log" 2>&1 &
pids+=($!)
sleep 2

# The publisher's stream time 0 is taken as the wall time it started reading its sources.
date +%s.%N >"$work/t0"
ffmpeg -nostdin -loglevel error -re \
  -f lavfi -i testsrc=size=320x240:rate=25 \
  -f lavfi -i "aevalsrc='if(lt(mod(t\,4)\,0.1)\,0.8*sin(2*PI*1000*t)\,0)':s=44100" \
  -c:v libx264 -preset veryfast -tune zerolatency -g 25 -c:a aac -b:a 64k -ar 44100 \
  -f flv "rtmp://127.0.0.1:$rtmp_port/live/beep" >"$work/publisher.log" 2>&1 &
pids+=($!)
sleep 3
url="http://127.0.0.1:$http_port/live/beep.flv"

# capture FIFO OUT: stamps every beep onset (16-bit PCM, any channel count) into OUT.
capture() {
  python3 - "$1" "$2" <<'PY'
import array, sys, time
fifo, out = sys.argv[1], sys.argv[2]
loud = False
quiet_since = 0
with open(fifo, "rb") as f, open(out, "w") as o:
    while True:
        block = f.read(1024)
        if not block:
            break
        now = time.time()
        samples = array.array("h", block[: len(block) // 2 * 2])
        peak = max((abs(s) for s in samples), default=0)
        if peak > 4000 and not loud:
            loud = True
            o.write(f"{now:.4f}\n")
            o.flush()
        elif peak < 500:
            loud = False
PY
}

# play NAME COMMAND...: the player runs for `seconds` with its sound into a fresh FIFO.
play() {
  local name=$1; shift
  rm -f "$work/$name.fifo"
  mkfifo "$work/$name.fifo"
  capture "$work/$name.fifo" "$work/$name.beeps" &
  local capture_pid=$!
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.fifo" "$@" >"$work/$name.log" 2>&1 &
  local player=$!
  sleep "$seconds"
  kill -TERM "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
}

play qelozy "$build/tools/qelozy-play" --audio=device --video=memory --size=160x120 --stats "$url"
play ffplay ffplay -hide_banner -loglevel error -nodisp -fflags nobuffer -flags low_delay "$url"

python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
t0 = float(open(f"{work}/t0").read())
results = {}
for name in ("qelozy", "ffplay"):
    try:
        onsets = [float(line) for line in open(f"{work}/{name}.beeps")]
    except FileNotFoundError:
        onsets = []
    # A beep heard at wall time w was sent at the last multiple of 4 s of stream time before it
    # (delays stay below 4 s).
    delays = [(w - t0) - 4 * int((w - t0) // 4) for w in onsets]
    # The first beeps are the server's cached start, not the live edge.
    delays = delays[1:]
    if delays:
        results[name] = statistics.median(delays)
        print(f"{name}: {len(delays)} beeps, median {results[name] * 1000:.0f} ms, "
              f"min {min(delays) * 1000:.0f} ms, max {max(delays) * 1000:.0f} ms")
    else:
        print(f"{name}: no beeps heard")
if len(results) == 2:
    verdict = "<=" if results["qelozy"] <= results["ffplay"] else ">"
    print(f"qelozy-play {verdict} ffplay")
PY
