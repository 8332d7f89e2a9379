# SPDX-License-Identifier: GPL-3.0-or-later
# Several objects at once, as a user works them: a right-drag from empty space
# selects the three triangles inside its rectangle, dragging one of them moves all
# three (each keyed at the frame), Control+Z takes the move back in one step, Alt
# with the right button adds the fourth, and Backspace deletes all four at once.
. "$(dirname "$0")/lib.sh"
start_editor

edit_pixel_lit() { ! edit_pixel_is "$1" "$2" 000000; }
# An outline crosses row Y at column X: one of rows Y-1..Y+1 is lit there.
edge_at() { edit_pixel_lit "$1" $(($2 - 1)) || edit_pixel_lit "$1" "$2" || edit_pixel_lit "$1" $(($2 + 1)); }
no_edge_at() { ! edge_at "$1" "$2"; }
label_shown() { [ "$(grep -E '^label (Object ID|Objects):' "$WORK/editor.out" | tail -n1)" == "label $1" ]; }
expect_label() { wait_until 5 label_shown "$1" || fail "Object Info does not say '$1'"; }

# Three triangles in a row and a fourth below them; the plain click that ends each
# drawing leaves nothing selected.
draw_triangle 100 100 160 100 130 150
draw_triangle 250 100 310 100 280 150
draw_triangle 400 100 460 100 430 150
draw_triangle 100 300 160 300 130 350
edit_keys period period period period period period period period period   # frame 10

# The rectangle from (80, 80) to (480, 170) holds the three, not the fourth.
xdotool mousemove --window "$EDIT" 80 80 mousedown 3 mousemove --window "$EDIT" 300 120 \
    mousemove --window "$EDIT" 480 170 mouseup 3
expect_status "Selected objects 0, 1 and 2"
expect_label "Objects: 3 selected"

# Dragging the middle one by (20, 50) moves all three.
drag_object 250 100 260 125 270 150
expect_status "Moved objects 0, 1 and 2 at frame 10"
for x in 130 280 430; do
    wait_until 5 edge_at $((x + 20)) 150 || fail "the triangle at x $x did not move down with the others"
    no_edge_at "$x" 100 || fail "the triangle at x $x is still at its old place"
done
edge_at 130 300 || fail "the fourth triangle moved"
moved=$(saved_scene moved)
[ "$(echo "$moved" | grep -c '^Keyframe for Frame 10$')" == 3 ] || fail "not every moved triangle was keyed at frame 10"
echo "$moved" | grep -A3 'Keyframe for Frame 10' | grep -qx "Vertex 0, x: 270, y: 150" ||
    fail "the middle triangle's key at frame 10 is not 20 right and 50 down"

edit_keys ctrl+z
expect_status "Undid: Moved objects 0, 1 and 2 at frame 10"
expect_label "Objects: 3 selected"
wait_until 5 edge_at 130 100 || fail "the undo did not bring the first triangle back"
[ -z "$(saved_scene undone | grep 'Keyframe for Frame 10')" ] || fail "the undo left keys at frame 10"

# Alt with the right button adds the fourth; Backspace deletes all four in one step.
xdotool mousemove --window "$EDIT" 160 300 keydown alt click 3 keyup alt
expect_status "Added object 3 to the selection (4 selected)"
expect_label "Objects: 4 selected"
edit_keys BackSpace
expect_status "Deleted objects 0, 1, 2 and 3"
wait_until 5 no_edge_at 130 300 || fail "the fourth triangle is still drawn"
no_edge_at 280 100 || fail "the middle triangle is still drawn"
edit_keys ctrl+z
expect_status "Undid: Deleted objects 0, 1, 2 and 3"
wait_until 5 edge_at 130 300 || fail "the undo did not bring the four back"
echo "selection: ok"
