# SPDX-License-Identifier: GPL-3.0-or-later
# "Show Render in Edit Screen": the Edit Screen draws the renderer's own picture of
# the current frame, batch mode's to the pixel, under its outlines, dimmed when "Dim
# Render" is ticked; it follows edits and frame steps, leaves the Render Window
# hidden and the scene file as it was, and is kept in the editor's settings for the
# next start.
. "$(dirname "$0")/lib.sh"
start_editor

checkbox_is() { [ "$(grep "^checkbox $1 " "$WORK/editor.out" | tail -n1)" == "checkbox $1 $2" ]; }
toggle() {   # toggle CHECKBOX on|off: clicks it and waits until the panel shows it so
    click_widget "$1"
    wait_until 10 checkbox_is "$1" "$2" || fail "the click on $1 was not taken"
}
checkbox_is "Show Render in Edit Screen" off || fail "the option is not off at the first start"
checkbox_is "Dim Render" on || fail "Dim Render is not ticked at the first start"
test ! -e "$SETTINGS_FILE" || fail "a first start wrote $SETTINGS_FILE"

# Two triangles; the first keyed again at frame 5, 60 pixels lower, so that at frame
# 3 it moves and motion blur smears it.
draw_triangle 100 100 300 100 200 300
draw_triangle 350 80 560 140 480 330 20 380
edit_keys period period period period
drag_object 200 300 200 330 200 360
edit_click 20 380   # nothing selected: no crosses
edit_keys comma comma
wait_until 5 sh -c 'grep "^spinner Frame " "$1" | tail -n1 | grep -qx "spinner Frame 3"' sh "$WORK/editor.out" ||
    fail "the frame is not 3"
toggle "Antialias" on     # 16 samples
toggle "Motion Blur" on   # 8 sub-frames
mkdir "$WORK/batch"
saved_scene scene >/dev/null
cp "$RUN_DIR/scene.obs" "$WORK/before.obs"
# batch FRAME NAME: batch mode's picture of FRAME of the saved scene, as raw RGB.
batch() {
    (cd "$WORK/batch" && "$TWEENLY_BINARY" -a16 -m8 "$1" "$1" "$RUN_DIR/scene.obs" "$2" >/dev/null) ||
        fail "batch mode did not render frame $1"
    convert "$WORK/batch/$2.$1.ppm" -depth 8 "rgb:$WORK/batch/$2.rgb"
}
batch 3 moving

