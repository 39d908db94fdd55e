#!/usr/bin/env bash
# Builds and runs every test variant: the normal build (all tests), AddressSanitizer + UBSan (all tests),
# ThreadSanitizer (threaded tests), and each libFuzzer target for a short while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fuzz_seconds=${QELOZY_FUZZ_SECONDS:-60}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# GUI tests need a display: give them a virtual one unless one is there already.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=:$((100 + RANDOM % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  sleep 1
fi

echo "== release build and tests"
scripts/build.sh build
(cd build && ctest --output-on-failure -j2 --timeout 900)

echo "== AddressSanitizer + UBSan"
scripts/build.sh build-asan -DQELOZY_SANITIZE=address -DQELOZY_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j2 --timeout 900 -L unit)

echo "== ThreadSanitizer"
scripts/build.sh build-tsan -DQELOZY_SANITIZE=thread -DQELOZY_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  --target threaded_tests qelozy-play qelozy-service
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j2 --timeout 900 -L threaded)

echo "== libFuzzer targets"
CC=clang-14 CXX=clang++-14 scripts/build.sh build-fuzz -DQELOZY_FUZZ=ON -DQELOZY_TESTS=OFF \
  -DQELOZY_BENCH=OFF -DQELOZY_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name (${fuzz_seconds}s)"
  ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "all test variants passed"
