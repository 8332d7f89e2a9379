# SPDX-License-Identifier: GPL-3.0-or-later
# Seeing the animation in the editor: the timeline sets the frame as the Frame
# spinner does, the onion skin outlines the neighbouring keys, the live preview is
# batch mode's render of the current frame, and the frames of the last range play
# back in the Render Window exactly as they were written.
. "$(dirname "$0")/lib.sh"
start_editor

# A triangle keyed at frame 1 and, 60 pixels lower, at frame 5.
draw_triangle 100 100 300 100 200 300
edit_keys period period period period
drag_object 200 300 200 330 200 360
saved_scene scene | grep -q "Keyframe for Frame 5" || fail "the triangle was not keyed at frame 5"
edit_click 550 380   # nothing selected
read -r red green blue < <(grep -m1 '^Color:' "$RUN_DIR/scene.obs" | tr -dc '0-9 ' | awk '{print $1, $2, $3}')

# ---- the timeline -------------------------------------------------------------------

# The centre of frame F's cell, in panel pixels.
timeline_x() {
    awk -v frame="$1" '$1 == "widget" && $6 == "Timeline" { x = $2; w = $4; y = $3 + $5 / 2 }
        END { printf "%d %d\n", x + (frame - 0.5) * w / 100, y }' "$WORK/editor.out"
}
spinner_shows() { [ "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)" == "spinner Frame $1" ]; }

# Each click sets the frame and refreshes Delete Keyframe as the spinner does.
for case in "3 disabled" "5 enabled" "2 disabled"; do
    read -r frame state <<<"$case"
    read -r x y < <(timeline_x "$frame")
    xdotool mousemove --window "$PANEL" "$x" "$y" click 1
    wait_until 5 spinner_shows "$frame" || fail "a click on frame $frame of the timeline left the spinner at" \
        "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)"
    wait_until 5 button_state_is "Delete Keyframe" "$state" ||
        fail "Delete Keyframe is $(button_state "Delete Keyframe") at frame $frame, not $state"
done
# Dragging along it follows the mouse and ends at the frame under the release.
read -r x10 y < <(timeline_x 10)
read -r x60 _ < <(timeline_x 60)
xdotool mousemove --window "$PANEL" "$x10" "$y" mousedown 1 mousemove --window "$PANEL" $((x10 + 20)) "$y" \
    mousemove --window "$PANEL" "$x60" "$y" mouseup 1
wait_until 5 spinner_shows 60 || fail "a drag to frame 60 of the timeline did not set frame 60"
read -r x y < <(timeline_x 3)
xdotool mousemove --window "$PANEL" "$x" "$y" click 1
wait_until 5 spinner_shows 3 || fail "the timeline did not go back to frame 3"

# With the triangle selected, its key at frame 5 is carried to frame 8 and deleted
# there (Delete over the panel); Control+Z twice brings it back to frame 5.
xdotool mousemove --window "$EDIT" 200 330 click 3   # a right click on its corner at frame 3 selects it
read -r x5 y < <(timeline_x 5)
read -r x8 _ < <(timeline_x 8)
xdotool mousemove --window "$PANEL" "$x5" "$y" mousedown 1 mousemove --window "$PANEL" $((x5 + 4)) "$y" \
    mousemove --window "$PANEL" "$x8" "$y" mouseup 1
expect_status "Moved object 0's key from frame 5 to frame 8"
wait_until 5 spinner_shows 8 || fail "the carried key did not take the frame along"
xdotool key Delete
expect_status "Deleted object 0's key at frame 8"
xdotool key ctrl+z ctrl+z
wait_until 5 spinner_shows 5 || fail "undoing the move did not go back to frame 5"
saved_scene scene | grep -q "Keyframe for Frame 5" || fail "undo did not bring the key back to frame 5"
edit_click 550 380   # nothing selected again
read -r x y < <(timeline_x 3)
xdotool mousemove --window "$PANEL" "$x" "$y" click 1
wait_until 5 spinner_shows 3 || fail "the timeline did not go back to frame 3"

# ---- the onion skin -------------------------------------------------------------------

