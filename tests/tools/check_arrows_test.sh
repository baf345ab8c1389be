#!/usr/bin/env bash
# The arrow check passes on the project's tree and names the file and line of an include that
# goes up a layer, in a copy of the tree with one such include added.
set -euo pipefail
root=$1
check=$root/tools/check_arrows
"$check" "$root" > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/src" "$root/app" "$work/"
wrong=(
    "src/platform/window.h|#include \"dxf/main_state.h\""
    "src/dxf/analysis.h|#include \"view/plot_pass.h\""
    "src/cam/model/path.h|#include \"dxf/reading.h\""
    "src/iso/iso_pass.h|#include \"commands/commands.h\""
    "src/commands/commands.h|#include \"ui/main_window.h\""
)
for case in "${wrong[@]}"; do
    IFS='|' read -r file include <<< "$case"
    rm -rf "$work/src" && cp -r "$root/src" "$work/"
    printf '%s\n' "$include" >> "$work/$file"
    line=$(wc -l < "$work/$file")
    if out=$("$check" "$work" 2> /dev/null); then
        echo "not refused: $include in $file" >&2
        exit 1
    fi
    grep -qF "$file:$line:" <<< "$out" || { echo "no file:line for $file: $out" >&2; exit 1; }
done
echo "check_arrows: passes on the tree, refuses ${#wrong[@]} wrong arrows"
