# SPDX-License-Identifier: GPL-3.0-or-later
# Editing like a user: a triangle from shift-clicks, a freehand polygon from a
# control+left drag, keying at frame 10 with a right-button drag (and the red
# border that marks it), Delete Keyframe, the keyboard commands on the selection,
# and saving and loading the scene.
. "$(dirname "$0")/lib.sh"
start_editor

# ---- drawing ----------------------------------------------------------------------
draw_triangle 100 100 300 120 200 300   # the last click commits it; nothing there to pick
xdotool mousemove --window "$EDIT" 400 100 keydown ctrl mousedown 1 \
    mousemove --window "$EDIT" 420 100 mousemove --window "$EDIT" 440 110 \
    mousemove --window "$EDIT" 443 112 mousemove --window "$EDIT" 460 130 \
    mousemove --window "$EDIT" 430 160 mouseup 1 keyup ctrl
edit_click 550 380   # commits the freehand polygon

triangle="Object Number: 0
Number of Vertices: 3
Number of Keyframes: 1
Keyframe for Frame 1
Vertex 0, x: 100, y: 100
Vertex 1, x: 300, y: 120
Vertex 2, x: 200, y: 300"
freehand="Object Number: 1
Number of Vertices: 5
Number of Keyframes: 1
Keyframe for Frame 1
Vertex 0, x: 400, y: 100
Vertex 1, x: 420, y: 100
Vertex 2, x: 440, y: 110
Vertex 3, x: 460, y: 130
Vertex 4, x: 430, y: 160"
expect_equal "drawn scene" "Number of Objects: 2
$triangle
$freehand" "$(saved_scene drawn)"
# Every object has a key at frame 1: the red border shows there.
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "no red border at frame 1"

# ---- keying at frame 10 ------------------------------------------------------------
edit_keys period period period period period period period period period
wait_until 5 edit_pixel_is 3 200 000000 || fail "red border at the unkeyed frame 10"
drag_object 200 300 220 300 250 310
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "no red border at the keyed frame 10"
keyed="Number of Objects: 2
Object Number: 0
Number of Vertices: 3
Number of Keyframes: 2
Keyframe for Frame 1
Vertex 0, x: 100, y: 100
Vertex 1, x: 300, y: 120
Vertex 2, x: 200, y: 300
Keyframe for Frame 10
Vertex 0, x: 150, y: 110
Vertex 1, x: 350, y: 130
Vertex 2, x: 250, y: 310
$freehand"
expect_equal "scene keyed at frame 10" "$keyed" "$(saved_scene keyed)"
edit_keys comma
wait_until 5 edit_pixel_is 3 200 000000 || fail "red border at the unkeyed frame 9"
edit_keys period
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "'.' did not come back to frame 10"

# ---- the Frame spinner's arrows ------------------------------------------------------------
# Pressing the up arrow steps to 11; dragging it 8 pixels down takes two steps back.
read -r ux uy < <(widget_centre "Frame up")
xdotool mousemove --window "$PANEL" "$ux" "$uy" mousedown 1 \
    mousemove --window "$PANEL" "$ux" $((uy + 8)) mouseup 1
wait_until 5 edit_pixel_is 3 200 000000 || fail "the spinner did not leave frame 10"
click_widget "Frame up"
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "the spinner did not step to frame 10"

# ---- Delete Keyframe ------------------------------------------------------------------
read -r bx by < <(widget_centre "Delete Keyframe")
button_edge() { screen_pixel $((50 + bx - 40)) $((500 + by)); }
enabled_look=$(button_edge)
button_edge_differs() { [ "$(button_edge)" != "$enabled_look" ]; }
click_widget "Delete Keyframe"
wait_until 5 edit_pixel_is 3 200 000000 || fail "Delete Keyframe left the key at frame 10"
expect_equal "scene after Delete Keyframe" "Number of Objects: 2
$triangle
$freehand" "$(saved_scene unkeyed)"
type_into "Frame" 1
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "the Frame field did not go to 1"
wait_until 5 button_edge_differs || fail "Delete Keyframe looks enabled at frame 1"
click_widget "Delete Keyframe"   # disabled: the keys at frame 1 stay
expect_equal "scene after Delete Keyframe at frame 1" "Number of Objects: 2
$triangle
$freehand" "$(saved_scene still_keyed)"

# ---- keyboard commands on the selection --------------------------------------------------
# A left click picks a vertex: its cross is green, the others cyan; a right click
# picks the whole object: every cross cyan.
xdotool mousemove --window "$EDIT" 100 100 click 1
wait_until 5 edit_pixel_is 103 100 00FF00 || fail "the picked vertex's cross is not green"
expect_equal "another vertex's cross" 00FFFF "$(edit_pixel 303 120)"
xdotool mousemove --window "$EDIT" 100 100 click 3
wait_until 5 edit_pixel_is 103 100 00FFFF || fail "a right click did not pick the whole triangle"
before=$(saved_scene before)
edit_keys plus
expect_equal "vertices after +" "Number of Vertices: 4" \
    "$(saved_scene plus | grep -m1 'Number of Vertices')"
