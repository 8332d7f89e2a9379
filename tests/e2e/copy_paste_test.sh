# SPDX-License-Identifier: GPL-3.0-or-later
# Copy, paste and duplicate as a user does them: Control+D duplicates the selected
# triangle 10 pixels on, Control+Z takes it back; a key picked in the timeline is
# copied over the panel and pasted at another frame, so the pose holds between the
# two; Control+C and Control+V over the Edit Screen paste a copy of the object.
. "$(dirname "$0")/lib.sh"
start_editor

# An outline crosses row Y at column X: one of rows Y-1..Y+1 is lit there (which row
# a line on a pixel boundary lights is the rasteriser's choice).
edge_at() { edit_pixel_lit "$1" $(($2 - 1)) || edit_pixel_lit "$1" "$2" || edit_pixel_lit "$1" $(($2 + 1)); }
no_edge_at() { ! edge_at "$1" "$2"; }
edit_pixel_lit() { ! edit_pixel_is "$1" "$2" 000000; }
spinner_shows() { [ "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)" == "spinner Frame $1" ]; }
label_shown() { grep -qx "label $1" "$WORK/editor.out"; }
objects_in() { grep -m1 '^Number of Objects:' "$RUN_DIR/$1.obs" | tr -dc '0-9'; }
# The vertex lines of object N's key at frame F in a saved scene.
key_vertices() {   # key_vertices NAME OBJECT FRAME
    awk -v object="$2" -v frame="$3" '
        /^Object Number:/ { current = $3 }
        /^Keyframe for Frame/ { inside = (current == object && $4 == frame) ; next }
        /^Keyframe|^Object|^Color|^Number/ { inside = 0 }
        inside && /^Vertex/' "$RUN_DIR/$1.obs"
}
# The centre of frame F's cell of the timeline, in panel pixels.
timeline_x() {
    awk -v frame="$1" '$1 == "widget" && $6 == "Timeline" { x = $2; w = $4; y = $3 + $5 / 2 }
        END { printf "%d %d\n", x + (frame - 0.5) * w / 100, y }' "$WORK/editor.out"
}
click_frame() {
    local x y
    read -r x y < <(timeline_x "$1")
    xdotool mousemove --window "$PANEL" "$x" "$y" click 1
    wait_until 5 spinner_shows "$1" || fail "a click on frame $1 of the timeline did not set it"
}

# ---- Control+D -----------------------------------------------------------------------

draw_triangle 100 100 200 100 150 200
xdotool mousemove --window "$EDIT" 100 100 click 3   # selects it whole
edit_keys ctrl+d
expect_status "Duplicated object 0 as object 1"
wait_until 5 label_shown "Object ID: 1" || fail "Object Info does not show the duplicate"
# The copy's top edge runs 10 pixels lower.
wait_until 5 edge_at 170 110 || fail "no duplicate drawn 10 pixels on"
edge_at 170 100 || fail "the original is gone"
saved_scene twins >/dev/null
[ "$(objects_in twins)" == 2 ] || fail "the saved scene does not hold two objects"
expect_equal "the duplicate's vertices" "Vertex 0, x: 110, y: 110
Vertex 1, x: 210, y: 110
Vertex 2, x: 160, y: 210" "$(key_vertices twins 1 1)"
[ "$(grep '^Color:' "$RUN_DIR/twins.obs" | uniq | wc -l)" == 1 ] || fail "the duplicate has a colour of its own"
edit_keys ctrl+z
expect_status "Undid: Duplicated object 0 as object 1"
wait_until 5 no_edge_at 170 110 || fail "the undone duplicate is still drawn"

# ---- a pose copied to another frame --------------------------------------------------

# Keyed at frame 10, 200 pixels to the right; the key there is picked in the timeline
# and copied over the panel, then pasted at frame 30.
xdotool mousemove --window "$EDIT" 100 100 click 3
click_frame 10
drag_object 100 100 200 100 300 100
expect_status "Moved object 0 at frame 10"
click_frame 10
xdotool key ctrl+c
expect_status "Copied object 0's key at frame 10 (Control+V pastes its shape at the current frame)"
click_frame 30
xdotool key ctrl+v
expect_status "Pasted object 0's key from frame 10 at frame 30"
saved_scene pose >/dev/null
expect_equal "the pasted key" "$(key_vertices pose 0 10)" "$(key_vertices pose 0 30)"
# Between the two keys the pose holds: at frame 20 the top edge is where it is at 10.
click_frame 20
wait_until 5 edge_at 370 100 || fail "the pose does not hold at frame 20"
no_edge_at 170 100 || fail "the triangle moved back between frames 10 and 30"
edit_keys ctrl+z
expect_status "Undid: Pasted object 0's key from frame 10 at frame 30"
[ -z "$(saved_scene undone | grep 'Keyframe for Frame 30')" ] || fail "undo left the key at frame 30"

# ---- Control+C and Control+V over the Edit Screen --------------------------------------

click_frame 1
xdotool mousemove --window "$EDIT" 100 100 click 3      # a press here lets the key picked at frame 1 go
edit_keys ctrl+c
expect_status "Copied object 0 (Control+V pastes it)"
edit_keys ctrl+v
expect_status "Pasted object 1"
edit_keys ctrl+v
expect_status "Pasted object 2"
wait_until 5 edge_at 170 120 || fail "the second paste is not 20 pixels on"
saved_scene pasted >/dev/null
expect_equal "the second paste's key at frame 10" "Vertex 0, x: 320, y: 120
Vertex 1, x: 420, y: 120
Vertex 2, x: 370, y: 220" "$(key_vertices pasted 2 10)"
echo "copy_paste: ok"
