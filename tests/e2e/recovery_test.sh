# SPDX-License-Identifier: GPL-3.0-or-later
# Nothing is lost: closing the Render Window only hides the preview (the process
# goes on, the next render shows it again); SIGTERM after drawing leaves the
# recovery copy, and the next start offers it with Restore, which brings the
# drawing back; closing the Edit Screen without unsaved changes leaves no copy.
# Two editors of one user keep a copy each: one that closes cleanly leaves the
# other's, which the next start offers once the other is killed. With no copy
# possible, closing asks, also when only Control+Z would bring the work back; and
# Restore over an editor's own unsaved scene leaves both in copies, whatever the
# moment it is killed.
. "$(dirname "$0")/lib.sh"
start_editor

# The recovery copies in the folder (their locks aside), one a line.
recovery_copies() { ls "$RECOVERY_DIR" 2>/dev/null | grep '\.obs$' || true; }
copy_count_is() { [ "$(recovery_copies | grep -c .)" -eq "$1" ]; }
# What Restore and Discard act on, said beside them (the last text the panel drew there).
offer_text() { grep '^label Left by an earlier session: ' "$WORK/editor.out" | tail -n1 | cut -c7- || true; }
offer_pattern='^Left by an earlier session: 1 object, last changed [0-9-]{10} [0-9:]{8}$'
offer_shown() {
    panel_text_is 1 "An earlier session left an unsaved scene: Restore or Discard it" &&
        offer_text | grep -Eq "$offer_pattern" && button_state_is Restore enabled
}
expect_offer() {
    wait_until 10 offer_shown ||
        fail "expected the offer of a 1-object scene but the status line says '$(panel_text 1)' and the offer '$(offer_text)'"
}
# "x y width height" of a widget in the last layout the panel printed.
widget_rect() {
    awk -v name="$1" '$1 == "widget" {
            label = $6; for (i = 7; i <= NF; i++) label = label " " $i
            if (label == name) r = $2 " " $3 " " $4 " " $5
        }
        END { print r }' "$WORK/editor.out"
}

# ---- closing the Render Window -------------------------------------------------------
click_widget "Render!"
render_viewable() { [ "$(window_geometry "$RENDER" | cut -d' ' -f5)" == viewable ]; }
wait_until 10 render_viewable || fail "Render! showed no window"
close_window "$RENDER"
wait_until 10 sh -c '! xdotool search --name "^Render Window$" | grep -qx "$1"' sh "$RENDER" ||
    fail "the Render Window did not close"
sleep 0.5
kill -0 "$EDITOR_PID" 2>/dev/null || fail "closing the Render Window ended the program"
click_widget "Render!"
wait_until 10 xdotool search --onlyvisible --name '^Render Window$' >/dev/null ||
    fail "the next render did not show the Render Window again"
RENDER=$(xdotool search --onlyvisible --name '^Render Window$' | head -n1)
close_window "$RENDER"   # out of the way of the Edit Screen's pixels below

# ---- SIGTERM after drawing --------------------------------------------------------------
draw_triangle 100 100 300 120 200 300 550 380
expect_status "Drew object 0 (3 points)"
wait_until 10 panel_text_is 2 "Unsaved changes" || fail "no unsaved-changes mark"
wait_until 10 copy_count_is 1 || fail "no recovery copy in $RECOVERY_DIR"
[ "$(stat -c %a "$RECOVERY_DIR")" == 700 ] || fail "the recovery folder is not mode 700"
[ "$(stat -c %a "$RECOVERY_DIR/$(recovery_copies)")" == 600 ] || fail "the recovery copy is not mode 600"
[ -z "$(ls -A "$RUN_DIR")" ] || fail "the recovery copy went beside the user's files"
kill -TERM "$EDITOR_PID"
wait "$EDITOR_PID" 2>/dev/null || true
EDITOR_PID=""
copy_count_is 1 || fail "SIGTERM removed the recovery copy"
killed_copy=$(recovery_copies)

