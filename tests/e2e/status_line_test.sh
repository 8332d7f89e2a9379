# SPDX-License-Identifier: GPL-3.0-or-later
# The panel says what happened and is never stale: the status line after loads,
# saves and renders that fail or succeed (read back from the test build's log and
# checked on standard error), and Delete Keyframe enabled by "." onto a keyed frame.
. "$(dirname "$0")/lib.sh"
start_editor

printf '%s\n' "Number of Objects: 2" "Object Number: 0" "Color: r: 1, g: 2, b: 3" \
    "Number of Vertices: 3" "Number of Keyframes: 1" "Keyframe for Frame 1" \
    "Vertex 0, x: 10, y: 10" "Vertex 1, x: 50, y: 10" "Vertex 2, x: 30, y: 40" \
    "Object Number: 1" "Color: r: 1, g: 2, b: 3" "Number of Vertices: 0" >"$RUN_DIR/bad.obs"

draw_triangle 100 100 300 120 200 300 550 380

# ---- Save and Load: field, button, status line, and whether it is a failure --------------
while IFS='|' read -r field value button status failure; do
    [ -n "$field" ] || continue
    type_into "$field" "$value"
    click_widget "$button"
    expect_status "$status"
    if [ "$failure" == yes ]; then
        wait_until 5 grep -qF "tweenly: $status" "$WORK/editor.err" || fail "'$status' is not on standard error"
    else
        ! grep -qF "$status" "$WORK/editor.err" || fail "'$status' went to standard error"
    fi
done <<'TABLE'
Filename|missing|Load Object Data|Cannot load missing.obs: No such file or directory; the scene is unchanged|yes
Filename|bad|Load Object Data|Cannot load bad.obs: line 12: vertex count 0 is outside 1..100; the scene is unchanged|yes
Filename|nodir/walk|Save Object Data|Cannot save: nodir/walk.obs: No such file or directory|yes
Filename|walk.obs|Save Object Data|Saved walk.obs (1 object)|no
Filename|walk.obs|Load Object Data|Loaded walk.obs (1 object)|no
Render Out:|nodir/one|Render!|Cannot write nodir/one.ppm: No such file or directory|yes
TABLE
test -s "$RUN_DIR/walk.obs" && test ! -e "$RUN_DIR/walk.obs.obs" || fail "walk.obs was not saved as typed"
RENDER_SHOWN=$(xdotool search --onlyvisible --name '^Render Window$' | head -n1)
[ -n "$RENDER_SHOWN" ] && close_window "$RENDER_SHOWN"   # the frame was still shown

click_widget "Multiple Frames"
type_into "End Frame:" 3
type_into "Render Out:" nodir/many
click_widget "Render!"
expect_status "Cannot write nodir/many.1.ppm: No such file or directory"
type_into "Render Out:" many
click_widget "Render!"
wait_until 20 sh -c 'grep -q "^text 1 Rendered many.1.ppm .. many.3.ppm and many.list in [0-9.]* s$" "$1"' sh "$WORK/editor.out" ||
    fail "status after a range: '$(panel_text 1)'"
test -s "$RUN_DIR/many.list" || fail "no many.list"
close_window "$(xdotool search --onlyvisible --name '^Render Window$' | head -n1)"

# ---- input in the order given: a frame typed into the panel, then "." over the Edit Screen ----
# Sent back to back: the panel acts on its input only when it repaints, so "." must
# wait for the typed frame (frame 5, then 6), however late the panel comes to it.
read -r fx fy < <(widget_centre "Frame")
xdotool mousemove --window "$PANEL" "$fx" "$fy" click 1 key --delay 0 ctrl+a BackSpace 5 Return \
    mousemove --window "$EDIT" 590 390 key --delay 0 period
expect_status "Frame 6"
type_into "Frame" 1
expect_status "Frame 1"

# ---- Delete Keyframe follows "." ------------------------------------------------------------
# Key the triangle at frame 10, go back to frame 1 with the spinner, and step to 10 with ".".
edit_keys period period period period period period period period period
drag_object 200 300 220 300 250 310
type_into "Frame" 1
wait_until 5 button_state_is 'Delete Keyframe' disabled || fail "Delete Keyframe enabled at frame 1"
edit_keys period period period period period period period period period
expect_status "Frame 10"
wait_until 5 button_state_is 'Delete Keyframe' enabled || fail "Delete Keyframe stale after '.' onto frame 10"
wait_until 5 edit_pixel_is 3 200 FF0000 || fail "no red border at the keyed frame 10"
click_widget "Delete Keyframe"
expect_status "Deleted the keys at frame 10"
wait_until 5 edit_pixel_is 3 200 000000 || fail "Delete Keyframe left the key at frame 10"
wait_until 5 button_state_is 'Delete Keyframe' disabled || fail "Delete Keyframe still enabled"

# ---- a refused edit says so and changes nothing --------------------------------------------
edit_keys period
edit_click 100 100            # picks the triangle's first vertex
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do edit_keys w; done
wait_until 10 sh -c 'grep -q "^text 1 Refused: the scene could not be saved any more" "$1"' sh "$WORK/editor.out" ||
    fail "a scale past what a file holds was not refused: '$(panel_text 1)'"
type_into "Filename" big
click_widget "Save Object Data"
expect_status "Saved big.obs (1 object)"
