// "Save Object Data" and "Load Object Data": the scene file named by the panel's
// Filename text, ".obs" appended unless the name already ends with it. Both say
// on the status line what they did. Also Restore and Discard, the offer of a
// scene an earlier session left unsaved.
#include <cstdio>
#include <string>
#include <utility>

#include "app/control_panel.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/recovery.h"

namespace {

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "" for an empty Filename, which makes both buttons do nothing but say so.
std::string scene_path() {
    const std::string name = render_settings.scene_name;
    if (name.empty() || ends_with(name, ".obs")) return name;
    return name + ".obs";
}

std::string objects(int count) {
    return std::to_string(count) + (count == 1 ? " object" : " objects");
}

// A loaded scene starts with nothing selected, so no selection can name a slot
// the load emptied. A polygon being drawn stays pending. One undo step.
bool load_into_editor(const std::string& path, const std::string& done, std::string& reason) {
    SceneState before = capture_editor_state();
    const LoadResult result = load_scene(path.c_str());
    if (!result.ok) {
        reason = result.reason;
        return false;
    }
    editor_state.selected_object = -1;
    editor_state.selected_vertex = -1;
    commit_change(std::move(before), done + " (" + objects(the_scene.object_count) + ")");
    return true;
}

void end_recovery_offer() {
    restore_button->hide();
    discard_button->hide();
}

}  // namespace

void on_save_button(int) {
    const std::string path = scene_path();
    if (path.empty()) {
        report_failure("Nothing saved: type a name into Filename first");
        return;
    }
    const SaveResult result = save_scene(path.c_str());
    if (!result.ok) {
        report_failure("Cannot save: " + path + ": " + result.reason);
        return;
    }
    report("Saved " + path + " (" + objects(the_scene.object_count) + ")");
    mark_scene_saved();
}

// A refused or unreadable file leaves the scene as it was.
void on_load_button(int) {
    const std::string path = scene_path();
    if (path.empty()) {
        report_failure("Nothing loaded: type a name into Filename first");
        return;
    }
    std::string reason;
    if (load_into_editor(path, "Loaded " + path, reason)) {
        mark_scene_saved();
    } else {
        report_failure("Cannot load " + path + ": " + reason + "; the scene is unchanged");
    }
    request_redraw();
}

void offer_recovered_scene() {
    const std::string directory = recovery_directory();
    if (!take_over_recovery_copy(directory)) return;
    restore_button->show();
    discard_button->show();
    report("An unsaved scene from an earlier session was recovered: Restore or Discard");
}

// The restored scene is unsaved work again: it stays marked unsaved, and this
// session's recovery copy takes it over.
void on_restore_button(int) {
    const std::string directory = recovery_directory();
    std::string reason;
    if (!load_into_editor(recovered_file_path(directory), "Restored the recovered scene", reason)) {
        report_failure("Cannot restore the recovered scene: " + reason);
        return;
    }
    write_recovery_now();
    remove_recovered_copy(directory);
    end_recovery_offer();
    request_redraw();
}

void on_discard_button(int) {
    remove_recovered_copy(recovery_directory());
    end_recovery_offer();
    report("Discarded the recovered scene");
}
