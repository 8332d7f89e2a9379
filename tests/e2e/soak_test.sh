# SPDX-License-Identifier: GPL-3.0-or-later
# A long random session in the real editor: a seeded stream of user actions over
# the Edit Screen, the control panel and the Render Window (drawing, picking,
# dragging, every editor key, frame stepping, every panel control with typed
# values, Save and Load of good, missing and hostile files, small renders, windows
# resized for a moment). It passes when the editor is still running at the end and
# its standard error holds no sanitizer report, when loads of refused files leave
# the scene as it was, when a render with a usable label writes its files, when the
# save made every 60 actions loads in batch mode, and when the final save loads in
# batch mode and, loaded and saved again in the editor, gives the same bytes.
#
#   soak_test.sh EDITOR TWEENLY [ACTIONS [SEED]]
#
# ACTIONS (or $SOAK_ACTIONS) defaults to 500; SEED (or $SOAK_SEED) to a fresh one,
# printed at the start. The same seed gives the same action stream. $SOAK_LOG, if
# set, names a file that receives the whole stream. A failure prints the seed and
# the stream's lines since the last save that was seen to complete.
. "$(dirname "$0")/lib.sh"

ACTIONS=${3:-${SOAK_ACTIONS:-500}}
SEED=${4:-${SOAK_SEED:-$(( $(date +%s%N) / 1000 % 1000000000 ))}}
[[ $ACTIONS =~ ^[0-9]+$ && $SEED =~ ^[0-9]+$ ]] || fail "ACTIONS and SEED must be numbers"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
echo "soak: seed $SEED, $ACTIONS actions (rerun: SOAK_SEED=$SEED SOAK_ACTIONS=$ACTIONS)"
RANDOM=$SEED

# ---- the action stream ------------------------------------------------------------------
# Generated up front in this shell (a subshell would reseed RANDOM), as one line
# per user action in terms of windows and widget names; the runner turns the
# lines into xdotool commands.
ACTS=()
COUNT=0          # random actions so far (syncs and render set-ups are extra)
POINTS=()        # Edit Screen positions where a vertex probably sits
NET_GROWTH=0     # 'w' presses minus 's' presses: keeps scaling from running away
SAVE_NAMES=(soak_a soak_b sub/soak nodir/soak "" "%s%n%d" "two words" "$(printf 'L%.0s' {1..299})")
GOOD_NAMES=(star walk bounce heavy soak_a soak_b sub/soak sync_1 sync_5)
HOSTILE_NAMES=(garbage truncated empty toomany hugecoord negative nancoord longline dir)
MISSING_NAMES=(missing nodir/missing "" "%s%n%d" "$(printf 'M%.0s' {1..310})")
LABELS=("" r r renders/r renders/r nodir/r "%d%s" "two words")
NUMBERS=(1 2 3 4 5 7 10 16 25 50 81 99 100 0 -5 200 99999 "" 3x +2)

