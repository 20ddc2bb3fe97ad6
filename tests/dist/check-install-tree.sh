#!/bin/sh
# Installs the build into a staging folder and checks the tree with the tools
# a desktop and a packager rely on.
#   check-install-tree.sh CMAKE BUILD_DIR APP_ID VERSION
set -eu
desktop=applications/$3.desktop version=$4
fail() { echo "install tree: $*" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$1" --install "$2" --prefix /usr >/dev/null
cd "$stage/usr/share"

desktop-file-validate "$desktop" || fail "$desktop is not valid"
appstreamcli validate-tree --no-net "$stage/usr" >/dev/null || fail "metainfo is not valid or has no desktop entry"
# The entry's and its actions' programs (an Exec line's first word).
for program in $(sed -n 's/^\(Try\)\{0,1\}Exec=\([^ ]*\).*/\2/p' "$desktop") perlo-sim; do
    [ -x "../bin/$program" ] || fail "no program bin/$program"
done

icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32 48 64 128 256; do
    file "icons/hicolor/${size}x$size/apps/$icon.png" | grep -q "PNG image data, $size x $size," || fail "no $size-pixel icon"
done
file "icons/hicolor/scalable/apps/$icon.svg" | grep -q "SVG Scalable Vector Graphics" || fail "no scalable icon"

grep -q "<release version=\"$version\"" "metainfo/$3.metainfo.xml" || fail "metainfo has no release $version"
zcat doc/ruruzidura/changelog.gz | head -n 1 | grep -q "^ruruzidura ($version)" || fail "changelog does not start at $version"
grep -q "/usr/share/common-licenses/GPL-3" doc/ruruzidura/copyright || fail "no copyright file"

export LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80
options() { tr ' ,"' '\n' | grep -e '^-' | sort -u | xargs; }
for page in ruruzidura perlo-sim; do
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "man/man1/$page.1.gz" 2>&1 >/dev/null) &&
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    # The options --help lists, without a display, are those under the page's .TP tags.
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "../bin/$page" --help) || fail "$page --help"
    in_help=$(echo "$help" | sed -n 's/^  \(-[^ ,]*\(, -[^ ,]*\)*\).*/\1/p' | options)
    in_man=$(zcat "man/man1/$page.1.gz" | sed -n '/^\.TP/{n;s/\\-/-/g;p;}' | options)
    [ "$in_help" = "$in_man" ] || fail "$page --help: $in_help; $page.1: $in_man"
done

# A mistyped option or value ends the program at once, opening neither a window nor a line.
while read -r want program arguments; do
    status=0
    QT_QPA_PLATFORM=offscreen timeout 5 "../bin/$program" $arguments 2>/dev/null || status=$?
    [ "$status" = "$want" ] || fail "$program $arguments ended with $status, not $want"
done <<EOF
1 ruruzidura --simulatedtimer
2 perlo-sim --delay abc
EOF
