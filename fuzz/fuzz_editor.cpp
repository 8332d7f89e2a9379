// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's input rules and shape edits under random sequences of mouse and key
// events and control panel actions, on random starting scenes.
//
// The starting scene is as a file may hold it: up to ten objects of 1..100 vertices
// and 1..10 keys, coordinates below 1e7 in magnitude; some objects have their keys in ascending frame order from frame
// 1, as the editor keeps them, others any frames in any order. Then up to 256
// steps: presses, releases and motions with any buttons and modifiers anywhere in
// (and around) the Edit Screen, every editor key, the Frame spinner's arrows and
// typed values, Delete Keyframe, Save and Load of the scene file (good and
// garbage files), the selected object's keys picked, carried and deleted in the
// timeline, the drawing order, colours, and New; a file that Save writes must load
// again. After every step:
//   * counts within their limits (objects 0..10; vertices 1..100, and at least 3 for
//     objects made by the editor or starting in editor order; keys 1..10; the
//     pending drawing at most 100 points);
//   * objects made by the editor, and those that started in editor order, keep their
//     keys in strictly ascending frame order with frame 1 first;
//   * the current frame stays within the Frame spinner's 1..100;
//   * every vertex count is the count of every key (one count per object, checked
//     by reading every point of every key through interpolation at each key).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/control_panel.h"
#include "app/editor_reset.h"
#include "app/panel_controls.h"
#include "app/render_settings.h"
#include "editor/edit_input.h"
#include "editor/editor_state.h"
#include "files/scene_file.h"
#include "fuzz/fuzz_support.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "scene/scene.h"

namespace {

constexpr int MAX_STEPS = 256;

std::string work_directory;
bool trace = false;  // TWEENLY_FUZZ_TRACE=1: print each step, for writing up a finding
// TWEENLY_FUZZ_KEY_AT_FRAME_1=1: every starting object has a key at frame 1, which
// Delete Keyframe never removes. For long runs past a known finding (Delete Keyframe
// removing the only key of an object whose keys start later), so that it does not
// hide others; replays and CI leave it off.
bool steer_clear_of_only_key_deletion = false;
std::set<const SceneObject*> known;    // every record seen in the scene
std::set<const SceneObject*> ordered;  // records that must keep editor order

bool in_editor_order(const SceneObject& o) {
    if (o.keyframe_count < 1 || o.keyframes[0].frame != 1) return false;
    for (int k = 1; k < o.keyframe_count; ++k)
        if (o.keyframes[k].frame <= o.keyframes[k - 1].frame) return false;
    return true;
}

void start_editor() {
    reset_editor();
    edit_window_id = 1;
    render_window_id = 2;
    install_editor_hooks({});
    build_control_panel();
    editor_state.current_frame = 1;
    panel_controls.frame_spinner->set_int_val(1);
}

// A coordinate a scene file may hold: on the screen in whole pixels mostly, now and
// then anything below 1e7 in magnitude as "%g" writes it.
float loadable_coordinate(FuzzBytes& in, int extent) {
    if (in.byte() % 16 != 0) return static_cast<float>(in.in_range(0, extent));
    return static_cast<float>(in.in_range(-9999994, 9999994)) / static_cast<float>(in.in_range(1, 64));
}

void build_scene(FuzzBytes& in) {
    const int objects = in.in_range(0, MAX_OBJECTS);
    for (int i = 0; i < objects; ++i) {
        SceneObject* o = new_scene_object();
        const bool editor_order = in.byte() % 4 != 0;
        o->vertex_count = in.byte() % 8 == 0 ? in.in_range(1, MAX_VERTICES)
                                             : in.in_range(editor_order ? MIN_VERTICES : 1, 8);
        if (editor_order && o->vertex_count < MIN_VERTICES) o->vertex_count = MIN_VERTICES;
        o->keyframe_count = in.in_range(1, editor_order ? 4 : MAX_KEYFRAMES);
        o->red = in.in_range(0, 255);
        o->green = in.in_range(0, 255);
        o->blue = in.in_range(0, 255);
        int frame = 1;
        for (int k = 0; k < o->keyframe_count; ++k) {
            Keyframe& key = o->keyframes[k];
            if (editor_order) {
                key.frame = frame;
                frame += in.in_range(1, 30);
            } else {
                key.frame = in.any_int(-2, LAST_FRAME + 2);
            }
            if (steer_clear_of_only_key_deletion && k == 0 && !editor_order) key.frame = 1;
            for (int v = 0; v < o->vertex_count; ++v) {
                key.points[v].x = loadable_coordinate(in, 600);
                key.points[v].y = loadable_coordinate(in, 400);
            }
        }
        the_scene.objects[i] = o;
        the_scene.object_count = i + 1;
    }
}

void check_invariants(int step) {
    FUZZ_CHECK(the_scene.object_count >= 0 && the_scene.object_count <= MAX_OBJECTS, "step %d: %d objects",
               step, the_scene.object_count);
    std::set<const SceneObject*> present;
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject* o = the_scene.objects[i];
        FUZZ_CHECK(o != nullptr, "step %d: slot %d is empty", step, i);
        FUZZ_CHECK(present.insert(o).second, "step %d: record in two slots", step);
        if (!known.count(o)) {  // a record the editor made
            known.insert(o);
            ordered.insert(o);
        }
        FUZZ_CHECK(o->vertex_count >= 1 && o->vertex_count <= MAX_VERTICES, "step %d: object %d has %d vertices",
                   step, i, o->vertex_count);
        FUZZ_CHECK(o->keyframe_count >= 1 && o->keyframe_count <= MAX_KEYFRAMES, "step %d: object %d has %d keys",
                   step, i, o->keyframe_count);
        if (ordered.count(o)) {
            FUZZ_CHECK(o->vertex_count >= MIN_VERTICES, "step %d: object %d has %d vertices", step, i,
                       o->vertex_count);
            FUZZ_CHECK(in_editor_order(*o), "step %d: object %d's keys are out of order (first %d, %d keys)",
                       step, i, o->keyframes[0].frame, o->keyframe_count);
        }
        // Read every point of every key in use: ASan checks the counts against the record.
        Point2f out[MAX_VERTICES];
        for (int k = 0; k < o->keyframe_count; ++k)
            interpolate_object(*o, static_cast<float>(o->keyframes[k].frame), out);
    }
    // Records that left the scene may come back as new ones (the same address).
    for (auto it = known.begin(); it != known.end();) {
        if (present.count(*it)) {
            ++it;
        } else {
            ordered.erase(*it);
            it = known.erase(it);
        }
    }
    if (const SceneObject* pending = editor_state.pending_object)
        FUZZ_CHECK(pending->vertex_count >= 0 && pending->vertex_count <= MAX_VERTICES,
                   "step %d: pending drawing of %d points", step, pending->vertex_count);
    FUZZ_CHECK(editor_state.current_frame >= 1 && editor_state.current_frame <= LAST_FRAME,
               "step %d: current frame %d", step, editor_state.current_frame);
}

