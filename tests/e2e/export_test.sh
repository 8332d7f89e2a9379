# SPDX-License-Identifier: GPL-3.0-or-later
# Export in the panel: once a Multiple Frames render has written the list file that
# "Render Out:" names, it turns that range into the file named in "Export To:", by
# extension, in the background; the GIF holds the rendered frames exactly (flat
# colours, no antialiasing), the MP4 plays them at 24 fps.
. "$(dirname "$0")/lib.sh"
start_editor
status_starts_with() { [[ "$(panel_text 1)" == "$1"* ]]; }

# A triangle that moves between its keys at frames 1 and 3.
draw_triangle 100 100 300 120 200 300
edit_keys period period
drag_object 200 300 260 320 320 330

# Before any range is rendered, Export does nothing.
type_into "Export To:" early.gif
click_widget "Export"
sleep 0.5
[ ! -e "$RUN_DIR/early.gif" ] || fail "Export worked before a Multiple Frames render"

# Vector names need no render: they are written from the scene in the editor,
# unsaved changes included.
type_into "Export To:" scene.svg
click_widget "Export"
wait_until 30 status_starts_with "Exported 100 frames of the scene to scene.svg in " ||
    fail "status line after the SVG export: '$(panel_text 1)'"
grep -q 'points="100,100 300,120 200,300"' "$RUN_DIR/scene.svg" ||
    fail "scene.svg does not hold the triangle drawn: $(grep -o 'points="[^"]*"' "$RUN_DIR/scene.svg" | head -1)"
type_into "Export To:" scene.json
click_widget "Export"
wait_until 30 status_starts_with "Exported 100 frames of the scene to scene.json in " ||
    fail "status line after the Lottie export: '$(panel_text 1)'"
expect_equal "Lottie layers and frames" "2 100" \
    "$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["layers"]), d["op"])' "$RUN_DIR/scene.json")"

click_widget "Multiple Frames"
type_into "End Frame:" 3
type_into "Render Out:" walk
click_widget "Render!"
wait_until 30 test -s "$RUN_DIR/walk.list" || fail "Render! wrote no walk.list"
wait_until 30 button_state_is Export enabled || fail "Export was not offered after the range"

type_into "Export To:" walk.gif
click_widget "Export"
wait_until 30 test -s "$RUN_DIR/walk.gif" || fail "Export wrote no walk.gif"
# The status line says when the export starts and how it ended.
wait_until 10 status_starts_with "Exported 3 frames of walk.list to walk.gif in " ||
    fail "status line after Export: '$(panel_text 1)'"
grep -q '^text 1 Exporting walk.list to walk.gif \.\.\.$' "$WORK/editor.out" ||
    fail "the status line never said that the export started"
expect_equal "GIF frames and delays" "600x400 4
600x400 4
600x400 5" "$(identify -format '%Wx%H %T\n' "$RUN_DIR/walk.gif")"
convert "$RUN_DIR/walk.gif" -coalesce -depth 8 "$WORK/shown_%d.ppm"
for frame in 1 2 3; do
    [ "$(compare -metric AE "$WORK/shown_$((frame - 1)).ppm" "$RUN_DIR/walk.$frame.ppm" null: 2>&1)" == 0 ] ||
        fail "GIF frame $frame differs from walk.$frame.ppm"
done

# The extension chooses the format.
type_into "Export To:" walk.png
click_widget "Export"
wait_until 30 test -s "$RUN_DIR/walk.png.list" || fail "Export wrote no walk.png.list"
expect_equal "PNG list" "walk.1.png
walk.2.png
walk.3.png" "$(cat "$RUN_DIR/walk.png.list")"

# Video, from the same list.
type_into "Export To:" walk.mp4
click_widget "Export"
wait_until 30 status_starts_with "Exported 3 frames of walk.list to walk.mp4 in " ||
    fail "status line after the MP4 export: '$(panel_text 1)'"
expect_equal "MP4 stream" "h264 600 400 24/1 3" \
    "$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate -of csv=p=0 "$RUN_DIR/walk.mp4" | tr ',' ' ')"

# A name that chooses no format says what to type; a failed export says why.
type_into "Export To:" walk.bmp
click_widget "Export"
expect_status "Nothing exported: walk.bmp does not end in .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json"
type_into "Export To:" ""
click_widget "Export"
expect_status "Nothing exported: type a file name ending in .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json into Export To"
type_into "Export To:" no/such/folder/walk.gif
click_widget "Export"
wait_until 10 status_starts_with "Export failed: " || fail "status line after a failed Export: '$(panel_text 1)'"
echo "export: ok"