rnd() { R=$(( RANDOM % $1 )); }
emit() { ACTS+=("$*"); }
act() { ACTS+=("$*"); COUNT=$((COUNT + 1)); }
pick_from() { local -n list=$1; rnd ${#list[@]}; PICKED=${list[$R]}; }
remember() {
    POINTS+=("$1 $2")
    if [ ${#POINTS[@]} -gt 60 ]; then POINTS=("${POINTS[@]:1}"); fi
}
edit_xy() { rnd 600; X=$R; rnd 400; Y=$R; }
# Near a remembered point (close enough to pick it) or, now and then, anywhere.
near_xy() {
    rnd 5
    if [ ${#POINTS[@]} -eq 0 ] || [ $R -eq 0 ]; then edit_xy; return; fi
    rnd ${#POINTS[@]}
    set -- ${POINTS[$R]}
    rnd 7; X=$(( $1 + R - 3 )); rnd 7; Y=$(( $2 + R - 3 ))
}
# Drag paths may leave the window: the editor takes whatever GLUT reports.
drag_xy() {
    rnd 10
    if [ $R -eq 0 ]; then rnd 700; X=$((R - 50)); rnd 500; Y=$((R - 50)); else edit_xy; fi
}
path() {   # path N: N points of a walk from (X, Y), as "x y x y ..."
    local n=$1 i
    PATH_XY=""
    for ((i = 0; i < n; i++)); do
        rnd 31; X=$((X + R - 15)); rnd 31; Y=$((Y + R - 15))
        if [ $X -lt -60 ]; then X=-60; fi; if [ $X -gt 660 ]; then X=660; fi
        if [ $Y -lt -60 ]; then Y=-60; fi; if [ $Y -gt 460 ]; then Y=460; fi
        PATH_XY+=" $X $Y"
    done
}

gen_polygon() {   # shift-clicks, then a plain click that commits and picks
    local n i button
    rnd 6; n=$((R + 2))
    for ((i = 0; i < n; i++)); do
        rnd 8; button=1; if [ $R -eq 0 ]; then button=2; elif [ $R -eq 1 ]; then button=3; fi
        edit_xy; act "eclick $X $Y $button shift"; remember $X $Y
    done
    rnd 3; if [ $R -gt 0 ]; then edit_xy; act "eclick $X $Y 1 none"; fi
}
gen_freehand() {  # control+left drags, sometimes continued, then a commit
    local strokes i
    rnd 3; strokes=$((R + 1))
    for ((i = 0; i < strokes; i++)); do
        edit_xy; local x0=$X y0=$Y
        rnd 40; path $((R + 3))
        act "edrag 1 ctrl $x0 $y0$PATH_XY"; remember $x0 $y0
    done
    rnd 3; if [ $R -gt 0 ]; then edit_xy; act "eclick $X $Y 1 none"; fi
}
gen_drag() {      # a pick and a drag with the left, middle or right button
    local button=$1
    near_xy; local x0=$X y0=$Y
    rnd 10; path $((R + 1))
    rnd 15; if [ $R -eq 0 ]; then drag_xy; PATH_XY+=" $X $Y"; fi
    act "edrag $button none $x0 $y0$PATH_XY"; remember $X $Y
}
gen_delete() {    # pick, then delete what was picked: room for drawing again
    local keys=(BackSpace Delete)
    local i
    for ((i = 0; i < 3; i++)); do
        near_xy; rnd 2; act "eclick $X $Y $((R * 2 + 1)) none"
        pick_from keys; act "ekey $X $Y $PICKED"
    done
}
gen_edit_key() {
    local keys=(BackSpace BackSpace Delete Delete plus plus minus minus a a d d s s s w comma comma
                period period period period A x Escape Return space ctrl+c ctrl+v ctrl+v ctrl+d)
    pick_from keys
    if [ "$PICKED" == w ] && [ $NET_GROWTH -ge 3 ]; then PICKED=s; fi
    case $PICKED in w) NET_GROWTH=$((NET_GROWTH + 1)) ;; s) NET_GROWTH=$((NET_GROWTH - 1)) ;; esac
    edit_xy; act "ekey $X $Y $PICKED"
}
gen_edit_other() {  # the presses that are neither drawing nor plain
    local mods=(alt ctrl ctrl+shift none none) buttons=(1 2 3 4 5)
    pick_from mods; local mod=$PICKED
    pick_from buttons
    near_xy; act "eclick $X $Y $PICKED $mod"
}
gen_panel() {
    rnd 100
    if   [ $R -lt 14 ]; then rnd 2; if [ $R -eq 0 ]; then act "pclick Frame up"; else act "pclick Frame down"; fi
    elif [ $R -lt 16 ]; then rnd 2; local arrow=up; if [ $R -eq 0 ]; then arrow=down; fi
                             rnd 41; act "phold Frame $arrow $((R - 20))"
    elif [ $R -lt 22 ]; then pick_from NUMBERS; act "ptype Frame $PICKED"
    elif [ $R -lt 30 ]; then act "pclick Delete Keyframe"
    elif [ $R -lt 38 ]; then pick_from SAVE_NAMES; act "ptype Filename $PICKED"; act "pclick Save Object Data"
    elif [ $R -lt 48 ]; then
        local kinds=(GOOD_NAMES HOSTILE_NAMES MISSING_NAMES); pick_from kinds; pick_from $PICKED
        act "ptype Filename $PICKED"; act "pclick Load Object Data"
    elif [ $R -lt 51 ]; then act "pclick Save Object Data"
    elif [ $R -lt 54 ]; then act "pclick Load Object Data"
    elif [ $R -lt 58 ]; then act "pclick Antialias"
    elif [ $R -lt 62 ]; then act "pclick Motion Blur"
    elif [ $R -lt 65 ]; then act "pclick Bartlett"
    elif [ $R -lt 68 ]; then act "pclick Box"
    elif [ $R -lt 71 ]; then act "pclick This Frame Only"
    elif [ $R -lt 74 ]; then act "pclick Multiple Frames"
    elif [ $R -lt 84 ]; then
        local fields=("Number Of Samples" "Number Of Samples#2" "Start Frame:" "End Frame:")
        pick_from fields; local field=$PICKED; pick_from NUMBERS
        rnd 4; if [ $R -eq 0 ]; then act "pfocus $field $PICKED"; else act "ptype $field $PICKED"; fi
    elif [ $R -lt 87 ]; then pick_from LABELS; act "ptype Render Out: $PICKED"
    elif [ $R -lt 91 ]; then gen_render
    elif [ $R -lt 96 ]; then rnd 455; local x=$R; rnd 313; act "pclickxy $x $R"
    else
        local keys=(Tab Escape Up Down Return space a period BackSpace)
        pick_from keys; rnd 455; local x=$R; rnd 313; act "pkey $x $R $PICKED"
    fi
}
# Render!, made cheap first: every number field gets a small value (typing into a
# disabled field changes nothing, and a disabled option is not used), so whatever
# the options are, a render is at most 3 frames of at most 4 x 3 passes.
gen_render() {
    rnd 4; emit "ptype Number Of Samples $((R + 1))"
    rnd 3; emit "ptype Number Of Samples#2 $((R + 1))"
    rnd 100; local start=$((R + 1))
    rnd 8; local end=$((start + R - 2))    # now and then before the start: no frame
    if [ $end -gt 100 ]; then end=100; fi; if [ $end -lt 1 ]; then end=1; fi
    emit "ptype Start Frame: $start"
    emit "ptype End Frame: $end"
    pick_from LABELS; emit "ptype Render Out: $PICKED"
    act "pclick Render!"
    emit "render-sync $PICKED"
}
gen_render_window() {
    local x y
    rnd 600; x=$R; rnd 400; y=$R
    rnd 4
    if [ $R -eq 3 ]; then   # any window resized for a moment, then put back
        local windows=(edit panel render); pick_from windows
        rnd 700; x=$((R + 1)); rnd 500; act "wsize $PICKED $x $((R + 1))"; return
    fi
    if [ $R -eq 0 ]; then rnd 3; act "rclick $x $y $((R + 1))"
    elif [ $R -eq 1 ]; then local keys=(period comma BackSpace w a); pick_from keys; act "rkey $x $y $PICKED"
    else X=$x; Y=$y; path 4; act "rdrag $x $y$PATH_XY"
    fi
}

generate() {
    local next_sync=60 name
    # First a scene, then files that Load must refuse: the scene stays as it was.
    act "ptype Filename star"; act "pclick Load Object Data"
    act "ptype Filename before_refusals"; act "pclick Save Object Data"
    for name in garbage missing truncated dir toomany; do
        act "ptype Filename $name"; act "pclick Load Object Data"
    done
    emit "sync-same before_refusals"
    while [ $COUNT -lt "$ACTIONS" ]; do
        rnd 100
        if   [ $R -lt 8 ]; then gen_polygon
        elif [ $R -lt 11 ]; then gen_freehand
        elif [ $R -lt 20 ]; then near_xy; act "eclick $X $Y 1 none"
        elif [ $R -lt 22 ]; then edit_xy; act "eclick $X $Y 1 none"
        elif [ $R -lt 26 ]; then gen_delete
        elif [ $R -lt 33 ]; then gen_drag 1
        elif [ $R -lt 41 ]; then gen_drag 3
        elif [ $R -lt 43 ]; then gen_drag 2
        elif [ $R -lt 46 ]; then gen_edit_other
        elif [ $R -lt 62 ]; then gen_edit_key
        elif [ $R -lt 97 ]; then gen_panel
        else gen_render_window
        fi
        if [ $COUNT -ge $next_sync ]; then emit "sync"; next_sync=$((COUNT + 60)); fi
        # Mostly actions come in a burst; now and then the editor sits idle between two.
        rnd 12; if [ $R -eq 0 ]; then rnd 10; emit "pause 0.0$R"; fi
    done
    emit "sync"
}

# ---- files in the editor's directory ------------------------------------------------------
EXAMPLES=$(cd "$(dirname "$0")/../../examples" && pwd)
prepare_files() {
    local d=$WORK/pristine
    mkdir -p "$d/sub" "$d/renders" "$d/dir.obs"
    for name in star walk bounce heavy; do cp "$EXAMPLES/$name.obs" "$d/"; done
    local i byte bytes=""
    for ((i = 0; i < 3000; i++)); do printf -v byte '\\%03o' $((RANDOM % 256)); bytes+=$byte; done
    printf "$bytes" >"$d/garbage.obs"
    head -c "$(( $(wc -c <"$d/walk.obs") / 2 ))" "$d/walk.obs" >"$d/truncated.obs"
    : >"$d/empty.obs"
    sed 's/^Number of Objects: 8$/Number of Objects: 11/' "$d/walk.obs" >"$d/toomany.obs"
    sed '0,/x: [0-9.]*/s//x: 1e30/' "$d/star.obs" >"$d/hugecoord.obs"
    sed '0,/x: [0-9.]*/s//x: nan/' "$d/star.obs" >"$d/nancoord.obs"
    sed '0,/Number of Vertices: [0-9]*/s//Number of Vertices: -5/' "$d/star.obs" >"$d/negative.obs"
    { printf 'Number of Objects: '; head -c 2000000 /dev/zero | tr '\0' 7; echo; } >"$d/longline.obs"
    # Where a vertex sits at frame 1 in the good files: places worth clicking.
    local x y
    while read -r x y; do remember "${x%.*}" "${y%.*}"; done < <(
        awk '/^Keyframe for Frame/ {k = $4} /^Vertex/ && k == 1 && NR % 7 == 0 {
                 gsub(/,/, ""); print $4, $6 }' "$d/star.obs" "$d/walk.obs" "$d/bounce.obs")
}
restore_files() { cp -a "$WORK/pristine/." "$RUN_DIR/"; }

# ---- running the stream -----------------------------------------------------------------------
declare -A WIDGET
read_widgets() {
    local name
    WIDGET=()
    while read -r name; do WIDGET[$name]=$(widget_centre "$name"); done < <(
        awk '$1 == "widget" { l = $6; for (i = 7; i <= NF; i++) l = l " " $i; print l }' \
            "$WORK/editor.out" | sort -u)
}
# xdotool key names for a text (the characters the streams above use).
keysyms() {
    local text=$1 i c
    KEYS=()
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case $c in
            [a-zA-Z0-9]) KEYS+=("$c") ;;
            ' ') KEYS+=(space) ;; '%') KEYS+=(percent) ;; '/') KEYS+=(slash) ;;
            '.') KEYS+=(period) ;; '-') KEYS+=(minus) ;; '+') KEYS+=(plus) ;;
            '_') KEYS+=(underscore) ;;
            *) fail "no key for '$c'" ;;
        esac
    done
}

