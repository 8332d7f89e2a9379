// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/clipboard.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/selection.h"
#include "files/scene_file.h"
#include "scene/shape_edits.h"

// ---- the core ----

void offset_object(SceneObject& record, float dx, float dy) {
    // Only the keys and vertices in use are moved, and all of them by the same amount, so the
    // object keeps its shape and motion and just sits elsewhere.
    for (int k = 0; k < record.keyframe_count; ++k) {
        Point2f* points = record.keyframes[k].points;
        for (int v = 0; v < record.vertex_count; ++v) {
            points[v].x = static_cast<float>(static_cast<double>(points[v].x) + dx);
            points[v].y = static_cast<float>(static_cast<double>(points[v].y) + dy);
        }
    }
}

// All or nothing: when the scene lacks room for the whole list, no record is added and the
// returned list is empty. Otherwise it holds the new indexes in ascending order.
std::vector<int> add_copies(Scene& scene, const std::vector<SceneObject>& objects, float dx, float dy) {
    std::vector<int> added;
    // The cast needs object_count to be no more than MAX_OBJECTS, since a negative difference
    // would turn into a huge unsigned room.
    if (objects.size() > static_cast<std::size_t>(MAX_OBJECTS - scene.object_count)) return added;
    for (const SceneObject& object : objects) {
        SceneObject* record = new_scene_object();
        *record = object;
        offset_object(*record, dx, dy);
        // The index is noted before the count grows: with 3 objects in the scene, 3 is recorded,
        // the copy goes to slot 3 and the count becomes 4.
        added.push_back(scene.object_count);
        scene.objects[scene.object_count++] = record;
    }
    return added;
}

// Points are written only when the result is `made` or `replaced`; the other results return before
// the copy at the end, so the caller can drop its undo state for them.
KeyPaste paste_key_shape(SceneObject& record, int frame, const Point2f* points, int vertex_count) {
    if (vertex_count != record.vertex_count) return KeyPaste::vertex_counts_differ;
    int slot = find_keyframe(record, frame);
    const bool existed = slot >= 0;
    if (existed) {
        const Point2f* current = record.keyframes[slot].points;
        // Coordinates are compared exactly, without a tolerance, so even the smallest difference
        // counts as a replacement.
        const bool same = std::equal(points, points + vertex_count, current, [](const Point2f& a, const Point2f& b) {
            return a.x == b.x && a.y == b.y;
        });
        if (same) return KeyPaste::unchanged;
    } else {
        // Whatever shape the new key starts with is overwritten below, as the vertex counts are
        // known to match.
        slot = insert_keyframe_at(record, frame);
        if (slot < 0) return KeyPaste::too_many_keys;
    }
    std::copy(points, points + vertex_count, record.keyframes[slot].points);
    return existed ? KeyPaste::replaced : KeyPaste::made;
}

// ---- the editor's commands ----

