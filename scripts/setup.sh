#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the tools need.
# Safe to run again.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates python3 \
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev libmad0-dev libsdl2-dev libcurl4-openssl-dev \
  libgtk-3-dev libxcb-shm0-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  ffmpeg mpv xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick \
  dbus dbus-x11 iproute2 openbox at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-xlib \
  python3-dbusmock \
  clang-14 libclang-rt-14-dev clang-format-14 curl time man-db \
  lintian desktop-file-utils appstream >/dev/null
# The seek tests serve files with nginx (its light build has the FLV module); the package's own
# server is not wanted: each test starts one with its own configuration.
$SUDO apt-get install -y -qq --no-install-recommends nginx-light >/dev/null
# The live-play tests run node-media-server from npm (tests/live/package.json). A node that is
# already there (with its own npm) is kept.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
echo "setup: packages installed"