edit_keys minus
scenes_close 0 "$before" "$(saved_scene minus)" || fail "- did not undo +"
for pair in "w s" "a d"; do
    set -- $pair
    edit_keys "$1"
    changed=$(saved_scene "key_$1")
    ! scenes_close 0.5 "$before" "$changed" || fail "'$1' did not change the triangle"
    edit_keys "$2"
    scenes_close 0.01 "$before" "$(saved_scene "key_$2")" || fail "'$2' did not undo '$1'"
done
edit_keys BackSpace
expect_equal "scene after BackSpace" "Number of Objects: 1
${freehand/Object Number: 1/Object Number: 0}" "$(saved_scene deleted)"

# ---- save and load ---------------------------------------------------------------------
saved_scene keep >/dev/null
edit_click 400 100
edit_keys Delete
expect_equal "emptied scene" "Number of Objects: 0" "$(saved_scene empty)"
type_into "Filename" keep
click_widget "Load Object Data"
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "Load Object Data showed nothing"
saved_scene again >/dev/null
cmp "$RUN_DIR/keep.obs" "$RUN_DIR/again.obs" || fail "the loaded scene differs from the saved one"

# ---- the drawing order -------------------------------------------------------------------
# Two overlapping triangles: the later one is painted over the earlier; "To Front"
# on the earlier one makes it the later in the file (so painted over), and undo puts
# it back.
echo "Number of Objects: 0" >"$RUN_DIR/nothing.obs"
type_into "Filename" nothing
click_widget "Load Object Data"
expect_status "Loaded nothing.obs (0 objects)"
draw_triangle 100 100 300 100 100 300 550 380
draw_triangle 150 150 350 150 350 350 550 380
first_vertices() { saved_scene "$1" | grep -m1 '^Vertex 0,'; }
expect_equal "object 0 before" "Vertex 0, x: 100, y: 100" "$(first_vertices order_before)"
xdotool mousemove --window "$EDIT" 100 300 mousedown 3 mouseup 3   # selects the first whole
click_widget "To Front"
expect_status "Moved object 0 forward to place 1 of the drawing order"
expect_equal "object 0 after To Front" "Vertex 0, x: 150, y: 150" "$(first_vertices order_after)"
# The picture: where the two overlap, the first triangle's colour now.
(cd "$RUN_DIR" && "$TWEENLY_BINARY" 1 1 order_before.obs before >/dev/null && "$TWEENLY_BINARY" 1 1 order_after.obs after >/dev/null)
ppm_pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}'; }
expect_equal "overlap after To Front" "$(ppm_pixel "$RUN_DIR/before.1.ppm" 110 120)" "$(ppm_pixel "$RUN_DIR/after.1.ppm" 170 170)"
[ "$(ppm_pixel "$RUN_DIR/before.1.ppm" 170 170)" != "$(ppm_pixel "$RUN_DIR/after.1.ppm" 170 170)" ] ||
    fail "To Front did not change the overlap's colour"
edit_keys ctrl+z
expect_equal "object 0 after undo" "Vertex 0, x: 100, y: 100" "$(first_vertices order_undone)"

# ---- colour ----------------------------------------------------------------------------------
# The selected object's colour, typed in; then the next drawing's, with nothing selected.
xdotool mousemove --window "$EDIT" 100 300 mousedown 3 mouseup 3   # object 0, whole
type_into "Red" 10
type_into "Green" 20
type_into "Blue" 30
expect_status "Coloured object 0 (10, 20, 30)"
saved_scene coloured >/dev/null
expect_equal "object 0's colour" "Color: r: 10, g: 20, b: 30" "$(grep -m1 '^Color:' "$RUN_DIR/coloured.obs")"
edit_click 550 380   # empty space: nothing selected
type_into "Red" 1
type_into "Green" 2
type_into "Blue" 3
expect_status "The next object drawn will be (1, 2, 3)"
draw_triangle 400 50 500 50 450 120 550 380
saved_scene three >/dev/null
expect_equal "the new object's colour" "Color: r: 1, g: 2, b: 3" "$(grep '^Color:' "$RUN_DIR/three.obs" | tail -n1)"
# A colour typed while a polygon is being drawn is that polygon's.
edit_click 300 200 shift
edit_click 350 200 shift
type_into "Red" 0
type_into "Green" 0
type_into "Blue" 255
expect_status "The next object drawn will be (0, 0, 255)"
edit_click 300 250 shift
edit_click 550 380
saved_scene four >/dev/null
expect_equal "the object coloured while drawn" "Color: r: 0, g: 0, b: 255" "$(grep '^Color:' "$RUN_DIR/four.obs" | tail -n1)"
echo "editing: ok"
