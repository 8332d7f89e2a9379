# SPDX-License-Identifier: GPL-3.0-or-later
# The Render Window is the user's: moved and closed during a render, it stays
# closed while frames come in; Show Render Window brings it back where it was left,
# and so do ticking Live and the next Render!. The editor's keys work with the
# pointer over any of the three windows.
. "$(dirname "$0")/lib.sh"
start_editor

render_shown() { xdotool search --onlyvisible --name '^Render Window$' >/dev/null; }
shown_render_window() { xdotool search --onlyvisible --name '^Render Window$' | head -n1; }
status_starts_with() { [[ "$(panel_text 1)" == "$1"* ]]; }
render_at() { [ "$(window_geometry "$(shown_render_window)" | cut -d' ' -f1,2)" == "$1 $2" ]; }

# The heavy scene at the largest settings: frames keep coming for minutes.
cp "$(dirname "$0")/../../examples/heavy.obs" "$RUN_DIR/heavy.obs"
type_into "Filename" heavy
click_widget "Load Object Data"
wait_until 10 status_starts_with "Loaded heavy.obs (" || fail "heavy.obs was not loaded: '$(panel_text 1)'"
loaded=$(panel_text 1)
click_widget "Antialias"
type_into "Number Of Samples" 81
click_widget "Motion Blur"
type_into "Number Of Samples#2" 25
click_widget "Multiple Frames"
click_widget "Render!"
wait_until 30 render_shown || fail "Render! showed no Render Window"
RENDER=$(shown_render_window)
xdotool windowmove "$RENDER" 700 60
wait_until 10 render_at 700 60 || fail "the Render Window did not move: $(window_geometry "$RENDER")"
close_window "$RENDER"
# Frames go on arriving; the window stays closed.
frames_before=$(grep -c '^progress frame' "$WORK/editor.out")
wait_until 30 sh -c '[ "$(grep -c "^progress frame" "$1")" -gt "$2" ]' sh "$WORK/editor.out" "$frames_before" ||
    fail "the render made no progress"
sleep 1
render_shown && fail "a background frame reopened the Render Window the user closed"
click_widget "Show Render Window"
wait_until 10 render_shown || fail "Show Render Window showed nothing"
wait_until 10 render_at 700 60 || fail "the Render Window came back at $(window_geometry "$(shown_render_window)")"
click_widget "Cancel"
wait_until 30 status_starts_with "Cancelled after " || fail "Cancel did not end the render: '$(panel_text 1)'"
# Cheap pictures from here on: the window's behaviour is what counts.
checkbox_is() { [ "$(grep "^checkbox $1 " "$WORK/editor.out" | tail -n1)" == "checkbox $1 $2" ]; }
toggle() {   # toggle CHECKBOX on|off: clicks it and waits until the panel shows it so
    click_widget "$1"
    wait_until 10 checkbox_is "$1" "$2" || fail "the click on $1 was not taken"
}
toggle "Antialias" off
toggle "Motion Blur" off

# Closed again: Live brings it back, where it was.
close_window "$(shown_render_window)"
toggle "Live" on
wait_until 30 render_shown || fail "ticking Live did not show the Render Window"
wait_until 10 render_at 700 60 || fail "Live showed the Render Window at $(window_geometry "$(shown_render_window)")"
toggle "Live" off
close_window "$(shown_render_window)"
click_widget "This Frame Only"
click_widget "Render!"
wait_until 30 render_shown || fail "Render! did not show the Render Window again"
wait_until 10 render_at 700 60 || fail "Render! showed the Render Window at $(window_geometry "$(shown_render_window)")"

# The editor's keys over the Render Window and over the panel.
spinner_shows() { [ "$(grep '^spinner Frame ' "$WORK/editor.out" | tail -n1)" == "spinner Frame $1" ]; }
RENDER=$(shown_render_window)
xdotool mousemove --window "$RENDER" 300 200 key period
wait_until 10 spinner_shows 2 || fail "\".\" over the Render Window did not step the frame"
read -r x y < <(widget_centre "Delete Keyframe")   # a button: no text to type into
xdotool mousemove --window "$PANEL" "$x" "$y" key period
wait_until 10 spinner_shows 3 || fail "\".\" over the panel did not step the frame"
xdotool key comma
wait_until 10 spinner_shows 2 || fail "\",\" over the panel did not step back"
xdotool key o
wait_until 10 grep -q '^checkbox Onion Skin on$' "$WORK/editor.out" || fail "\"o\" over the panel did nothing"
xdotool key ctrl+z
expect_status "Undid: $loaded"
xdotool mousemove --window "$RENDER" 300 200 key ctrl+y
expect_status "Redid: $loaded"
# A key typed into a text field stays there.
type_into "Filename" "o.,"
xdotool mousemove --window "$PANEL" "$x" "$y"
click_widget "Save Object Data"
wait_until 10 test -s "$RUN_DIR/o.,.obs" || fail "\"o.,\" typed into Filename did not stay there"

# The panel keeps its width as the playback text grows to its longest.
panel_width() { window_geometry "$PANEL" | cut -d' ' -f3; }
width_before=$(panel_width)
click_widget "Multiple Frames"
click_widget "Render!"
wait_until 60 grep -q '^label Playback: frame 100 (100 of 100)$' "$WORK/editor.out" ||
    fail "the 100 frames did not arrive for playback"
sleep 0.5
expect_equal "panel width with the longest playback text" "$width_before" "$(panel_width)"
echo "render window: ok"