# "count dim full" of the pixels in rows Y-1..Y+1, x 130..269 of the Edit Screen (clear
# of the slanted sides):
# those lit at most at a third of the triangle's colour (and not black), and those at
# its full colour.
row_pixels() {
    import -window root -crop "140x3+180+$((50 + $1 - 1))" -depth 8 txt:- | tail -n +2 |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p' |
        awk -v r="$red" -v g="$green" -v b="$blue" '
        { if ($1 == r && $2 == g && $3 == b) full++
          else if ($1 + $2 + $3 > 0 && $1 <= r / 3 + 2 && $2 <= g / 3 + 2 && $3 <= b / 3 + 2) dim++ }
        END { print dim + 0, full + 0 }'
}
# The triangle's top edge: at y 100 at its key at frame 1, 160 at its key at frame 5,
# 130 at frame 3, where it is drawn.
outlines_are() {   # outlines_are "<row 100>" "<row 130>" "<row 160>": each "dim full" with * for any
    local row expected actual
    for row in 100 130 160; do
        expected=$1; shift
        actual=$(row_pixels "$row")
        [[ "$actual" == $expected ]] || return 1
    done
}
dashes="[3-9][0-9] 0"   # dashed: about half of the 140 pixels lit, dimmed
outlines_are "0 0" "0 1[0-9][0-9]" "0 0" || fail "before the onion skin: rows 100/130/160 are" \
    "$(row_pixels 100) / $(row_pixels 130) / $(row_pixels 160)"
edit_keys o
wait_until 5 grep -q '^checkbox Onion Skin on$' "$WORK/editor.out" || fail "\"o\" did not check Onion Skin"
wait_until 5 outlines_are "$dashes" "0 1[0-9][0-9]" "$dashes" || fail "with the onion skin: rows 100/130/160 are" \
    "$(row_pixels 100) / $(row_pixels 130) / $(row_pixels 160)"
click_widget "Onion Skin"
wait_until 5 outlines_are "0 0" "0 1[0-9][0-9]" "0 0" || fail "the checkbox did not switch the onion skin off"

# ---- the live preview ------------------------------------------------------------------

window_matches() {
    import -window "$RENDER" "$WORK/shown.png" &&
        convert "$WORK/shown.png" -crop 600x400+0+0 +repage "$WORK/shown_rows.png" &&
        [ "$(compare -metric AE "$WORK/shown_rows.png" "$1" null: 2>&1)" == 0 ]
}
expect_window() {   # expect_window PPM WHAT
    wait_until 10 window_matches "$1" || fail "$2: the Render Window differs from $(basename "$1") in" \
        "$(compare -metric AE "$WORK/shown_rows.png" "$1" null: 2>&1) pixels"
}
mkdir "$WORK/batch"
click_widget "Antialias"
click_widget "Live"
(cd "$WORK/batch" && "$TWEENLY_BINARY" -a16 3 4 "$RUN_DIR/scene.obs" live >/dev/null)
expect_window "$WORK/batch/live.3.ppm" "Live at frame 3"
xdotool mousemove --window "$EDIT" 5 5 key period   # the strip the Render Window leaves visible
expect_window "$WORK/batch/live.4.ppm" "Live after \".\""
xdotool key ctrl+z   # undoes the key at frame 5: the triangle stands still
cp "$RUN_DIR/scene.obs" "$WORK/moving.obs"
saved_scene still | grep -q "Keyframe for Frame 5" && fail "Control+Z did not undo the key at frame 5"
(cd "$WORK/batch" && "$TWEENLY_BINARY" -a16 4 4 "$RUN_DIR/still.obs" still >/dev/null)
expect_window "$WORK/batch/still.4.ppm" "Live after an undo"
cmp -s "$WORK/batch/still.4.ppm" "$WORK/batch/live.4.ppm" && fail "the undo changed nothing at frame 4"
xdotool mousemove --window "$EDIT" 5 5 key ctrl+y
click_widget "Live"

# ---- playback ------------------------------------------------------------------------

click_widget "Multiple Frames"
type_into "End Frame:" 5
type_into "Render Out:" walk
click_widget "Render!"
expect_status_prefix() { [[ "$(panel_text 1)" == "$1"* ]]; }
wait_until 30 expect_status_prefix "Rendered walk.1.ppm .. walk.5.ppm and walk.list in " ||
    fail "status line after the range: '$(panel_text 1)'"
