#!/usr/bin/env bash
# cmake --install puts the window, its desktop entry, its icon and its AppStream metainfo where
# a desktop finds them, and the metainfo validates.
#   install_check.sh BUILD_DIR
set -euo pipefail
build=$1
command -v appstreamcli > /dev/null || { echo "appstreamcli is not installed (Debian: appstream)"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

id=org.orvalia.orvalia
desktop=$prefix/share/applications/$id.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg
metainfo=$prefix/share/metainfo/$id.metainfo.xml
for file in "$prefix/bin/orvalia" "$prefix/bin/orvalia-cli" "$desktop" "$icon" "$metainfo"; do
    [ -e "$file" ] || { echo "not installed: ${file#$prefix/}"; exit 1; }
done

# The entry names the icon and the program; the metainfo names the entry.
grep -qx "Icon=$id" "$desktop" || { echo "the desktop entry does not name the icon $id"; exit 1; }
grep -qx "Exec=orvalia %f" "$desktop" || { echo "the desktop entry does not start orvalia"; exit 1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    { echo "the metainfo does not launch $id.desktop"; exit 1; }
grep -q "<id>$id</id>" "$metainfo" || { echo "the metainfo's id is not $id"; exit 1; }

# The icon is an SVG document a renderer can read.
/usr/bin/python3 - "$icon" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
if root.tag != "{http://www.w3.org/2000/svg}svg" or root.get("viewBox") is None:
    sys.exit(f"{sys.argv[1]}: not an SVG with a viewBox")
PY

# Clean: no error, warning, info or pedantic note.
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || { echo "$out"; exit 1; }
if grep -qE '^[EWIP]: ' <<< "$out"; then
    echo "$out"
    exit 1
fi
echo "installed and valid: $id"
