#!/usr/bin/env bash
# Renders every icon of the program from the one vector source icon.svg.
# Needs rsvg-convert (librsvg2-bin), icotool (icoutils) and png2icns (icnsutils).
# The outputs are kept in the repository, so the build never runs this.
set -euo pipefail
cd "$(dirname "$0")"

render() {  # size output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio icon.svg --output "$2"
}

for size in 16 24 32 48 64 128 256; do
  render "$size" "${size}x${size}.png"
done
render 256 "128x128@2x.png"
render 512 icon.png

# Windows icon: the program's icon group order, each image stored as PNG.
icotool --create --output icon.ico \
  --raw=32x32.png --raw=16x16.png --raw=24x24.png --raw=48x48.png --raw=64x64.png --raw=256x256.png

# macOS icon for the installer list.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render 512 "$tmp/512.png"
png2icns icon.icns 16x16.png 32x32.png 48x48.png 128x128.png 256x256.png "$tmp/512.png" >/dev/null

echo "icons written to $(pwd)"
