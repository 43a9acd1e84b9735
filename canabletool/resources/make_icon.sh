#!/usr/bin/env bash
# Renders lg2.svg at the usual icon sizes (rsvg-convert, Debian package librsvg2-bin) and packs
# the PNG images into lg2.ico. Run by hand after changing the drawing; lg2.ico is committed.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 32 48 64 256)
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" lg2.svg -o "$tmp/$size.png"
done
python3 - "$tmp" "${sizes[@]}" <<'PY'
import struct, sys
tmp, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
images = [open(f"{tmp}/{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(images))       # reserved, type 1 (icon), image count
offset = 6 + 16 * len(images)
for size, png in zip(sizes, images):
    side = 0 if size >= 256 else size               # 0 stands for 256 in the directory
    out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
open("lg2.ico", "wb").write(out + b"".join(images))
PY
