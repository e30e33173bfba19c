#!/usr/bin/env bash
# Regenerates everything under resources/ that the tools make: the bitmap fonts, the UI atlas,
# the images, the music and the sound effects. Builds the generator in build-tools/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

fonts=${BRENVIA_FONT_DIR:-/usr/share/fonts/truetype/lato}
for file in Lato-Light.ttf Lato-Bold.ttf; do
  [ -f "$fonts/$file" ] || { echo "make-assets: $fonts/$file is missing (fonts-lato)" >&2; exit 1; }
done

cmake -S . -B build-tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENVIA_TOOLS=ON -DBRENVIA_BENCH=OFF
cmake --build build-tools --target brenvia_assets

./build-tools/tools/assets/brenvia_assets resources "$fonts"
tools/sounds/make-sounds.sh resources
echo "make-assets: resources regenerated"
