#!/bin/sh
# Regenerates every picture and animation in resources/.
# Usage: tools/make-images/make-images.sh <build folder>   (builds make-images first)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target make-images >/dev/null
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/make-images" "$root/resources" "$frames"
gif() {  # gif <frame folder> <delay in 1/100 s> <output>
  convert -dispose Background -delay "$2" -loop 0 "$frames/$1"/*.png -layers Optimize "$3"
}
gif loading 8 "$root/resources/로딩.gif"
gif working 10 "$root/resources/ke.gif"
gif decoding 10 "$root/resources/해독중.gif"
