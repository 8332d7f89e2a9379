# SPDX-License-Identifier: GPL-3.0-or-later
# Render! with Multiple Frames, Motion Blur and a label writes the same PPM files
# and list file as batch mode does for the saved scene with the same options, and
# the Render Window shows the last frame rendered.
. "$(dirname "$0")/lib.sh"
start_editor

# A triangle that moves between its keys at frames 1 and 5.
draw_triangle 100 100 300 120 200 300
edit_keys period period period period
drag_object 200 300 260 320 320 330
saved_scene scene | grep -q "Keyframe for Frame 5" || fail "the triangle was not keyed at frame 5"

click_widget "Multiple Frames"
click_widget "Motion Blur"
type_into "End Frame:" 5
type_into "Render Out:" walk
click_widget "Render!"
# The list grows frame by frame: the render has ended once the status line says so.
status_starts_with() { [[ "$(panel_text 1)" == "$1"* ]]; }
wait_until 30 status_starts_with "Rendered walk.1.ppm .. walk.5.ppm and walk.list in " ||
    fail "the render did not end: '$(panel_text 1)'"
wait_until 10 sh -c "xwininfo -id $RENDER | grep -q IsViewable" ||
    fail "Render! did not show the Render Window"

mkdir "$WORK/batch"
(cd "$WORK/batch" && "$TWEENLY_BINARY" -m8 1 5 "$RUN_DIR/scene.obs" walk >/dev/null)
expect_equal "list file" "walk.1.ppm
walk.2.ppm
walk.3.ppm
walk.4.ppm
walk.5.ppm" "$(cat "$RUN_DIR/walk.list")"
for name in walk.list walk.1.ppm walk.2.ppm walk.3.ppm walk.4.ppm walk.5.ppm; do
    cmp "$RUN_DIR/$name" "$WORK/batch/$name" || fail "$name differs from batch mode's"
done
# Motion blur took part: the moving edge is blended, not a hard step.
[ "$(convert "$RUN_DIR/walk.3.ppm" -unique-colors txt:- | grep -vc '^#')" -gt 3 ] ||
    fail "frame 3 shows no blended colours"

# The Render Window, read back from the screen, is frame 5 pixel for pixel: every
# row and column of the image, none shifted.
window_matches_last_frame() {
    import -window "$RENDER" "$WORK/shown.png" &&
        convert "$RUN_DIR/walk.5.ppm" "$WORK/expected.png" &&
        convert "$WORK/shown.png" -crop 600x400+0+0 +repage "$WORK/shown_rows.png" &&
        [ "$(compare -metric AE "$WORK/shown_rows.png" "$WORK/expected.png" null: 2>&1)" == 0 ]
}
wait_until 10 window_matches_last_frame ||
    fail "the Render Window differs from walk.5.ppm in" \
        "$(compare -metric AE "$WORK/shown_rows.png" "$WORK/expected.png" null: 2>&1) pixels"
# How long a repaint of the 240,000 points takes on this machine's GL (a figure, not a check).
grep 'render window repaint' "$WORK/editor.out" | tail -n 3 || true

# This Frame Only renders the current frame, 5, to "<label>.ppm" with no list file.
click_widget "This Frame Only"
type_into "Render Out:" single
click_widget "Render!"
wait_until 30 test -s "$RUN_DIR/single.ppm" || fail "This Frame Only wrote no single.ppm"
cmp "$RUN_DIR/single.ppm" "$WORK/batch/walk.5.ppm" || fail "single.ppm is not frame 5"
[ ! -e "$RUN_DIR/single.list" ] || fail "This Frame Only wrote a list file"
echo "render: ok"