// After a load the scene's records are the file's: classify them as at the start.
void classify_loaded() {
    known.clear();
    ordered.clear();
    for (int i = 0; i < the_scene.object_count; ++i) {
        known.insert(the_scene.objects[i]);
        if (in_editor_order(*the_scene.objects[i]) && the_scene.objects[i]->vertex_count >= MIN_VERTICES)
            ordered.insert(the_scene.objects[i]);
    }
}

// Mouse positions in window pixels: mostly in and around the Edit Screen, now and
// then anywhere on a large screen (a drag may leave the window).
int mouse_x(FuzzBytes& in) { return in.byte() % 32 == 0 ? in.in_range(-10000, 10000) : in.in_range(-20, 620); }
int mouse_y(FuzzBytes& in) { return in.byte() % 32 == 0 ? in.in_range(-10000, 10000) : in.in_range(-20, 420); }

void set_scene_name(const std::string& name) {
    std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", name.c_str());
}

void print_scene() {
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& o = *the_scene.objects[i];
        std::fprintf(stderr, "  object %d: %d vertices, keys at", i, o.vertex_count);
        for (int k = 0; k < o.keyframe_count; ++k) std::fprintf(stderr, " %d", o.keyframes[k].frame);
        std::fprintf(stderr, " (%d keys)\n", o.keyframe_count);
    }
    std::fprintf(stderr, "  current frame %d, selected object %d vertex %d\n", editor_state.current_frame,
                 editor_state.selected_object, editor_state.selected_vertex);
}

