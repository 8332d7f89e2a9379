# SPDX-License-Identifier: GPL-3.0-or-later
# A long Render! runs in the background: the editor answers a key while it runs
# (how fast is printed; a busy machine may take longer, so only a hang fails), the
# panel shows its progress and Render! turns into Cancel; Cancel stops it, leaving
# the frames written, a list naming exactly those, the last of them in the Render
# Window and a status line that says so, and nothing is written after it; the
# progress bar then says in short how it ended, and stays so.
. "$(dirname "$0")/lib.sh"
start_editor

cp "$(dirname "$0")/../../examples/heavy.obs" "$RUN_DIR/heavy.obs"
type_into "Filename" heavy
click_widget "Load Object Data"
click_widget "Antialias"
type_into "Number Of Samples" 81
click_widget "Motion Blur"
type_into "Number Of Samples#2" 25
click_widget "Multiple Frames"
type_into "Render Out:" walk
click_widget "Render!"
wait_until 10 button_state_is "Cancel" enabled || fail "Render! did not turn into Cancel"
wait_until 30 grep -q '^progress frame [0-9]* of 100, ' "$WORK/editor.out" || fail "no progress shown"

# A key on the Edit Screen while frames are rendered: "." moves the Frame spinner
# from 1 to 2, and the panel prints the new value once it has drawn it. The pointer
# goes to the strip of the Edit Screen that the Render Window leaves visible.
frame_two_printed() { grep -q '^spinner Frame 2$' "$WORK/editor.out"; }
xdotool mousemove --window "$EDIT" 5 5
frame_two_printed && fail "the spinner was at 2 before the key"
pressed=$(date +%s%N)
xdotool key period
until frame_two_printed; do
    [ $(( $(date +%s%N) - pressed )) -lt 30000000000 ] || fail "the key was not handled within 30 s"
    sleep 0.005
done
answered_ms=$(( ($(date +%s%N) - pressed) / 1000000 ))
[ "$(button_state Cancel)" == enabled ] || fail "the render ended before the key was answered"
echo "key answered in $answered_ms ms during the render"

# Progress: the frame count and the remaining time once a frame is done.
wait_until 30 grep -q '^progress frame [0-9]* of 100, [0-9.]* s, [0-9.]* s left$' "$WORK/editor.out" ||
    fail "the progress never showed the remaining time"

# A second click cancels: the frames handed on before it are all that is written.
wait_until 30 test -e "$RUN_DIR/walk.2.ppm" || fail "no frame written"
written_before=$(ls "$RUN_DIR" | grep -c '^walk\.[0-9]*\.ppm$')
click_widget "Cancel"
wait_until 30 grep -q '^text 1 Cancelled after walk.1.ppm .. walk.[0-9]*.ppm; walk.list names them$' \
    "$WORK/editor.out" || fail "status line after Cancel: '$(panel_text 1)'"
written=$(ls "$RUN_DIR" | grep -c '^walk\.[0-9]*\.ppm$')
[ "$written" -lt 100 ] || fail "Cancel did not stop the render"
echo "$written_before frames written when Cancel was clicked, $written when the render stopped"
# Stopped means stopped: a second later no frame has been added.
sleep 1
[ "$(ls "$RUN_DIR" | grep -c '^walk\.[0-9]*\.ppm$')" -eq "$written" ] || fail "frames were written after Cancel"
expect_equal "status line" "Cancelled after walk.1.ppm .. walk.$written.ppm; walk.list names them" "$(panel_text 1)"
expect_equal "list file" "$(seq 1 "$written" | sed 's/^/walk./; s/$/.ppm/')" "$(cat "$RUN_DIR/walk.list")"
wait_until 10 button_state_is "Render!" enabled || fail "Cancel did not turn back into Render!"
button_state_is "Export" enabled || fail "Export is not offered for the frames written"

# The Render Window shows the last frame written, exactly.
window_matches() {
    import -window "$RENDER" "$WORK/shown.png" &&
        convert "$WORK/shown.png" -crop 600x400+0+0 +repage "$WORK/shown_rows.png" &&
        [ "$(compare -metric AE "$WORK/shown_rows.png" "$1" null: 2>&1)" == 0 ]
}
wait_until 10 window_matches "$RUN_DIR/walk.$written.ppm" ||
    fail "the Render Window is not walk.$written.ppm"

# The files are batch mode's, byte for byte (the first two frames suffice).
mkdir "$WORK/batch"
(cd "$WORK/batch" && "$TWEENLY_BINARY" -a81 -m25 1 2 "$RUN_DIR/heavy.obs" walk >/dev/null)
for frame in 1 2; do
    cmp "$RUN_DIR/walk.$frame.ppm" "$WORK/batch/walk.$frame.ppm" || fail "walk.$frame.ppm differs from batch mode's"
done

# The bar says briefly how the render ended, and ticking Live (whose pictures are
# polled like the render's) does not bring back the render's last progress.
last_progress() { grep '^progress ' "$WORK/editor.out" | tail -n1; }
expect_equal "progress bar after Cancel" "progress Cancelled: $written of 100 frames" "$(last_progress)"
click_widget "Live"
wait_until 10 grep -q '^checkbox Live on$' "$WORK/editor.out" || fail "Live was not ticked"
sleep 1
expect_equal "progress bar with Live ticked" "progress Cancelled: $written of 100 frames" "$(last_progress)"
button_state_is "Render!" enabled || fail "Render! did not stay Render! with Live ticked"
echo "background render: ok"
