# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up: the three windows with their titles, places and sizes; the Render
# Window hidden until the first render, which shows it and writes no file
# without a "Render Out:" label.
. "$(dirname "$0")/lib.sh"
start_editor

expect_equal "Edit Screen" "50 50 600 400 viewable" "$(window_geometry "$EDIT")"
# Beside the Edit Screen, where the 1280-pixel screen has room: 20 pixels to its right.
expect_equal "Render Window at start" "670 50 600 400 unmapped" "$(window_geometry "$RENDER")"

read -r x y width height state < <(window_geometry "$PANEL")
expect_equal "GLUI position" "50 500 viewable" "$x $y $state"
# Fitted to its controls: every widget inside, none far from the edges.
read -r right bottom < <(awk '$1 == "widget" {
        if ($2 + $4 > r) r = $2 + $4; if ($3 + $5 > b) b = $3 + $5 } END {print r, b}' \
    "$WORK/editor.out")
[ "$right" -le "$width" ] && [ "$bottom" -le "$height" ] ||
    fail "widgets reach ($right, $bottom) outside the ${width}x$height panel"
[ $((width - right)) -lt 40 ] && [ $((height - bottom)) -lt 40 ] ||
    fail "the ${width}x$height panel is not fitted to widgets ending at ($right, $bottom)"

# An empty scene: black, and no red border since no object has a key.
expect_equal "empty Edit Screen, border" "000000" "$(edit_pixel 3 200)"
expect_equal "empty Edit Screen, middle" "000000" "$(edit_pixel 300 200)"

click_widget "Render!"
wait_until 10 sh -c "xwininfo -id $RENDER | grep -q IsViewable" ||
    fail "Render! did not show the Render Window"
expect_equal "Render Window after Render!" "670 50 600 400 viewable" "$(window_geometry "$RENDER")"
expect_equal "files written without a label" "" "$(ls -A "$RUN_DIR")"
# Clicks on the Edit Screen land there with the Render Window shown.
draw_triangle 200 150 400 150 300 300 550 380
expect_status "Drew object 0 (3 points)"
echo "startup: ok"
