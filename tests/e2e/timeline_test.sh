# SPDX-License-Identifier: GPL-3.0-or-later
# The timeline's frame numbers, and the Frame spinner and the timeline showing the
# same frame in every picture of the panel, however the frame changes: the
# spinner's arrows, a typed frame, a click and a drag in the timeline, "." and ","
# over the Edit Screen and over the panel, the outlines playing, and a step while
# the spinner's field is being typed in.
. "$(dirname "$0")/lib.sh"
start_editor

# A triangle keyed at frames 1 and 5, so that Space has frames to play.
draw_triangle 100 100 300 100 200 300
edit_keys period period period period
drag_object 200 300 200 330 200 360
edit_click 550 380

# Every picture of the panel is printed as "frames shown: spinner <text>[ (typing)]
# timeline <frame> numbers <n> ... [<current>] ...".
shown_lines() { grep '^frames shown: ' "$WORK/editor.out"; }
last_shown() { shown_lines | tail -n1; }
# The spinner's text, the timeline's frame and its numbers agree in every picture
# shown so far: the current frame numbered (in brackets), and every tenth frame
# but those too close to it to be written beside it. (While the user types, the
# field shows the typing.)
all_shown_agree() {
    shown_lines | awk '
        {
            if ($4 == "(typing)" || $5 == "(typing)") next
            spinner = $4; timeline = $6
            if (spinner != timeline || index($0, " [" timeline "]") == 0) { print "disagree: " $0; bad = 1; next }
            for (tenth = 10; tenth <= 100; tenth += 10) {
                near = tenth - timeline; if (near < 0) near = -near
                if (near > 3 && index($0 " ", " " tenth " ") == 0) { print "no " tenth ": " $0; bad = 1 }
            }
        }
        END { exit bad }'
}
shows() { [[ "$(last_shown)" == "frames shown: spinner $1 timeline $1 numbers "* ]]; }
expect_shown() {   # expect_shown FRAME WHAT
    wait_until 5 shows "$1" || fail "$2: the panel shows '$(last_shown)'"
    all_shown_agree >"$WORK/disagreements" || fail "$2: $(head -n3 "$WORK/disagreements")"
}
expect_shown 5 "after the drawing"

# The centre of frame F's cell, in panel pixels.
timeline_x() {
    awk -v frame="$1" '$1 == "widget" && $6 == "Timeline" { x = $2; w = $4; y = $3 + $5 / 2 }
        END { printf "%d %d\n", x + (frame - 0.5) * w / 100, y }' "$WORK/editor.out"
}

# ---- the spinner ----------------------------------------------------------------------
click_widget "Frame up"
expect_shown 6 "the up arrow"
click_widget "Frame up"
click_widget "Frame up"
expect_shown 8 "the up arrow twice"
click_widget "Frame down"
expect_shown 7 "the down arrow"
type_into "Frame" 42
expect_shown 42 "42 typed"

# ---- the timeline ---------------------------------------------------------------------
read -r x y < <(timeline_x 60)
xdotool mousemove --window "$PANEL" "$x" "$y" click 1
expect_shown 60 "a click on frame 60"
read -r x10 y < <(timeline_x 10)
read -r x70 _ < <(timeline_x 70)
xdotool mousemove --window "$PANEL" "$x10" "$y" mousedown 1
for frame in 20 30 40 50 60; do
    read -r x _ < <(timeline_x "$frame")
    xdotool mousemove --window "$PANEL" "$x" "$y"
done
xdotool mousemove --window "$PANEL" "$x70" "$y" mouseup 1
expect_shown 70 "a drag from frame 10 to 70"

# ---- keys -------------------------------------------------------------------------------
edit_keys period period
expect_shown 72 "\".\" twice over the Edit Screen"
edit_keys comma comma comma
expect_shown 69 "\",\" three times over the Edit Screen"
read -r x y < <(widget_centre "Export")   # over the panel, on no field
xdotool mousemove --window "$PANEL" "$x" $((y + 30)) key period
expect_shown 70 "\".\" over the panel"

# ---- while the field is being typed in ---------------------------------------------------
# The field is clicked (in use, its text selected), then "." over the Edit Screen
# steps the frame: the field shows the new frame at once, and leaving it changes
# nothing.
click_widget "Frame"
wait_until 5 sh -c 'grep "^frames shown: " "$1" | tail -n1 | grep -q "^frames shown: spinner 70 (typing) "' sh "$WORK/editor.out" ||
    fail "the click did not put the field in use: '$(last_shown)'"
edit_keys period
wait_until 5 sh -c 'grep "^frames shown: " "$1" | tail -n1 | grep -q "^frames shown: spinner 71 (typing) timeline 71 "' sh "$WORK/editor.out" ||
    fail "a step while the field is in use: the panel shows '$(last_shown)'"
read -r x y < <(widget_centre "Frame")
xdotool mousemove --window "$PANEL" "$x" "$y" key Return
expect_shown 71 "Enter in the field after the step"
sleep 0.3
[ "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)" == "spinner Frame 71" ] ||
    fail "leaving the field took the frame back: $(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)"

# ---- the outlines playing -------------------------------------------------------------------
pictures_before=$(shown_lines | wc -l)
xdotool mousemove --window "$EDIT" 590 390 key space
expect_status "Playing frames 1 to 5 (Space stops)"
played_round() { [ $(( $(shown_lines | wc -l) - pictures_before )) -ge 8 ]; }
wait_until 30 played_round || fail "the panel showed $(( $(shown_lines | wc -l) - pictures_before )) frames while playing"
xdotool mousemove --window "$EDIT" 590 390 key space
wait_until 10 sh -c 'grep "^text 1 " "$1" | tail -n1 | grep -q "^text 1 Stopped at frame [1-5]$"' sh "$WORK/editor.out" ||
    fail "Space did not stop the outlines: '$(panel_text 1)'"
stopped=$(panel_text 1 | tr -dc 0-9)
expect_shown "$stopped" "stopped at frame $stopped"
echo "timeline: ok"