# ---- the next start offers it; Restore brings the triangle back ------------------------
launch_editor
expect_offer
[ "$(button_state Restore)" == enabled ] || fail "no Restore button"
[ "$(button_state Discard)" == enabled ] || fail "no Discard button"
# Other messages replace the status line's, and a long one makes it taller: the
# offer stays, and Restore and Discard stay where they are.
offered=$(offer_text)
restore_at=$(widget_rect Restore)
status_height=$(widget_rect "text 1" | cut -d' ' -f4)
[ -n "$restore_at" ] && [ -n "$status_height" ] || fail "no Restore or status line in the panel's layout"
edit_keys period
expect_status "Frame 2"
long_name=$(printf 'no-such-scene-%.0s' $(seq 12))
type_into "Filename" "$long_name"
click_widget "Load Object Data"
expect_status "Cannot load $long_name.obs: No such file or directory; the scene is unchanged"
status_grown() { [ "$(widget_rect "text 1" | cut -d' ' -f4)" -gt "$status_height" ]; }
wait_until 10 status_grown || fail "the long message did not make the status line taller"
[ "$(widget_rect Restore)" == "$restore_at" ] || fail "Restore moved from $restore_at to $(widget_rect Restore)"
[ "$(offer_text)" == "$offered" ] && button_state_is Restore enabled && button_state_is Discard enabled ||
    fail "the offer went with the status line's message: '$(offer_text)'"
edit_keys comma
click_widget "Restore"
expect_status "Restored the recovered scene (1 object)"
[ "$(button_state Restore)" == disabled ] || fail "Restore stays offered after restoring"
expect_equal "restored scene" "Number of Objects: 1
Object Number: 0
Number of Vertices: 3
Number of Keyframes: 1
Keyframe for Frame 1
Vertex 0, x: 100, y: 100
Vertex 1, x: 300, y: 120
Vertex 2, x: 200, y: 300" "$(saved_scene restored)"
expect_status "Saved restored.obs (1 object)"
wait_until 10 panel_text_is 2 "No unsaved changes" || fail "saving left the unsaved mark"
wait_until 10 copy_count_is 0 || fail "saving left a recovery copy: $(recovery_copies)"
test ! -e "$RECOVERY_DIR/$killed_copy" || fail "the restored copy is still on offer"

# ---- an unsaved change, then closing the Edit Screen: the copy stays ------------------------
edit_click 300 120
edit_keys d
expect_status "Rotated object 0 at frame 1"
close_window "$EDIT"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the Edit Screen did not end the program"
EDITOR_PID=""
copy_count_is 1 || fail "closing with unsaved changes left no recovery copy, or more than one: $(recovery_copies)"
grep -q '^Number of Objects: 1' "$RECOVERY_DIR/$(recovery_copies)" &&
    ! grep -q '^Vertex 1, x: 300, y: 120$' "$RECOVERY_DIR/$(recovery_copies)" || fail "the copy is not the last scene"

# ---- Discard at the next start; a clean close leaves nothing ------------------------------
launch_editor
expect_offer
click_widget "Discard"
expect_status "Discarded the recovered scene"
copy_count_is 0 || fail "Discard left the copy"
close_window "$PANEL"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the panel did not end the program"
EDITOR_PID=""
[ -z "$(ls -A "$RECOVERY_DIR")" ] || fail "a clean close left $(ls "$RECOVERY_DIR")"

# ---- two editors: one that closes cleanly leaves the other's copy ------------------------
launch_editor
draw_triangle 100 100 300 120 200 300 550 380
wait_until 10 copy_count_is 1 || fail "editor A wrote no recovery copy"
a_copy=$(recovery_copies)
A_PID=$EDITOR_PID
first_edit_screens=$(xdotool search --name '^Edit Screen$' | sort)
(cd "$RUN_DIR" && exec taskset -c "$EDITOR_CPUS" "$EDITOR_BINARY" >"$WORK/b.out" 2>"$WORK/b.err") &
B_PID=$!
EDITOR_PID="$A_PID $B_PID"   # both stopped on the way out
wait_until 15 grep -q '^widgets done' "$WORK/b.out" || fail "editor B's panel never settled"
B_EDIT=$(comm -13 <(echo "$first_edit_screens") <(xdotool search --name '^Edit Screen$' | sort) | head -n1)
[ -n "$B_EDIT" ] || fail "editor B showed no Edit Screen"
! grep -q '^label Left by an earlier session' "$WORK/b.out" || fail "editor B offered the copy of editor A, which runs"
close_window "$B_EDIT"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$B_PID" || fail "closing B's Edit Screen did not end B"
EDITOR_PID=$A_PID
[ "$(recovery_copies)" == "$a_copy" ] || fail "editor B's clean close took A's copy: '$(recovery_copies)'"
kill -KILL "$A_PID"
wait "$A_PID" 2>/dev/null || true
EDITOR_PID=""
launch_editor
expect_offer
click_widget "Restore"
expect_status "Restored the recovered scene (1 object)"
wait_until 10 sh -c '! ls "$1" | grep -qx "$2"' sh "$RECOVERY_DIR" "$a_copy" || fail "A's copy stays after Restore"
grep -q '^Vertex 1, x: 300, y: 120$' "$RECOVERY_DIR/$(recovery_copies)" || fail "the restored copy is not A's triangle"
close_window "$PANEL"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the panel did not end the program"
EDITOR_PID=""

