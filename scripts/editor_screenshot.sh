#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's picture of the editor's newer controls (docs/editing.png):
# two objects, one of them coloured and brought to the front, its key at frame 20
# picked in the timeline, the onion skin on. Runs the editor in a private Xvfb, as
# the end-to-end tests do; needs a build with the widget map (ctest builds it):
#
#   bash scripts/editor_screenshot.sh build/tests/e2e/tweenly_e2e_editor build/tweenly
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/docs/editing.png
. "$here/tests/e2e/lib.sh"
start_editor

draw_triangle 120 80 330 110 200 300 560 380
edit_keys period period period period period period period period period
drag_object 200 300 230 300 260 300
edit_keys period period period period period period period period period period
drag_object 260 300 300 300 340 290
draw_triangle 300 120 520 160 420 330 560 380
edit_click 420 330 shift
edit_click 560 380
xdotool mousemove --window "$EDIT" 340 290 click 3   # the first triangle, selected whole
type_into "Red" 240
type_into "Green" 160
type_into "Blue" 40
click_widget "To Front"
read -r x y < <(awk '$1 == "widget" && $6 == "Timeline" { printf "%d %d\n", $2 + 19.5 * $4 / 100, $3 + $5 / 2 }' "$WORK/editor.out")
xdotool mousemove --window "$PANEL" "$x" "$y" click 1
edit_keys o
xdotool mousemove 1200 1000   # no hover highlight in the picture
sleep 1
read -r px py pw ph _ < <(window_geometry "$PANEL")
import -window root -crop "$((pw + 20))x$((py + ph + 10 - 40))+40+40" "$out"
echo "wrote $out"
