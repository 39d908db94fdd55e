#!/usr/bin/env bash
# Builds and runs every test variant: the layer and format checks, the normal build (all tests) and
# its Debian package (lintian, desktop-file-validate, appstreamcli), AddressSanitizer + UBSan (all
# tests), ThreadSanitizer (threaded tests), each libFuzzer target for a short while, and last, as
# root, the package's installation and removal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The fuzz targets share one time budget (five minutes in all unless QELOZY_FUZZ_SECONDS gives each
# target its own time).
fuzz_total_seconds=300
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== layer direction and formatting"
python3 scripts/check-includes.py
scripts/check-format.sh

# GUI tests need a display: give them a virtual one unless one is there already, and check that it
# answers. Under CI=true a missing display fails the run instead of letting GUI tests skip.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  if read -r -t 10 -u "$displayfd" number; then export DISPLAY=:$number; fi
  exec {displayfd}<&-
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "display $DISPLAY answers"
elif [ "${CI:-}" = "true" ]; then
  echo "test.sh: no X display answers (DISPLAY=${DISPLAY:-unset}); GUI tests cannot run" >&2
  exit 1
else
  echo "test.sh: no X display; GUI tests will skip"
fi

echo "== release build and tests"
scripts/build.sh build
# The live servers the live-play tests run, exactly as the lock file names them.
(cd tests/live && npm ci --no-audit --no-fund --loglevel=error)
(cd build && ctest --output-on-failure --no-tests=error -j2 --timeout 900)

echo "== Debian package"
rm -f build/qelozy_*.deb
(cd build && cpack -G DEB >/dev/null)
package=$(ls build/qelozy_*.deb)
scripts/check-package.sh "$package"

echo "== AddressSanitizer + UBSan"
scripts/build.sh build-asan -DQELOZY_SANITIZE=address -DQELOZY_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -j2 --timeout 900 -L "unit|threaded")

echo "== ThreadSanitizer"
scripts/build.sh build-tsan -DQELOZY_SANITIZE=thread -DQELOZY_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  --target threaded_tests qelozy-play qelozy-service
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt" \
  ctest --output-on-failure --no-tests=error -j2 --timeout 900 -L threaded)

echo "== libFuzzer targets"
CC=clang-14 CXX=clang++-14 scripts/build.sh build-fuzz -DQELOZY_FUZZ=ON -DQELOZY_TESTS=OFF \
  -DQELOZY_BENCH=OFF -DQELOZY_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
shopt -s nullglob
fuzzers=(build-fuzz/fuzz/*_fuzz)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "test.sh: no fuzz target was built" >&2
  exit 1
fi
fuzz_seconds=${QELOZY_FUZZ_SECONDS:-$((fuzz_total_seconds / ${#fuzzers[@]}))}
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name (${fuzz_seconds}s)"
  ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
# Last, as it needs root and changes the machine: the package installs with the dependencies its
# own fields name, its programs and manual pages answer, and it goes again.
echo "== install the package"
if [ "$(id -u)" -ne 0 ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "test.sh: installing the package needs root (CI=true)" >&2
    exit 1
  fi
  echo "test.sh: not root: the package's installation is not tried"
else
  if dpkg -s qelozy >/dev/null 2>&1; then
    echo "test.sh: a qelozy package is installed already; it is replaced and removed" >&2
  fi
  trap 'apt-get purge -y -qq qelozy >/dev/null 2>&1 || true; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$root/$package" >/dev/null
  /usr/bin/QeloZy --version
  /usr/bin/qelozy-play --help >/dev/null
  man -w qelozy-play
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qelozy >/dev/null
  if dpkg -s qelozy >/dev/null 2>&1; then
    echo "test.sh: the package is still installed after its removal" >&2
    exit 1
  fi
fi
echo "all test variants passed"