namespace {

Clipboard& clipboard() { return the_editor.clipboard; }

// Needs a selected object with a key at `frame`, because the slot found is used as an index
// without a check; copy_selection calls this only for a picked key.
void copy_picked_key(int frame) {
    const int object = editor_state.selected_object;
    const SceneObject& record = *the_scene.objects[object];
    Clipboard& clip = clipboard();
    clip = Clipboard{};
    clip.holds = Clipboard::Holds::key;
    clip.key_object = object;
    clip.key_frame = frame;
    clip.key_vertex_count = record.vertex_count;
    const Point2f* points = record.keyframes[find_keyframe(record, frame)].points;
    std::copy(points, points + record.vertex_count, clip.key_points);
    report("Copied object " + std::to_string(object) + "'s key at frame " + std::to_string(frame) +
           " (Control+V pastes its shape at the current frame)");
}

// Records are kept instead of indexes, since by the time of a paste an index could name another
// object or none.
std::vector<SceneObject> copies_of(const std::vector<int>& objects) {
    std::vector<SceneObject> copies;
    for (int object : objects) copies.push_back(*the_scene.objects[object]);
    return copies;
}

// Copies at the end of the table, moved by `offset` in x and y and selected, as one
// undo step; false (with the reason said) when they do not fit or could not be saved.
bool add_copies_as_step(const std::vector<SceneObject>& objects, float offset,
                        const std::function<std::string(const std::vector<int>& added)>& done) {
    // Checked ahead of add_copies, whose empty result gives no reason. With room for 2, pasting 3
    // is refused with "(3 to paste, room for 2)"; a single object gets the short message.
    const int room = MAX_OBJECTS - the_scene.object_count;
    if (static_cast<int>(objects.size()) > room) {
        std::string refusal = "Refused: a scene holds at most 10 objects";
        if (objects.size() > 1)
            refusal += " (" + std::to_string(objects.size()) + " to paste, room for " + std::to_string(room) + ")";
        report_failure(refusal);
        return false;
    }
    // Must come before add_copies, which edits the live scene: this is the state that undo goes
    // back to.
    SceneState before = capture_editor_state();
    const std::vector<int> added = add_copies(the_scene, objects, offset, offset);
    const std::string unsaveable = unsaveable_part(the_scene);
    if (!unsaveable.empty()) {
        // Highest index first, so a removal cannot shift the copies still to go: of 3 and 4, 4
        // goes first and 3 still names its copy. Nothing is committed, so no undo step remains.
        for (auto object = added.rbegin(); object != added.rend(); ++object) delete_object(the_scene, *object);
        report_failure("Refused: the scene could not be saved any more (" + unsaveable + ")");
        return false;
    }
    select_objects(added);
    request_redraw();
    commit_change(std::move(before), done(added));
    return true;
}

// The target is the object selected now, at the current frame, which need not be the object the
// key came from.
void paste_key() {
    const Clipboard& clip = clipboard();
    const int object = editor_state.selected_object;
    if (!is_scene_object(object)) return report("Select an object first");
    const int frame = editor_state.current_frame;
    SceneObject& record = *the_scene.objects[object];
    const std::string target = "object " + std::to_string(object);
    // Taken before paste_key_shape edits the record in place; on a refusal or an unchanged shape
    // it is simply discarded.
    SceneState before = capture_editor_state();
    const KeyPaste result = paste_key_shape(record, frame, clip.key_points, clip.key_vertex_count);
    switch (result) {
    case KeyPaste::vertex_counts_differ:
        return report_failure("Refused: the key copied has " + std::to_string(clip.key_vertex_count) +
                              " vertices and " + target + " has " + std::to_string(record.vertex_count));
    case KeyPaste::too_many_keys: return report_failure("Refused: an object holds at most 10 keys");
    case KeyPaste::unchanged:
        return report(target + "'s key at frame " + std::to_string(frame) + " already has that shape");
    case KeyPaste::made:
    case KeyPaste::replaced: break;
    }
    // This affects only the wording. A new key on the same object reads "Pasted object 2's key
    // from frame 10 at frame 25"; replacing one elsewhere reads "Pasted object 2's key from frame
    // 10 over object 4's key at frame 25".
    const bool same_object = clip.key_object == object;
    const std::string source =
        "object " + std::to_string(clip.key_object) + "'s key from frame " + std::to_string(clip.key_frame);
    const std::string where = " at frame " + std::to_string(frame);
    std::string what = "Pasted " + source;
    if (result == KeyPaste::made) what += same_object ? where : " into " + target + where;
    else what += same_object ? " over its key" + where : " over " + target + "'s key" + where;
    request_redraw();
    commit_change(std::move(before), what);
}

}  // namespace

// A picked key takes precedence over the selected objects; frame 0 stands for no picked key.
void copy_selection() {
    const int key_frame = picked_key_frame();
    if (key_frame != 0) return copy_picked_key(key_frame);
    const std::vector<int> objects = selected_objects();
    if (objects.empty()) return report("Select an object first");
    Clipboard& clip = clipboard();
    // Clearing everything also drops a key copied earlier and restarts the paste count, so the
    // offsets begin again for the new copy.
    clip = Clipboard{};
    clip.holds = Clipboard::Holds::objects;
    clip.objects = copies_of(objects);
    report("Copied " + objects_name(objects) + " (Control+V pastes " + (objects.size() == 1 ? "it)" : "them)"));
}

// Object pastes are offset from the copied positions by one PASTE_OFFSET, then two, and so on. The
// count rises only on success, so a refused paste does not use up a step.
void paste_clipboard() {
    Clipboard& clip = clipboard();
    switch (clip.holds) {
    case Clipboard::Holds::nothing: return report("Nothing to paste: Control+C copies the selected object");
    case Clipboard::Holds::key: return paste_key();
    case Clipboard::Holds::objects: break;
    }
    // Each paste lands one offset further, so that the copies do not hide each other.
    if (add_copies_as_step(clip.objects, PASTE_OFFSET * static_cast<float>(clip.pastes + 1),
                           [](const std::vector<int>& added) { return "Pasted " + objects_name(added); }))
        ++clip.pastes;
}

// Leaves the clipboard and its paste count alone. The copies end up selected, so duplicating again
// starts from them and lands one offset further.
void duplicate_selection() {
    const std::vector<int> objects = selected_objects();
    if (objects.empty()) return report("Select an object first");
    add_copies_as_step(copies_of(objects), PASTE_OFFSET, [&objects](const std::vector<int>& added) {
        return "Duplicated " + objects_name(objects) + " as " + objects_name(added);
    });
}
