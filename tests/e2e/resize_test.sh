# SPDX-License-Identifier: GPL-3.0-or-later
# The Edit Screen resized to 900 x 600 shows the scene 1.5 times as large, and
# drawing and picking follow what is shown: clicks land in scene coordinates, a
# click on a drawn vertex picks it, a click where nothing is drawn picks nothing.
. "$(dirname "$0")/lib.sh"
start_editor

xdotool windowsize "$EDIT" 900 600
wait_until 10 sh -c 'window_geometry() { xwininfo -id "$1" | grep -q "Width: 900"; }; window_geometry "$1"' sh "$EDIT" ||
    fail "the Edit Screen was not resized"
# Window pixel = 1.5 x scene pixel.
edit_click 150 150 shift
edit_click 450 180 shift
edit_click 300 375 shift   # the panel covers the window below y 450
edit_click 825 420   # empty, and above the panel, which reaches past x 825 of the window
expect_status "Drew object 0 (3 points)"
# The outline is drawn where it was clicked: the first edge's middle, (300, 165).
wait_until 5 sh -c '[ "$(import -window root -crop 1x5+350+213 -depth 8 txt:- | grep -c "#000000")" -lt 5 ]' ||
    fail "the outline is not drawn where it was clicked"

# Where old scene coordinates would find vertex 1 (300, 120) nothing is drawn: no pick.
edit_click 300 120
xdotool mousemove --window "$EDIT" 300 120 mousedown 1 mousemove --window "$EDIT" 320 140 mouseup 1
# On the drawn vertex 1 at window (450, 180): a drag to window (600, 300) moves it to (400, 200).
xdotool mousemove --window "$EDIT" 450 180 mousedown 1 mousemove --window "$EDIT" 500 220 \
    mousemove --window "$EDIT" 600 300 mouseup 1
expect_status "Moved vertex 1 of object 0 at frame 1"
expect_equal "scene after drawing and dragging at 900 x 600" "Number of Objects: 1
Object Number: 0
Number of Vertices: 3
Number of Keyframes: 1
Keyframe for Frame 1
Vertex 0, x: 100, y: 100
Vertex 1, x: 400, y: 200
Vertex 2, x: 200, y: 250" "$(saved_scene resized)"
