# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end tests: a private Xvfb, the editor running in it, and
# helpers that act like a user (xdotool) and look like one (screenshots).
#
# A test script sources this file with the editor (built to print its widget map)
# as $1 and the shipped program as $2, calls start_editor, and drives it. Every
# wait is a bounded poll; Xvfb and the editor are always stopped on the way out.
set -euo pipefail

EDITOR_BINARY=$1
TWEENLY_BINARY=$2
export MESA_SHADER_CACHE_DISABLE=true
WORK=$(mktemp -d /tmp/tweenly-e2e-XXXXXX)
RUN_DIR=$WORK/run   # the editor's current directory: where its files land
mkdir -p "$RUN_DIR"
# The recovery copy goes here, never into the real home of whoever runs the tests.
export XDG_STATE_HOME=$WORK/state
RECOVERY_DIR=$XDG_STATE_HOME/tweenly
# And so do the editor's settings.
export XDG_CONFIG_HOME=$WORK/config
SETTINGS_FILE=$XDG_CONFIG_HOME/tweenly/editor.conf
XVFB_PID=""
EDITOR_PID=""
# The editor runs on at most two of the processors this test may use, as on the
# machine CI runs on: a render at the panel's largest settings, which the tests watch
# and cancel, lasts seconds there, and would be over within one on a machine with
# many; and editors of tests run side by side do not crowd each other's windows out.
# The two are those that were idlest over a tenth of a second, so that a busy machine's
# busiest processors are not the editor's only ones.
EDITOR_CPUS=$(/usr/bin/python3 - <<'PYTHON'
import os, time
def idle():
    with open("/proc/stat") as stat:
        fields = [line.split() for line in stat if line.startswith("cpu") and line[3].isdigit()]
    return {int(f[0][3:]): int(f[4]) + int(f[5]) for f in fields}
allowed = sorted(os.sched_getaffinity(0))
before = idle()
time.sleep(0.1)
after = idle()
idlest = sorted(allowed, key=lambda cpu: before.get(cpu, 0) - after.get(cpu, 0))[:2]
print(",".join(map(str, sorted(idlest))))
PYTHON
)

cleanup() {
    local status=$?
    set +e
    for pid in $EDITOR_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ "$status" -ne 0 ]; then
        echo "--- editor stderr ---"; cat "$WORK/editor.err" 2>/dev/null || true
        echo "--- the panel's last lines ---"
        grep -v '^widget' "$WORK/editor.out" 2>/dev/null | tail -n 12 || true
        echo "--- files ---"; ls -la "$RUN_DIR" 2>/dev/null || true
    fi
    rm -rf "$WORK"
    return "$status"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_until SECONDS COMMAND...: polls every 50 ms until COMMAND succeeds. SECONDS
# is what the step takes on a quiet machine; every wait is only a bound on a hang,
# so it allows four times as much, for a busy machine or the sanitizer build.
# A wait past its quiet-machine time is said on standard error, so that a run that
# is stopped from outside still shows where it was waiting.
wait_until() {
    local start now said=0
    start=$(date +%s%N)
    local quiet=$(( start + $1 * 1000000000 )) deadline=$(( start + $1 * 4 * 1000000000 ))
    shift
    until "$@"; do
        now=$(date +%s%N)
        [ "$now" -lt "$deadline" ] || return 1
        if [ "$said" -eq 0 ] && [ "$now" -ge "$quiet" ]; then
            echo "slow: still waiting for: $*" >&2
            said=1
        fi
        sleep 0.05
    done
}

# ---- display and program --------------------------------------------------------

start_display() {
    # Xvfb picks a free display number and writes it to the descriptor once it is ready.
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp \
        9>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 10 test -s "$WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$WORK/display")"
}

start_editor() {
    start_display
    launch_editor
}

# Starts the editor (again) on the running display; its output starts afresh.
launch_editor() {
    (cd "$RUN_DIR" && exec taskset -c "$EDITOR_CPUS" "$EDITOR_BINARY" >"$WORK/editor.out" 2>"$WORK/editor.err") &
    EDITOR_PID=$!
    wait_until 15 grep -q '^widgets done' "$WORK/editor.out" || fail "the panel never settled"
    EDIT=$(timeout 10 xdotool search --sync --name '^Edit Screen$' | head -n1)
    PANEL=$(timeout 10 xdotool search --sync --name '^GLUI$' | head -n1)
    RENDER=$(timeout 10 xdotool search --sync --name '^Render Window$' | head -n1)
}

# "x y width height viewable|unmapped" of a window, from the X server.
window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF}
        /Map State/ {m=($NF=="IsViewable") ? "viewable" : "unmapped"}
        END {print x, y, w, h, m}'
}

# ---- the control panel: widgets by name -------------------------------------------

# The centre of a widget in panel-window pixels, from the last layout the editor printed.
widget_centre() {
    awk -v name="$1" '
        $1 == "widget" {
            label = $6; for (i = 7; i <= NF; i++) label = label " " $i
            if (label == name) found = int($2 + $4 / 2) " " int($3 + $5 / 2)
        }
        END { if (found == "") exit 1; print found }' "$WORK/editor.out" ||
        fail "no widget named '$1'"
}

# Whether the panel has printed a layout with the widget (one shown only now and then).
widget_listed() { grep -q "^widget -\?[0-9]* -\?[0-9]* [0-9]* [0-9]* $1\$" "$WORK/editor.out"; }

click_widget() {
    local x y
    read -r x y < <(widget_centre "$1")
    xdotool mousemove --window "$PANEL" "$x" "$y" click 1
}