# The Edit Screen as raw RGB (it sits at (50, 50), 600 x 400).
edit_screen_rgb() { import -window root -crop 600x400+50+50 -depth 8 "rgb:$1"; }
# compare_with PICTURE BRIGHTNESS: the verdict on the last screenshot against the
# outlines (outlines.rgb) and PICTURE at BRIGHTNESS (1: exactly; 0.5: within one
# step, as GL rounds): "<wrong> <filled> <shared> <first wrong pixel>". A pixel is
# wrong unless it is the outline drawn there or, where no outline lies, the
# picture's; filled counts the picture's lit pixels outside the outlines, shared the
# lit pixels of the picture that the outlines' screenshot shows too.
compare_with() {
    /usr/bin/python3 - "$WORK/outlines.rgb" "$WORK/shot.rgb" "$1" "$2" >"$WORK/verdict" <<'PYTHON'
import sys
outlines, shot, picture = (open(name, "rb").read() for name in sys.argv[1:4])
brightness = float(sys.argv[4])
tolerance = 0 if brightness == 1 else 1
wrong = filled = shared = 0
first = ""
near = lambda a, b, slack: all(abs(x - y) <= slack for x, y in zip(a, b))
for i in range(0, 600 * 400 * 3, 3):
    pixel = bytes(round(c * brightness) for c in picture[i:i + 3])
    lit = picture[i:i + 3] != b"\0\0\0"
    if lit and near(outlines[i:i + 3], pixel, tolerance):
        shared += 1
    if outlines[i:i + 3] != b"\0\0\0":
        expected, slack = outlines[i:i + 3], 0   # the outline, drawn over the picture
    else:
        expected, slack = pixel, tolerance
        filled += lit
    if not near(shot[i:i + 3], expected, slack):
        wrong += 1
        if not first:
            first = "(%d, %d) is %s, not %s" % (i // 3 % 600, i // 3 // 600, shot[i:i + 3].hex(), expected.hex())
print(wrong, filled, shared, first)
PYTHON
}

# With the option off: the outlines alone, on black, are where the picture must not
# show. Their screenshot shares hardly a lit pixel with the picture (an outline is
# in its object's colour). The option is ticked again afterwards.
outlines_without() {   # outlines_without PICTURE BRIGHTNESS
    toggle "Show Render in Edit Screen" off
    wait_until 10 outlines_alone "$1" "$2" || fail "switched off, the picture stayed: $(cat "$WORK/verdict")"
    toggle "Show Render in Edit Screen" on
}
outlines_alone() {
    edit_screen_rgb "$WORK/outlines.rgb" && cp "$WORK/outlines.rgb" "$WORK/shot.rgb" && compare_with "$1" "$2" &&
        read -r _ filled shared _ <"$WORK/verdict" && [ "$shared" -lt $((filled / 4)) ]
}

# Every pixel of the screenshot is the outline drawn there or the picture's, and the
# picture has something to show outside them.
shot_is_picture_under_outlines() {   # shot_is_picture_under_outlines PICTURE BRIGHTNESS
    compare_with "$1" "$2" && read -r wrong filled _ <"$WORK/verdict" && [ "$wrong" -eq 0 ] && [ "$filled" -gt 10000 ]
}
explain() { echo "$(cat "$WORK/verdict") (pixels wrong, lit picture pixels outside the outlines, shared with them, the first wrong one)"; }

# What the Edit Screen last said lies under its outlines.
render_line() { grep '^edit render ' "$WORK/editor.out" | tail -n1; }
# Since the panel last printed CONFIRM (the sign that the last change was made), the
# Edit Screen has drawn, and its last drawing held its picture of FRAME to be
# current. (A change redraws the Edit Screen; the picture comes later, from a
# timer's poll, after the panel has printed what the change made of it.)
shows_current_since() {   # shows_current_since CONFIRM FRAME
    awk -v confirm="$1" -v want="edit render frame $2 current" '
        $0 == confirm { confirmed = NR } /^edit render / { drawn = NR; line = $0 }
        END { exit !(confirmed && drawn > confirmed && line == want) }' "$WORK/editor.out"
}

# expect_followed CONFIRM FRAME PICTURE WHAT: without any other help, the Edit Screen
# comes to show a current picture of FRAME once the panel has printed CONFIRM, and
# that screen is PICTURE under the outlines that are left once the option is
# switched off.
expect_followed() {
    wait_until 10 shows_current_since "$1" "$2" || fail "$4: the Edit Screen says '$(render_line)'"
    edit_screen_rgb "$WORK/followed.rgb"
    outlines_without "$3" 1
    cp "$WORK/followed.rgb" "$WORK/shot.rgb"
    shot_is_picture_under_outlines "$3" 1 || fail "$4: $(explain)"
}

# ---- on, dimmed by default ------------------------------------------------------------
[ "$(render_line)" == "edit render none" ] || fail "the Edit Screen shows a picture with the option off: $(render_line)"
wait_until 10 outlines_alone "$WORK/batch/moving.rgb" 1 || fail "the option is off, yet: $(explain)"
toggle "Show Render in Edit Screen" on
wait_until 10 shows_current_since "checkbox Show Render in Edit Screen on" 3 || fail "no current picture: $(render_line)"
edit_screen_rgb "$WORK/shot.rgb"
shot_is_picture_under_outlines "$WORK/batch/moving.rgb" 0.5 || fail "dimmed at frame 3: $(explain)"
[ "$(window_geometry "$RENDER" | awk '{print $5}')" == unmapped ] || fail "the Render Window was shown"
wait_until 10 grep -qx 'show_render_in_edit_screen 1' "$SETTINGS_FILE" || fail "the option was not saved"

# ---- Dim Render off: the picture as rendered ---------------------------------------------
toggle "Dim Render" off
picture_drawn_undimmed() { edit_screen_rgb "$WORK/shot.rgb" && shot_is_picture_under_outlines "$WORK/batch/moving.rgb" 1; }
wait_until 10 picture_drawn_undimmed || fail "not dimmed at frame 3: $(explain)"
grep -qx 'dim_render 0' "$SETTINGS_FILE" || fail "Dim Render was not saved: $(cat "$SETTINGS_FILE")"
saved_scene scene >/dev/null
cmp "$WORK/before.obs" "$RUN_DIR/scene.obs" || fail "the option changed the scene file"

# ---- it follows the frame and the edits ------------------------------------------------------
batch 4 moving
edit_keys period
expect_followed "spinner Frame 4" 4 "$WORK/batch/moving.rgb" "after \".\" to frame 4"
# The second triangle dragged 40 pixels left at frame 4 (a new key there). The onion
# skin, switched on after it, redraws the Edit Screen without asking for a picture.
drag_object 560 140 540 140 520 140
toggle "Onion Skin" on
saved_scene scene | grep -q "Keyframe for Frame 4" || fail "the drag did not key the second triangle at frame 4"
batch 4 moved
cmp -s "$WORK/batch/moving.rgb" "$WORK/batch/moved.rgb" && fail "the drag changed nothing at frame 4"
expect_followed "checkbox Onion Skin on" 4 "$WORK/batch/moved.rgb" "after dragging the second triangle"

# ---- kept for the next start ----------------------------------------------------------------
close_window "$EDIT"
wait_until 10 sh -c '! kill -0 "$1" 2>/dev/null' sh "$EDITOR_PID" || fail "closing the Edit Screen did not end the program"
EDITOR_PID=""
launch_editor
checkbox_is "Show Render in Edit Screen" on || fail "the option was not kept for the next start"
checkbox_is "Dim Render" off || fail "Dim Render was not kept for the next start"
type_into "Filename" scene
click_widget "Load Object Data"
expect_status "Loaded scene.obs (2 objects)"
toggle "Antialias" on
toggle "Motion Blur" on
batch 1 first
expect_followed "checkbox Motion Blur on" 1 "$WORK/batch/first.rgb" "frame 1 after a new start"
# How long a repaint of the Edit Screen takes on this machine's GL, with the picture
# scaled (dimmed or stale), as rendered, and without one (figures, not checks).
for picture in scaled "as rendered" none; do
    grep "^edit screen repaint .* ms, picture $picture\$" "$WORK/editor.out" | tail -n 3 || true
done
echo "edit render: ok"
