#!/bin/sh
# The Windows icon holds every size asked for, each entry of its directory
# naming its size (0 for 256) and pointing at a PNG image of that size.
#   windows-icon.sh RURU_RENDER_ICONS
set -eu
icon=$(mktemp)
trap 'rm -f "$icon"' EXIT
"$1" --ico "$icon" 16 32 48 256
at() { od -An -v -t"$1" -j"$2" -N"$3" "$icon" | xargs; } # TYPE OFFSET COUNT
[ "$(at u2 0 6)" = "0 1 4" ] || { echo "not an icon of 4 images: $(at u2 0 6)" >&2; exit 1; }
# Each directory entry's place and size.
for entry_size in 6:16 22:32 38:48 54:256; do
    entry=${entry_size%:*} size=${entry_size#*:}
    # The entry's width and height; its image's PNG signature, width and height.
    offset=$(at u4 $((entry + 12)) 4) side=$((size % 256)) high=$((size / 256))
    got="$(at u1 $entry 2) $(at x1 "$offset" 8) $(at u1 $((offset + 16)) 8)"
    want="$side $side 89 50 4e 47 0d 0a 1a 0a 0 0 $high $side 0 0 $high $side"
    [ "$got" = "$want" ] || { echo "entry for $size: $got, not $want" >&2; exit 1; }
done
