#!/usr/bin/env bash
# Generates the demo service's content folder with the ffmpeg command: test-pattern FLV videos
# (Sorenson H.263 + MP3, 320x240, and one H.264 High + AAC 1280x720 in a channel of its own), their
# JPEG thumbnails, the service's GIF images and catalog.txt.
# Usage: make-content.sh [DIR]   (default: build/service-content under the repository)
# Idempotent: files that exist are kept; each file is written under a temporary name first; the
# catalog is rewritten only when its text changes (so an older folder gains new videos).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/service-content}
mkdir -p "$out/videos" "$out/thumbs" "$out/img"

ff() { timeout 300 ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# make TARGET ffmpeg-args...: runs ffmpeg into a temporary file beside TARGET unless TARGET exists.
make() {
  local target=$1; shift
  [ -s "$target" ] && return 0
  local ext=${target##*.}
  local tmp="${target%.*}.part.$$.$ext"
  if ff "$@" "$tmp"; then
    mv -f "$tmp" "$target"
  else
    rm -f "$tmp"
    echo "make-content: ffmpeg failed for $target" >&2
    return 1
  fi
}

# id|source filter|seconds|tone Hz|channel id|channel title|video title|kind
# kind: classic (Sorenson H.263 + MP3 22.05 kHz mono) or h264 (H.264 High with B-frames + AAC
# 48 kHz stereo). The H.264 channel goes last, so the first video of the home page stays a
# classic one.
videos=(
  "testsrc|testsrc=size=320x240:rate=25|20|440|patterns|Test Patterns|Test Source|classic"
  "smptebars|smptebars=size=320x240:rate=25|15|660|patterns|Test Patterns|SMPTE Colour Bars|classic"
  "rgbtestsrc|rgbtestsrc=size=320x240:rate=25|10|880|patterns|Test Patterns|RGB Test Pattern|classic"
  "testsrc2|testsrc2=size=320x240:rate=25|60|330|motion|Moving Pictures|Moving Test Source|classic"
  "mandelbrot|mandelbrot=size=320x240:rate=25|12|550|motion|Moving Pictures|Mandelbrot Zoom|classic"
  "hd720-h264|testsrc2=size=1280x720:rate=25|20|440|hd|High Definition|HD Moving Test Source|h264"
)

catalog="# channel id|channel title|video id|video title|seconds"
for entry in "${videos[@]}"; do
  IFS='|' read -r id source seconds tone channel channelTitle title kind <<<"$entry"
  case $kind in
    classic)
      make "$out/videos/$id.flv" -f lavfi -i "$source" -f lavfi -i "sine=frequency=$tone:sample_rate=22050" \
        -t "$seconds" -c:v flv1 -b:v 400k -g 50 -c:a libmp3lame -ar 22050 -ac 1 -b:a 64k -f flv
      thumb="scale=160:120" ;;
    h264)
      make "$out/videos/$id.flv" -f lavfi -i "$source" -f lavfi -i "sine=frequency=$tone:sample_rate=48000" \
        -t "$seconds" -pix_fmt yuv420p -c:v libx264 -preset veryfast -profile:v high -bf 3 -g 50 \
        -b:v 2500k -maxrate 3000k -bufsize 5000k -c:a aac -ar 48000 -ac 2 -b:a 128k -f flv
      # 16:9 letterboxed into the 4:3 thumbnail.
      thumb="scale=160:90,pad=160:120:0:15" ;;
  esac
  make "$out/thumbs/$id.jpg" -ss 1 -i "$out/videos/$id.flv" -frames:v 1 -vf "$thumb" -q:v 4 \
    -f image2 -update 1
  catalog+=$'\n'"$channel|$channelTitle|$id|$title|$seconds"
done

# GIFs get a palette of their own so that flat colours are not dithered.
palette="split[a][b];[a]palettegen=max_colors=16:reserve_transparent=0[p];[b][p]paletteuse=dither=none"
make "$out/img/bg.gif" -f lavfi -i "color=c=0x102030:size=64x64:duration=0.1" -frames:v 1 -vf "format=rgb24,$palette" -f gif
# A red cross on a dark square: the delete icon of the playlist rows.
make "$out/img/Delete.gif" -f lavfi -i "color=c=black:size=16x16:duration=0.1" -frames:v 1 \
  -vf "format=rgb24,geq=r='if(lt(abs(X-Y),2)+lt(abs(X+Y-15),2),230,40)':g='40':b='40',$palette" -f gif
# A block sliding along a bar: the buffering animation.
make "$out/buff.gif" -f lavfi -i "color=c=black:size=64x16:rate=10:duration=2" \
  -vf "format=rgb24,geq=r='if(lt(mod(X-T*32,64),16),255,50)':g='if(lt(mod(X-T*32,64),16),200,50)':b='50',$palette" \
  -loop 0 -f gif

if [ "$(cat "$out/catalog.txt" 2>/dev/null)" != "$catalog" ]; then
  printf '%s\n' "$catalog" >"$out/catalog.txt.part.$$"
  mv -f "$out/catalog.txt.part.$$" "$out/catalog.txt"
fi
echo "make-content: $out"
