# SPDX-License-Identifier: GPL-3.0-or-later
# Undo and redo over every kind of change, checked by the Edit Screen's pixels:
# each change alters the picture, Control+Z brings back exactly the picture from
# before it, Control+Y (or Control+Shift+Z) exactly the one after. Then the whole
# chain is undone back to the empty screen and redone to the end.
. "$(dirname "$0")/lib.sh"
start_editor

# A square for the Load step.
printf '%s\n' "Number of Objects: 1" "Object Number: 0" "Color: r: 255, g: 200, b: 0" \
    "Number of Vertices: 4" "Number of Keyframes: 1" "Keyframe for Frame 1" \
    "Vertex 0, x: 50, y: 50" "Vertex 1, x: 150, y: 50" "Vertex 2, x: 150, y: 150" \
    "Vertex 3, x: 50, y: 150" >"$RUN_DIR/square.obs"

edit_shot() { import -window root -crop 600x400+50+50 -depth 8 rgb:- | md5sum | cut -c1-32; }
edit_shot_is() { [ "$(edit_shot)" == "$1" ]; }
edit_shot_is_not() { [ "$(edit_shot)" != "$1" ]; }
status_starts_with() { [ "$(panel_text 1 | cut -c1-${#1})" == "$1" ]; }

# The picture once two looks 150 ms apart agree.
settled_shot() {
    local a b
    a=$(edit_shot)
    while sleep 0.15; b=$(edit_shot); [ "$a" != "$b" ]; do a=$b; done
    echo "$b"
}

expect_shot() {   # expect_shot WHAT HASH
    wait_until 10 edit_shot_is "$2" || fail "$1: the Edit Screen does not show what it should"
}

befores=()
afters=()
names=()
# step NAME PREPARE ACT [STATUS]: PREPARE (a press that selects) is not part of
# the change. A change that looks the same (inserting a vertex puts a second one
# on top of the first) names the status line it leaves instead.
step() {
    local name=$1 before after
    eval "$2"
    before=$(settled_shot)
    eval "$3"
    if [ -n "${4:-}" ]; then
        expect_status "$4"
    else
        wait_until 10 edit_shot_is_not "$before" ||
            fail "$name changed nothing on the screen (status: $(panel_text 1))"
    fi
    after=$(settled_shot)
    edit_keys ctrl+z
    expect_shot "undo of $name" "$before"
    wait_until 5 status_starts_with "Undid: " || fail "undo of $name: status '$(panel_text 1)'"
    if [ $(( ${#names[@]} % 2 )) -eq 0 ]; then edit_keys ctrl+y; else edit_keys ctrl+shift+z; fi
    expect_shot "redo of $name" "$after"
    names+=("$name"); befores+=("$before"); afters+=("$after")
}

empty=$(settled_shot)
# Ended by a right click on its first corner, which picks it whole: what a redo of
# the drawing selects.
step "drawing a triangle" "" \
    "edit_click 100 100 shift; edit_click 300 120 shift; edit_click 200 300 shift
     xdotool mousemove --window $EDIT 100 100 click 3"
step "dragging a vertex" "xdotool mousemove --window $EDIT 300 120 mousedown 1" \
    "xdotool mousemove --window $EDIT 350 160 mousemove --window $EDIT 400 200 mouseup 1"
edit_keys period period period period period period period period period
step "dragging the object at frame 10, which keys it" "xdotool mousemove --window $EDIT 100 100 mousedown 3" \
    "xdotool mousemove --window $EDIT 120 105 mousemove --window $EDIT 140 110 mouseup 3"
step "inserting a vertex" "" "edit_keys plus" "Inserted a vertex in object 0 (4 vertices)"
# The new vertex 3 sits on vertex 2 at (240, 310); the last hit picks it.
step "dragging the new vertex" "xdotool mousemove --window $EDIT 240 310 mousedown 1" \
    "xdotool mousemove --window $EDIT 280 330 mousemove --window $EDIT 300 330 mouseup 1"
step "deleting a vertex" "" "edit_keys minus"
step "rotating" "" "edit_keys d"
step "scaling" "" "edit_keys s"
step "Delete Keyframe" "" "click_widget 'Delete Keyframe'"
step "deleting the object" "edit_click 100 100" "edit_keys BackSpace"
step "loading a scene" "type_into Filename square" "click_widget 'Load Object Data'"

# The whole chain back to the empty screen, and forward again.
for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    edit_keys ctrl+z
    expect_shot "undoing the chain: ${names[$i]}" "${befores[$i]}"
done
edit_keys ctrl+z
expect_status "Nothing to undo"
expect_shot "the empty start" "$empty"
for ((i = 0; i < ${#names[@]}; i++)); do edit_keys ctrl+y; done
expect_shot "redoing the chain" "${afters[${#names[@]} - 1]}"
expect_status "Redid: Loaded square.obs (1 object)"

# ---- redo lands where each change was made; Control+Z and Escape during a drawing ----
spinner_shows() { grep '^spinner Frame ' "$WORK/editor.out" | tail -n1 | grep -qx "spinner Frame $1"; }
for ((i = 0; i <= ${#names[@]}; i++)); do edit_keys ctrl+z; done
expect_status "Nothing to undo"
type_into "Frame" 10
draw_triangle 100 100 300 120 200 300 550 380        # drawn at frame 10 (keyed at 1)
type_into "Frame" 15
xdotool mousemove --window "$EDIT" 300 120 mousedown 1 mousemove --window "$EDIT" 320 130 \
    mousemove --window "$EDIT" 330 140 mouseup 1        # a vertex dragged at frame 15
expect_status "Moved vertex 1 of object 0 at frame 15"
edit_keys ctrl+z
wait_until 5 spinner_shows 15 || fail "the undo of the drag is not at frame 15"
edit_keys ctrl+z
wait_until 5 spinner_shows 10 || fail "the undo of the drawing is not at frame 10"
edit_keys ctrl+y
expect_status "Redid: Drew object 0 (3 points)"
wait_until 5 spinner_shows 10 || fail "the redo of the drawing did not land on frame 10"
edit_keys ctrl+y
wait_until 5 spinner_shows 15 || fail "the redo of the drag did not land on frame 15"

# Two points of a new drawing: Control+Z takes them back one by one, never the drag.
edit_click 400 300 shift
edit_click 500 300 shift
edit_keys ctrl+z
expect_status "Took back the drawing's last point (1 point left)"
edit_keys ctrl+z
expect_status "Cancelled the drawing"
spinner_shows 15 || fail "taking back the drawing's points moved the frame"
edit_click 400 300 shift
edit_click 500 300 shift
edit_click 450 350 shift
edit_keys Escape
expect_status "Cancelled the drawing"
edit_click 550 380
edit_keys ctrl+z
expect_status "Undid: Moved vertex 1 of object 0 at frame 15"
echo "undo: ok"
