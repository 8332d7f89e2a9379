# Nothing is lost: closing the Render Window only hides the preview (the process
# goes on, the next render shows it again); SIGTERM after drawing leaves the
# recovery copy, and the next start offers it with Restore, which brings the
# drawing back; closing the Edit Screen without unsaved changes leaves no copy.
. "$(dirname "$0")/lib.sh"
start_editor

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
wait_until 10 test -s "$RECOVERY_DIR/recovery.obs" || fail "no recovery copy in $RECOVERY_DIR"
[ -z "$(ls -A "$RUN_DIR")" ] || fail "the recovery copy went beside the user's files"
kill -TERM "$EDITOR_PID"
wait "$EDITOR_PID" 2>/dev/null || true
EDITOR_PID=""
test -s "$RECOVERY_DIR/recovery.obs" || fail "SIGTERM removed the recovery copy"

# ---- the next start offers it; Restore brings the triangle back ------------------------
launch_editor
expect_status "An unsaved scene from an earlier session was recovered: Restore or Discard"
[ "$(button_state Restore)" == enabled ] || fail "no Restore button"
[ "$(button_state Discard)" == enabled ] || fail "no Discard button"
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
wait_until 10 test ! -e "$RECOVERY_DIR/recovery.obs" || fail "saving left the recovery copy"
test ! -e "$RECOVERY_DIR/recovered.obs" || fail "the restored copy is still on offer"

# ---- an unsaved change, then closing the Edit Screen: the copy stays ------------------------
edit_click 300 120
edit_keys BackSpace
expect_status "Deleted object 0"
close_window "$EDIT"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the Edit Screen did not end the program"
EDITOR_PID=""
test -s "$RECOVERY_DIR/recovery.obs" || fail "closing with unsaved changes left no recovery copy"
grep -q '^Number of Objects: 0' "$RECOVERY_DIR/recovery.obs" || fail "the copy is not the last scene"

# ---- Discard at the next start; a clean close leaves nothing ------------------------------
launch_editor
expect_status "An unsaved scene from an earlier session was recovered: Restore or Discard"
click_widget "Discard"
expect_status "Discarded the recovered scene"
test ! -e "$RECOVERY_DIR/recovered.obs" || fail "Discard left the copy"
close_window "$PANEL"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the panel did not end the program"
EDITOR_PID=""
[ -z "$(ls -A "$RECOVERY_DIR")" ] || fail "a clean close left $(ls "$RECOVERY_DIR")"
