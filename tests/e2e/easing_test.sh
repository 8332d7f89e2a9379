# SPDX-License-Identifier: GPL-3.0-or-later
# Easing in the editor: the panel's Easing column sets the timing of the key the
# motion comes from, the Edit Screen shows the eased shape (also while Space plays
# the outlines), undo brings the earlier timing back, and the scene file keeps
# the timing through a save and a load.
. "$(dirname "$0")/lib.sh"
start_editor

edit_pixel_lit() { ! edit_pixel_is "$1" "$2" 000000; }
spinner_shows() { [ "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)" == "spinner Frame $1" ]; }

# A triangle keyed at frame 1 and, 200 pixels to the right, at frame 11.
draw_triangle 200 150 400 150 300 300
edit_keys period period period period period period period period period period
drag_object 300 300 400 300 500 300
saved_scene scene | grep -q "Keyframe for Frame 11" || fail "the triangle was not keyed at frame 11"

# Halfway, at frame 6, its top edge runs from x 300 to 500; the selected outline is
# 3 pixels wide, so the row y = 150 is coloured where the edge lies.
edit_keys comma comma comma comma comma
wait_until 5 spinner_shows 6 || fail "the frame did not go back to 6"
wait_until 5 edit_pixel_lit 450 150 || fail "the linear motion is not halfway at frame 6"

# Ease In has, halfway in time, gone 0.3153 of the way: the top edge runs from x
# 263 to 463 (held it would run from 200 to 400, linear from 300 to 500).
eased_in_at_frame_6() {
    edit_pixel_lit 270 150 && edit_pixel_lit 430 150 && edit_pixel_is 230 150 000000 && edit_pixel_is 480 150 000000
}
click_widget "Ease In"
expect_status "Eased object 0's key at frame 1: Ease In"
wait_until 5 eased_in_at_frame_6 || fail "the Edit Screen does not show the eased-in triangle at frame 6"

click_widget "Hold"
expect_status "Eased object 0's key at frame 1: Hold"
# Held: the top edge stays where it was at frame 1, from x 200 to 400.
wait_until 5 edit_pixel_is 450 150 000000 || fail "the held triangle still shows its linear position at frame 6"
wait_until 5 edit_pixel_lit 250 150 || fail "the held triangle is not at its frame-1 position at frame 6"

# Playing the outlines (Space) shows the held motion too: whenever we look, the top
# edge is at its frame-1 place or, at frame 11, at the second key's (x 400 to 600);
# a linear motion would show it between the two at frames 4 to 8.
# Both pixels from one screenshot, so that they show one frame.
held_or_at_frame_11() {
    local left right
    read -r left right < <(import -window root -crop "301x1+300+200" -depth 8 txt:- |
        awk '/^0,0:/ { l = $3 } /^300,0:/ { r = $3 } END { print l, r }')
    [ -n "$left" ] && [ -n "$right" ] || fail "no screenshot of the Edit Screen's row 150"
    [ "$left" != "#000000" ] || [ "$right" != "#000000" ] ||
        fail "playing the outlines shows the triangle between its keys, not held (frame $(spinner_shown))"
}
spinner_shown() { grep '^spinner Frame ' "$WORK/editor.out" | tail -n1 | tr -dc 0-9; }
steps_before=$(grep -c '^spinner Frame ' "$WORK/editor.out")
xdotool mousemove --window "$EDIT" 10 390 key space
expect_status "Playing frames 1 to 11 (Space stops)"
for sample in 1 2 3 4 5 6 7 8 9 10 11 12; do held_or_at_frame_11; done
played() { [ $(( $(grep -c '^spinner Frame ' "$WORK/editor.out") - steps_before )) -ge 6 ]; }
wait_until 10 played || fail "playing the outlines did not step the frames"
xdotool mousemove --window "$EDIT" 10 390 key space
wait_until 10 sh -c 'grep "^text 1 " "$1" | tail -n1 | grep -q "^text 1 Stopped at frame"' sh "$WORK/editor.out" ||
    fail "Space did not stop the outlines: '$(panel_text 1)'"
type_into "Frame" "6"
wait_until 5 spinner_shows 6 || fail "the frame did not go back to 6"

click_widget "Custom"
expect_status "Eased object 0's key at frame 1: Custom (0, 0, 1, 1)"
type_into "Y2" "1.55"
expect_status "Eased object 0's key at frame 1: Custom (0, 0, 1, 1.55)"
# The curve's second handle, at (1, 1.55) of a square showing y from 2 down to -1,
# dragged to (0.5, 1).
curve_corner() {
    awk '$1 == "widget" && $6 == "Curve" { x = $2; y = $3 } END { if (x == "") exit 1; print x, y }' "$WORK/editor.out"
}
wait_until 5 curve_corner >/dev/null || fail "the curve is not shown for Custom"
read -r cx cy < <(curve_corner)
xdotool mousemove --window "$PANEL" $((cx + 117)) $((cy + 18)) mousedown 1 \
    mousemove --window "$PANEL" $((cx + 100)) $((cy + 30)) mousemove --window "$PANEL" $((cx + 60)) $((cy + 40)) mouseup 1
expect_status "Eased object 0's key at frame 1: Custom (0, 0, 0.5, 1)"
type_into "X2" "1"
type_into "Y2" "1.55"
expect_status "Eased object 0's key at frame 1: Custom (0, 0, 1, 1.55)"
saved=$(saved_scene eased)
expect_equal "the key's easing line" "Keyframe for Frame 1
Easing: cubic-bezier(0, 0, 1, 1.55)" "$(echo "$saved" | grep -A1 '^Keyframe for Frame 1$')"
echo "$saved" | grep -A1 '^Keyframe for Frame 11$' | grep -q Vertex || fail "the last key got an easing line"

# Control+Z takes back the number, Custom, Hold and Ease In one by one; loading the saved
# file brings the curve again.
xdotool mousemove --window "$PANEL" 5 5 key ctrl+z
expect_status "Undid: Eased object 0's key at frame 1 from Custom (0, 0, 1, 1) to Custom (0, 0, 1, 1.55)"
xdotool key ctrl+z
expect_status "Undid: Eased object 0's key at frame 1 from Hold to Custom (0, 0, 1, 1)"
xdotool key ctrl+z
expect_status "Undid: Eased object 0's key at frame 1 from Ease In to Hold"
wait_until 5 eased_in_at_frame_6 || fail "undoing the hold did not bring the eased-in motion back"
xdotool key ctrl+z
expect_status "Undid: Eased object 0's key at frame 1 from Linear to Ease In"
wait_until 5 edit_pixel_lit 450 150 || fail "undoing Ease In did not bring the linear motion back"
type_into "Filename" "eased"
click_widget "Load Object Data"
loaded() { panel_text 1 | grep -q '^Loaded eased.obs'; }
wait_until 10 loaded || fail "the saved scene did not load: $(panel_text 1)"
expect_equal "the reloaded scene" "$saved" "$(saved_scene again)"
echo "easing: ok"