CHAIN=()
add() { CHAIN+=("$@"); }
flush() {
    if [ ${#CHAIN[@]} -gt 0 ]; then
        xdotool "${CHAIN[@]}" || { check_editor "after line $DONE"; fail "xdotool failed"; }
        CHAIN=()
    fi
    check_editor "after line $DONE"
}
editor_healthy() {
    kill -0 "$EDITOR_PID" 2>/dev/null &&
        ! grep -qE 'AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|^==[0-9]+==' \
            "$WORK/editor.err"
}
check_editor() {
    if ! kill -0 "$EDITOR_PID" 2>/dev/null; then
        local status=0; wait "$EDITOR_PID" || status=$?
        EDITOR_PID=""
        fail "$1: the editor is gone (exit status $status)"
    fi
    editor_healthy || fail "$1: the editor's standard error holds a sanitizer report"
}
widget_args() {   # pointer onto a widget by name (minus the trailing words given)
    local w=${WIDGET[$1]:-}
    [ -n "$w" ] || fail "no widget named '$1'"
    add mousemove --window "$PANEL" -- $w
}
type_args() {     # replace a field's text, optionally without pressing Enter
    widget_args "$1"
    add click --delay 0 1 key --delay 0 ctrl+a BackSpace
    keysyms "$2"
    if [ ${#KEYS[@]} -gt 0 ]; then add key --delay 0 "${KEYS[@]}"; fi
    if [ "$3" == enter ]; then add key --delay 0 Return; fi
}

SYNCS=0

sync_editor() {   # save under a fresh name, wait for the file, check it in batch mode
    # (the editor handles events in order, so everything before has been done)
    SYNCS=$((SYNCS + 1))
    local name=sync_$SYNCS
    type_args Filename "$name" enter
    widget_args "Save Object Data"; add click --delay 0 1
    flush
    wait_until 180 test -s "$RUN_DIR/$name.obs" || {
        check_editor "waiting for $name.obs"
        fail "Save Object Data wrote no $name.obs (a scene that Save refuses, or a stuck editor)"
    }
    check_editor "after $name.obs"
    mkdir -p "$WORK/batch"
    (cd "$WORK/batch" && "$TWEENLY_BINARY" 1 1 "$RUN_DIR/$name.obs" check >/dev/null 2>"$WORK/batch.err") ||
        fail "batch mode cannot load $name.obs: $(cat "$WORK/batch.err")"
}
clear_run_dir() {   # what renders and saves left, and saves over the prepared files
    rm -rf "$RUN_DIR/sub" "$RUN_DIR/renders" "$WORK/batch"
    find "$RUN_DIR" -maxdepth 1 \( -name '*.ppm' -o -name '*.list' \) -delete
    restore_files
    read_widgets
}

run_action() {
    set -- $1
    local kind=$1; shift
    case $kind in
        eclick)   # X Y BUTTON MODIFIER
            add mousemove --window "$EDIT" -- "$1" "$2"
            if [ "$4" == none ]; then add click --delay 0 "$3"
            else add keydown --delay 0 "$4" click --delay 0 "$3" keyup --delay 0 "$4"; fi ;;
        edrag)    # BUTTON MODIFIER X0 Y0 X1 Y1 ...
            local button=$1 mod=$2; shift 2
            add mousemove --window "$EDIT" -- "$1" "$2"; shift 2
            if [ "$mod" != none ]; then add keydown --delay 0 "$mod"; fi
            add mousedown "$button"
            while [ $# -ge 2 ]; do add mousemove --window "$EDIT" -- "$1" "$2"; shift 2; done
            add mouseup "$button"
            if [ "$mod" != none ]; then add keyup --delay 0 "$mod"; fi ;;
        ekey) add mousemove --window "$EDIT" -- "$1" "$2" key --delay 0 "$3" ;;
        pclick) widget_args "$*"; add click --delay 0 1 ;;
        pclickxy) add mousemove --window "$PANEL" -- "$1" "$2" click --delay 0 1 ;;
        pkey) add mousemove --window "$PANEL" -- "$1" "$2" key --delay 0 "$3" ;;
        phold)    # a spinner arrow held and dragged up or down
            local w=${WIDGET["Frame $2"]}; set -- $w "$3"
            add mousemove --window "$PANEL" -- "$1" "$2" mousedown 1 sleep 0.2 \
                mousemove --window "$PANEL" -- "$1" $(($2 + $3)) sleep 0.1 mouseup 1 ;;
        ptype|pfocus)   # FIELD WORDS... VALUE: the value is the last word, maybe none
            local line=$* field value
            case $line in
                "Number Of Samples#2"*) field="Number Of Samples#2" ;;
                "Number Of Samples"*) field="Number Of Samples" ;;
                "Start Frame:"*) field="Start Frame:" ;; "End Frame:"*) field="End Frame:" ;;
                "Render Out:"*) field="Render Out:" ;; Filename*) field=Filename ;;
                Frame*) field=Frame ;; *) fail "unknown field in '$line'" ;;
            esac
            value=${line#"$field"}; value=${value# }
            if [ $kind == ptype ]; then type_args "$field" "$value" enter
            else type_args "$field" "$value" leave; fi ;;
        rclick) add mousemove --window "$RENDER" -- "$1" "$2" click --delay 0 "$3" ;;
        rkey) add mousemove --window "$RENDER" -- "$1" "$2" key --delay 0 "$3" ;;
        wsize)    # WINDOW WIDTH HEIGHT
            local id size
            case $1 in edit) id=$EDIT ;; panel) id=$PANEL ;; *) id=$RENDER ;; esac
            size=$(window_geometry "$id" | cut -d' ' -f3,4)
            add windowsize "$id" "$2" "$3" sleep 0.05 windowsize "$id" $size ;;
        pause) add sleep "$1" ;;
        rdrag)
            add mousemove --window "$RENDER" -- "$1" "$2" mousedown 1; shift 2
            while [ $# -ge 2 ]; do add mousemove --window "$RENDER" -- "$1" "$2"; shift 2; done
            add mouseup 1 ;;
        *) fail "unknown action '$kind'" ;;
    esac
}