# Replaces the text of a text or number field and presses Enter.
type_into() {
    click_widget "$1"
    xdotool key ctrl+a BackSpace
    [ -n "$2" ] && xdotool type --delay 5 "$2"
    xdotool key Return
}

# The last text the panel printed for one of its lines below the columns
# (1: the status line, 2: unsaved changes).
panel_text() {
    awk -v key="text $1" 'index($0, key " ") == 1 || $0 == key { line = substr($0, length(key) + 2) }
        END { print line }' "$WORK/editor.out"
}

panel_text_is() { [ "$(panel_text "$1")" == "$2" ]; }

# Waits until the status line reads exactly TEXT.
expect_status() {
    wait_until 10 panel_text_is 1 "$1" ||
        fail "status line: expected '$1' but got '$(panel_text 1)'"
}

button_state_is() { [ "$(button_state "$1")" == "$2" ]; }

# Whether the panel last drew the button enabled or disabled.
button_state() {
    awk -v key="button $1" 'index($0, key " ") == 1 { state = substr($0, length(key) + 2) }
        END { print state }' "$WORK/editor.out"
}

# Closes a window as a window manager does when the user clicks its close box:
# WM_DELETE_WINDOW through WM_PROTOCOLS (Xvfb has no window manager). The system's
# python3, which has python3-xlib. Returns once the window is no longer shown, so the
# pointer's next events go to what lay beneath it.
close_window() {
    send_close "$1"
    wait_until 10 window_not_shown "$1" || fail "window $1 still shown after it was closed"
}

window_not_shown() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

send_close() {
    /usr/bin/python3 - "$1" <<'PYTHON' || fail "could not send WM_DELETE_WINDOW"
import sys
from Xlib import X, display, protocol
screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
delete = screen.intern_atom("WM_DELETE_WINDOW")
message = protocol.event.ClientMessage(window=window, client_type=screen.intern_atom("WM_PROTOCOLS"),
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=X.NoEventMask)
# A round trip, not only a flush: on a busy machine Xvfb may see this connection
# close before it reads the request, and then drops it (measured: one close in
# five lost with 8 tests on 2 processors).
screen.sync()
screen.close()
PYTHON
}

# ---- the Edit Screen ---------------------------------------------------------------

edit_click() {   # edit_click X Y [modifier]
    if [ -n "${3:-}" ]; then
        xdotool mousemove --window "$EDIT" "$1" "$2" keydown "$3" click 1 keyup "$3"
    else
        xdotool mousemove --window "$EDIT" "$1" "$2" click 1
    fi
}

edit_keys() {    # keys typed with the pointer over the Edit Screen
    xdotool mousemove --window "$EDIT" 590 390 key --delay 10 "$@"
}

# A triangle drawn with three shift-clicks, then a plain click on empty space (500,350
# unless given) that ends the drawing.
draw_triangle() {   # draw_triangle X1 Y1 X2 Y2 X3 Y3 [END_X END_Y]
    edit_click "$1" "$2" shift
    edit_click "$3" "$4" shift
    edit_click "$5" "$6" shift
    edit_click "${7:-500}" "${8:-350}"
}

# A right-button drag of the whole object under (X,Y), through (MID_X,MID_Y) to
# (TO_X,TO_Y): at a frame without a key it keys the object there.
drag_object() {     # drag_object X Y MID_X MID_Y TO_X TO_Y
    xdotool mousemove --window "$EDIT" "$1" "$2" mousedown 3 mousemove --window "$EDIT" "$3" "$4" \
        mousemove --window "$EDIT" "$5" "$6" mouseup 3
}

# ---- looking at the screen ------------------------------------------------------------

# The colour at a screen position as RRGGBB.
screen_pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr -d '#'
}

# The colour at an Edit Screen position; the window sits at (50, 50).
edit_pixel() { screen_pixel $((50 + $1)) $((50 + $2)); }
edit_pixel_is() { [ "$(edit_pixel "$1" "$2")" == "$3" ]; }   # edit_pixel_is X Y RRGGBB

# ---- files ----------------------------------------------------------------------------

# Saves the scene under NAME through the panel and prints the file, without the
# colour lines (colours come from the unseeded random generator).
saved_scene() {
    rm -f "$RUN_DIR/$1.obs"
    type_into "Filename" "$1"
    click_widget "Save Object Data"
    wait_until 10 test -s "$RUN_DIR/$1.obs" || fail "Save Object Data wrote no $1.obs"
    grep -v '^Color:' "$RUN_DIR/$1.obs"
}

expect_equal() {   # expect_equal WHAT EXPECTED ACTUAL
    [ "$2" == "$3" ] || fail "$1: expected
$2
but got
$3"
}

# Compares two scene texts: the same lines, with vertex coordinates equal within
# TOLERANCE.
scenes_close() {   # scenes_close TOLERANCE TEXT_A TEXT_B
    paste -d '|' <(echo "$2") <(echo "$3") | awk -F '|' -v tol="$1" '
        function coords(line, parts) {
            sub(/^Vertex/, "", line); gsub(/[^-0-9.e ]/, " ", line); split(line, parts, " ")
        }
        {
            if ($1 ~ /^Vertex/ && $2 ~ /^Vertex/) {
                coords($1, a); coords($2, b)
                if (a[1] != b[1]) bad = 1
                for (i = 2; i <= 3; i++) { d = a[i] - b[i]; if (d < 0) d = -d; if (d > tol) bad = 1 }
            } else if ($1 != $2) bad = 1
        }
        END { exit bad }'
}