# ---- no copy can be kept: closing a main window asks, and makes the window again -----------
chmod 777 "$RECOVERY_DIR"   # others may write it: no copies are kept there
rm -f "$RECOVERY_DIR"/*
launch_editor
expect_status "Recovery copies are off: $RECOVERY_DIR may be written by other users (make it mode 700)"
draw_triangle 100 100 300 120 200 300 550 380
expect_status "Drew object 0 (3 points)"
# The change's copy, due a moment later, fails and says so.
expect_status "Cannot write the recovery copy: $RECOVERY_DIR may be written by other users (make it mode 700)"
question_shown() { button_state_is "Save and Quit" enabled && button_state_is "Quit Without Saving" enabled &&
                   button_state_is "Keep Editing" enabled && widget_listed "Keep Editing"; }
question_gone() { button_state_is "Save and Quit" disabled && button_state_is "Keep Editing" disabled; }
still_running() { sleep 0.5; kill -0 "$EDITOR_PID" 2>/dev/null || fail "closing $1 ended the program with the work unsaved"; }
new_window() {   # new_window TITLE OLD_ID: the window of that title made again
    xdotool search --onlyvisible --name "^$1\$" | grep -vx "$2" | head -n1
}
close_window "$EDIT"
still_running "the Edit Screen"
wait_until 10 question_shown || fail "closing the Edit Screen asked nothing"
panel_text 1 | grep -q "^Cannot write the recovery copy: .*Save and Quit (to Filename), Quit Without Saving, or Keep Editing$" ||
    fail "status line: '$(panel_text 1)'"
wait_until 10 new_window "Edit Screen" "$EDIT" >/dev/null || fail "the Edit Screen was not made again"
EDIT=$(new_window "Edit Screen" "$EDIT")
[ "$(window_geometry "$EDIT" | cut -d' ' -f1,2,3,4)" == "50 50 600 400" ] ||
    fail "the Edit Screen came back at $(window_geometry "$EDIT")"
click_widget "Keep Editing"
expect_status "Still editing: the changes are unsaved"
wait_until 10 question_gone || fail "Keep Editing left the question"
# The triangle's outline crosses the 9 x 9 square around its corner at (300, 120).
drawing_shown() {
    import -window root -crop "9x9+$((50 + 296))+$((50 + 116))" -depth 8 txt:- | tail -n +2 | grep -qv '#000000'
}
wait_until 10 drawing_shown || fail "the drawing is not on the Edit Screen made again"

layouts=$(grep -c '^widgets done' "$WORK/editor.out")
close_window "$PANEL"
still_running "the panel"
wait_until 10 new_window GLUI "$PANEL" >/dev/null || fail "the panel was not made again"
PANEL=$(new_window GLUI "$PANEL")
# The panel made again takes clicks once its layout has settled.
wait_until 15 sh -c '[ "$(grep -c "^widgets done" "$1")" -gt "$2" ]' sh "$WORK/editor.out" "$layouts" ||
    fail "the panel made again never settled"
wait_until 10 question_shown || fail "closing the panel asked nothing"
type_into "Filename" "kept"
click_widget "Save and Quit"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "Save and Quit did not end the program"
EDITOR_PID=""
grep -q '^Vertex 1, x: 300, y: 120$' "$RUN_DIR/kept.obs" || fail "Save and Quit did not save the triangle"

launch_editor
draw_triangle 100 100 300 120 200 300 550 380
expect_status "Drew object 0 (3 points)"
close_window "$EDIT"
still_running "the Edit Screen"
wait_until 10 question_shown || fail "closing the Edit Screen asked nothing"
click_widget "Quit Without Saving"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "Quit Without Saving did not end the program"
EDITOR_PID=""

# ---- no copy can be kept: work that only the undo history holds makes closing ask too ------
chmod 775 "$RECOVERY_DIR"
launch_editor
expect_status "Recovery copies are off: $RECOVERY_DIR may be written by other users (make it mode 700)"
draw_triangle 100 100 300 120 200 300 550 380
expect_status "Drew object 0 (3 points)"
click_widget "New"
expect_status "New scene (Control+Z brings back the 1 object)"
wait_until 10 panel_text_is 2 "Unsaved changes" || fail "no unsaved-changes mark after New"
close_window "$EDIT"
still_running "the Edit Screen after New"
wait_until 10 question_shown || fail "closing the Edit Screen after New asked nothing"
wait_until 10 new_window "Edit Screen" "$EDIT" >/dev/null || fail "the Edit Screen was not made again"
EDIT=$(new_window "Edit Screen" "$EDIT")
click_widget "Keep Editing"
expect_status "Still editing: the changes are unsaved"
edit_keys ctrl+z
expect_status "Undid: New scene (Control+Z brings back the 1 object)"
wait_until 10 drawing_shown || fail "Control+Z did not bring the triangle back"
close_window "$EDIT"
still_running "the Edit Screen again"
wait_until 10 question_shown || fail "closing the Edit Screen again asked nothing"
click_widget "Quit Without Saving"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "Quit Without Saving did not end the program"
EDITOR_PID=""

# ---- Restore over this editor's own unsaved scene: a kill at any moment leaves both ---------
# Editor A draws a triangle at (100, 100) and is killed; editor B draws its own at
# (400, 50) and restores A's. Killed then, or after a Control+Z or a Control+Z and a
# Control+Y, B leaves both scenes in copies, and the next start offers both.
chmod 700 "$RECOVERY_DIR"
first_points() {   # the first point of every copy's scene, sorted, on one line
    for copy in $(recovery_copies); do grep -m1 '^Vertex 0,' "$RECOVERY_DIR/$copy" || true; done |
        sort | tr '\n' ';'
}
both_kept='Vertex 0, x: 100, y: 100;Vertex 0, x: 400, y: 50;'
kill_editor() {
    kill -KILL "$EDITOR_PID"
    wait "$EDITOR_PID" 2>/dev/null || true
    EDITOR_PID=""
}
for keys in "" "ctrl+z" "ctrl+z ctrl+y"; do
    rm -f "$RECOVERY_DIR"/*
    launch_editor
    draw_triangle 100 100 300 120 200 300 550 380
    wait_until 10 copy_count_is 1 || fail "editor A wrote no recovery copy"
    kill_editor
    launch_editor
    expect_offer
    draw_triangle 400 50 550 70 450 250 580 390
    expect_status "Drew object 0 (3 points)"
    wait_until 10 copy_count_is 2 || fail "editor B wrote no copy of its own: $(recovery_copies)"
    click_widget "Restore"
    expect_status "Restored the recovered scene (1 object); Control+Z brings back the 1 object it replaced"
    for key in $keys; do
        edit_keys "$key"
        case $key in
            ctrl+z) expect_status "Undid: Restored the recovered scene (1 object)" ;;
            ctrl+y) expect_status "Redid: Restored the recovered scene (1 object)" ;;
        esac
    done
    [ "$(first_points)" == "$both_kept" ] ||
        fail "after Restore ${keys:+then $keys }the copies hold '$(first_points)', not both scenes"
    kill_editor
    [ "$(first_points)" == "$both_kept" ] ||
        fail "killed after Restore ${keys:+then $keys }B left '$(first_points)', not both scenes"
    launch_editor
    wait_until 10 panel_text_is 1 "Earlier sessions left 2 unsaved scenes: Restore or Discard each in turn" ||
        fail "the next start did not offer both scenes: '$(panel_text 1)'"
    kill_editor
done
echo "recovery: ok"