# ---- the session ------------------------------------------------------------------------------
prepare_files
generate
if [ -n "${SOAK_LOG:-}" ]; then printf '%s\n' "${ACTS[@]}" >"$SOAK_LOG"; fi
echo "soak: ${#ACTS[@]} lines in the stream, $COUNT of them random actions"

DONE=0        # stream lines handed to xdotool so far (lines count from 1)
LAST_SYNC=0   # the line of the last sync: everything before it has been done
recent_actions() {
    local from=$(( DONE - 40 > LAST_SYNC - 5 ? LAST_SYNC - 5 : DONE - 40 )) i
    [ $from -ge 1 ] || from=1
    echo "--- the stream from line $from to $DONE (seed $SEED; the editor may lag the stream" \
        "by everything since the last sync at line $LAST_SYNC) ---"
    for ((i = from; i <= DONE && i <= ${#ACTS[@]}; i++)); do echo "$i: ${ACTS[$((i - 1))]}"; done
}
fail() {
    echo "FAIL: $*" >&2
    echo "rerun: SOAK_SEED=$SEED SOAK_ACTIONS=$ACTIONS (SOAK_LOG=FILE keeps the whole stream)" >&2
    recent_actions >&2
    exit 1
}

restore_files
start_editor
# Put the Render Window beside the Edit Screen rather than over it.
xdotool windowmove "$RENDER" 660 50
read_widgets

in_chain=0
RENDERS_CHECKED=0
for line in "${ACTS[@]}"; do
    DONE=$((DONE + 1))
    if [[ $line == sync || $line == sync-same* || $line == render-sync* ]]; then
        flush; in_chain=0
        sync_editor
        if [[ $line == sync-same* ]]; then
            cmp "$RUN_DIR/${line#sync-same }.obs" "$RUN_DIR/sync_$SYNCS.obs" ||
                fail "a refused load changed the scene"
        fi
        if [[ $line == "render-sync r" || $line == "render-sync renders/r" ]]; then
            label=${line#render-sync }
            [ -e "$RUN_DIR/$label.ppm" ] || [ -e "$RUN_DIR/$label.list" ] ||
                fail "Render! with the label $label wrote neither $label.ppm nor $label.list"
            RENDERS_CHECKED=$((RENDERS_CHECKED + 1))
        fi
        clear_run_dir
        LAST_SYNC=$DONE
    else
        run_action "$line"
        in_chain=$((in_chain + 1))
        if [ $in_chain -ge 25 ]; then flush; in_chain=0; fi
    fi
done
flush

# ---- the final save ---------------------------------------------------------------------------
type_args Filename final enter
widget_args "Save Object Data"; add click --delay 0 1
flush
wait_until 60 test -s "$RUN_DIR/final.obs" || fail "the final save wrote no final.obs"
mkdir -p "$WORK/batch"
(cd "$WORK/batch" && "$TWEENLY_BINARY" 1 1 "$RUN_DIR/final.obs" final >/dev/null 2>"$WORK/batch.err") ||
    fail "batch mode cannot load final.obs: $(cat "$WORK/batch.err")"
# Load another scene, then the final one, and save it again: the same bytes.
for step in "star Load" "final Load" "final_again Save"; do
    set -- $step
    type_args Filename "$1" enter
    widget_args "$2 Object Data"; add click --delay 0 1
done
flush
wait_until 60 test -s "$RUN_DIR/final_again.obs" || fail "saving the loaded final scene wrote nothing"
cmp "$RUN_DIR/final.obs" "$RUN_DIR/final_again.obs" ||
    fail "final.obs, loaded and saved again, differs: $(diff "$RUN_DIR/final.obs" "$RUN_DIR/final_again.obs" | head -n 20)"
sleep 0.5
check_editor "at the end"
echo "soak: $COUNT random actions, $SYNCS saves checked in batch mode, $RENDERS_CHECKED renders' files checked, $(grep -c '^Object Number' "$RUN_DIR/final.obs") objects at the end, ${SECONDS}s"
if [ -s "$WORK/editor.err" ]; then echo "--- the editor's standard error ---"; head -n 20 "$WORK/editor.err"; fi
echo "soak: ok"