(cd "$WORK/batch" && "$TWEENLY_BINARY" -a16 1 5 "$WORK/moving.obs" walk >/dev/null)
for frame in 1 2 3 4 5; do
    cmp "$RUN_DIR/walk.$frame.ppm" "$WORK/batch/walk.$frame.ppm" || fail "walk.$frame.ppm is not batch mode's"
done
cmp -s "$RUN_DIR/walk.1.ppm" "$RUN_DIR/walk.5.ppm" && fail "the triangle did not move"
expect_window "$RUN_DIR/walk.5.ppm" "after the range"

playback_label() { grep '^label Playback: ' "$WORK/editor.out" | tail -n1; }
# The arrows step through the frames, wrapping round at either end.
for case in "Right 1" "Right 2" "Left 1" "Left 5" "Left 4"; do
    read -r key frame <<<"$case"
    xdotool mousemove --window "$RENDER" 300 200 key "$key"
    expect_window "$RUN_DIR/walk.$frame.ppm" "$key to frame $frame"
    wait_until 5 sh -c "[ \"\$(grep '^label Playback: ' '$WORK/editor.out' | tail -n1)\" = 'label Playback: frame $frame ($frame of 5)' ]" ||
        fail "after $key: $(playback_label)"
done
# Space plays in a loop and pauses; the frame it pauses at is its file. (How fast
# frames come is the machine's business: a busy one only takes longer.)
shown_before=$(grep -c '^label Playback: ' "$WORK/editor.out")
shown_since() { echo $(( $(grep -c '^label Playback: ' "$WORK/editor.out") - shown_before )); }
played_round() { [ "$(shown_since)" -ge 6 ]; }
xdotool key space
wait_until 30 played_round || fail "playing showed only $(shown_since) frames"
xdotool key space
label_settled() { local label; label=$(playback_label); sleep 0.5; [ "$(playback_label)" == "$label" ]; }
wait_until 30 label_settled || fail "space did not pause"
frame=$(playback_label | sed 's/^label Playback: frame \([0-9]*\) .*/\1/')
expect_window "$RUN_DIR/walk.$frame.ppm" "paused at frame $frame"
[ "$(playback_label)" == "label Playback: frame $frame ($frame of 5)" ] || fail "space did not pause"

# ---- Space over the Edit Screen plays the outlines ------------------------------------
# The pointer on the strip of the Edit Screen the Render Window leaves uncovered.
spinner_steps_before=$(grep -c '^spinner Frame ' "$WORK/editor.out")
spinner_steps() { echo $(( $(grep -c '^spinner Frame ' "$WORK/editor.out") - spinner_steps_before )); }
went_round() { [ "$(spinner_steps)" -ge 6 ]; }   # frames 1 to 5 and round again
xdotool mousemove --window "$EDIT" 10 200 key space
expect_status "Playing frames 1 to 5 (Space stops)"
wait_until 30 went_round || fail "playing the outlines stepped the Frame spinner $(spinner_steps) times"
xdotool mousemove --window "$EDIT" 10 200 key space
wait_until 10 sh -c 'grep "^text 1 " "$1" | tail -n1 | grep -q "^text 1 Stopped at frame [1-5]$"' sh "$WORK/editor.out" ||
    fail "Space did not stop the outlines: '$(panel_text 1)'"
stopped=$(panel_text 1 | tr -dc 0-9)
spinner_shows "$stopped" || fail "stopped at frame $stopped but the spinner shows another"

# The Playback line names what the Render Window shows: a frame rendered alone, a
# live picture.
playback_label_is() { [ "$(playback_label)" == "label Playback: $1" ]; }
click_widget "This Frame Only"
click_widget "Render!"
wait_until 10 playback_label_is "frame $stopped (This Frame Only)" || fail "after This Frame Only: $(playback_label)"
click_widget "Live"
xdotool mousemove --window "$EDIT" 5 5 key period
wait_until 10 playback_label_is "frame $((stopped + 1)) (Live)" || fail "with Live on: $(playback_label)"
echo "animation: ok"