void step(FuzzBytes& in) {
    static const unsigned char keys[] = {8, 127, '+', '-', ',', '.', 'a', 'd', 's', 'w', 'x', 0};
    const int op = in.byte() % 15;
    if (trace) {
        static const char* const names[] = {"mouse",     "mouse", "motion",      "motion",        "key",
                                             "key",       "spin",  "typed frame", "Delete Keyframe", "drawing",
                                             "drag",      "save/load", "timeline key", "order/colour", "new"};
        std::fprintf(stderr, "step: %s\n", names[op]);
    }
    switch (op) {
    case 0:
    case 1: {
        const int button = in.in_range(0, 2);
        const int state = in.in_range(0, 1);
        const int modifiers = in.in_range(0, 7);
        edit_mouse(button, state, modifiers, mouse_x(in), mouse_y(in));
        break;
    }
    case 2:
    case 3:
        edit_motion(mouse_x(in), mouse_y(in));
        break;
    case 4:
    case 5:
        edit_key(keys[in.byte() % sizeof keys]);
        break;
    case 6:
        panel_controls.frame_spinner->spin(in.in_range(-3, 3));
        break;
    case 7: {
        static const char* const typed[] = {"1", "100", "0", "101", "-5", "50", "abc", "99999999999", " 7", ""};
        panel_controls.frame_spinner->commit_number(typed[in.byte() % 10]);
        break;
    }
    case 8:
        panel_controls.delete_keyframe_button->click();
        break;
    case 9: {  // a drawing: shift-clicks, then a plain click
        const int points = in.in_range(0, 6);
        for (int i = 0; i < points; ++i) {
            const int x = mouse_x(in), y = mouse_y(in);
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x, y);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x, y);
        }
        const int x = mouse_x(in), y = mouse_y(in);
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, x, y);
        edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, x, y);
        break;
    }
    case 10: {  // a drag: press, motions, release
        const int button = in.in_range(0, 2);
        const int modifiers = in.in_range(0, 3);
        edit_mouse(button, BUTTON_DOWN, modifiers, mouse_x(in), mouse_y(in));
        const int moves = in.in_range(0, 8);
        for (int i = 0; i < moves; ++i) edit_motion(mouse_x(in), mouse_y(in));
        edit_mouse(button, BUTTON_UP, modifiers, mouse_x(in), mouse_y(in));
        break;
    }
    case 11: {  // Save or Load
        const int which = in.in_range(0, 3);
        if (which == 0) {
            // Whatever the edits did, a file that Save writes loads again.
            const std::string path = work_directory + "/scene.obs";
            std::remove(path.c_str());
            set_scene_name(work_directory + "/scene");
            on_save_button(0);
            if (std::FILE* saved = std::fopen(path.c_str(), "r")) {
                Scene back;
                const LoadResult loaded = read_scene(saved, back);
                std::fclose(saved);
                FUZZ_CHECK(loaded.ok, "a saved scene cannot be loaded: %s", loaded.reason.c_str());
                FUZZ_CHECK(back.object_count == the_scene.object_count, "saved %d objects of %d",
                           back.object_count, the_scene.object_count);
                free_scene(back);
            }
        } else if (which == 1) {
            set_scene_name(work_directory + "/scene");
            on_load_button(0);
            classify_loaded();
        } else if (which == 2) {
            set_scene_name(work_directory + "/garbage");
            on_load_button(0);
        } else {
            set_scene_name(work_directory + "/missing");
            on_load_button(0);
        }
        break;
    }
    case 12: {  // the selected object's key in the timeline: picked, then carried or deleted
        Control& timeline = *panel_controls.timeline_strip;
        timeline.press_frame(in.in_range(-2, LAST_FRAME + 2));
        if (in.byte() % 2 == 0) {
            timeline.drag_to_frame(in.in_range(-2, LAST_FRAME + 2));
            timeline.release_at_frame(in.in_range(-2, LAST_FRAME + 2));
        } else {
            timeline.release_at_frame(editor_state.current_frame);
            delete_picked_key();
        }
        break;
    }
    case 13: {  // the drawing order, or a colour (out of range ones too)
        const int which = in.in_range(0, 4);
        if (which < 4) move_selected_in_order(static_cast<OrderMove>(which));
        else set_selected_or_next_color(in.in_range(-5, 300), in.in_range(-5, 300), in.in_range(-5, 300));
        break;
    }
    case 14:
        new_scene();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    trace = std::getenv("TWEENLY_FUZZ_TRACE") != nullptr;
    steer_clear_of_only_key_deletion = std::getenv("TWEENLY_FUZZ_KEY_AT_FRAME_1") != nullptr;
    work_directory = make_private_directory("tweenly-fuzz-editor");
    // New writes a recovery copy: into the work folder, never the user's.
    setenv("XDG_STATE_HOME", (work_directory + "/state").c_str(), 1);
    std::FILE* garbage = std::fopen((work_directory + "/garbage.obs").c_str(), "wb");
    FUZZ_CHECK(garbage != nullptr, "garbage file");
    std::fputs("Number of Objects: 2\nObject Number: 0\nColor: r: 1, g: 2, b: 3\n\x01\x02", garbage);
    std::fclose(garbage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    start_editor();
    std::remove((work_directory + "/scene.obs").c_str());
    // Each input starts without the recovery copies of the ones before (New keeps one a time).
    std::error_code ignored;
    std::filesystem::remove_all(work_directory + "/state", ignored);
    build_scene(in);
    classify_loaded();
    if (trace) print_scene();
    check_invariants(0);
    for (int s = 1; s <= MAX_STEPS && !in.empty(); ++s) {
        step(in);
        if (trace) print_scene();
        check_invariants(s);
    }
    reset_editor();
    known.clear();
    ordered.clear();
    return 0;
}
