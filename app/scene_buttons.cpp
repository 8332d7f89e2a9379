// SPDX-License-Identifier: GPL-3.0-or-later
// "Save Object Data" and "Load Object Data": the scene file named by the panel's
// Filename text, ".obs" appended unless the name already ends with it. Both say
// on the status line what they did. Also Restore and Discard, the offer of a
// scene an earlier session left unsaved.
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>
#include <utility>

#include "app/app_state.h"
#include "app/control_panel.h"
#include "app/presenter.h"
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
// the load emptied. A polygon being drawn stays pending. One undo step, which
// brings back the scene replaced, kept in its recovery copy meanwhile. `read`
// fills a fresh scene, or leaves it empty and says why.
bool load_into_editor(const std::function<LoadResult(Scene&)>& read, const std::string& done,
                      std::string& reason) {
    SceneState before = capture_editor_state();
    Scene loaded{};
    const LoadResult result = read(loaded);
    if (!result.ok) {
        reason = result.reason;
        return false;
    }
    begin_other_scene();
    clear_scene();
    the_scene = loaded;
    editor_state.selected_object = -1;
    editor_state.selected_vertex = -1;
    editor_state.selected_set = 0;
    commit_change(std::move(before), done + " (" + objects(the_scene.object_count) + ")");
    return true;
}

// What Restore and Discard act on, beside them while they are offered: the status
// line only says that there is something to decide, as other messages replace it.
std::string describe_offer(const RecoveryOffer& offer) {
    char changed[32] = "an unknown time";
    const std::tm* local = std::localtime(&offer.changed);
    if (local != nullptr) std::strftime(changed, sizeof changed, "%Y-%m-%d %H:%M:%S", local);
    std::string text = "Left by an earlier session: ";
    text += offer.objects >= 0 ? objects(offer.objects) : "cannot be read: " + offer.unreadable;
    text += ", last changed " + std::string(changed);
    if (the_app.recovery_offers.size() > 1)
        text += " (" + std::to_string(the_app.recovery_offers.size() - 1) + " more after this one)";
    return text;
}

std::string offer_question() {
    if (the_app.recovery_offers.size() == 1) return "An earlier session left an unsaved scene: Restore or Discard it";
    return "Earlier sessions left " + std::to_string(the_app.recovery_offers.size()) +
           " unsaved scenes: Restore or Discard each in turn";
}

// After Restore or Discard: the next copy is offered, said after what was done.
void offer_next_copy(const std::string& done, bool failed) {
    the_app.recovery_offers.erase(the_app.recovery_offers.begin());
    if (the_app.recovery_offers.empty()) {
        present_recovery_offer("");
        return;
    }
    present_recovery_offer(describe_offer(the_app.recovery_offers.front()));
    const std::string text = done + ". " + offer_question();
    if (failed) report_failure(text);
    else report(text);
}

}  // namespace

void on_save_button(int) {
    const std::string path = scene_path();
    if (path.empty()) {
        report_failure("Nothing saved: type a name into Filename first");
        return;
    }
    const Outcome result = save_scene(path.c_str());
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
    const auto read = [&](Scene& scene) { return load_scene(scene, path.c_str()); };
    if (load_into_editor(read, "Loaded " + path, reason)) {
        mark_scene_saved();
    } else {
        report_failure("Cannot load " + path + ": " + reason + "; the scene is unchanged");
    }
    request_redraw();
}

// ---- ending the editor ----

namespace {

void end_editor() {
    stop_asking_before_end();
    present_quit_question(false);
    if (editor_hooks.end_editor) editor_hooks.end_editor();
}

}  // namespace

bool may_end_editor_on_close() {
    if (may_end_without_asking()) return true;
    present_quit_question(true);
    return false;
}

// Saving to Filename; a save that fails says why and the question stays. Only the
// scene shown is saved: while a scene New, Load or Restore replaced has unsaved
// changes no copy holds, the editor goes on and says so.
void on_save_and_quit_button(int) {
    on_save_button(0);
    if (has_unsaved_changes()) return;
    if (replaced_scene_unsaved_without_copy()) {
        report_failure(status_message() +
                       "; a scene Control+Z or Control+Y brings back has unsaved changes nothing else holds: bring it "
                       "back and save it, Quit Without Saving, or Keep Editing");
        return;
    }
    end_editor();
}

void on_quit_without_saving_button(int) { end_editor(); }

void on_keep_editing_button(int) {
    stop_asking_before_end();
    present_quit_question(false);
    report("Still editing: the changes are unsaved");
}

// At start. A folder that cannot be trusted with copies is said at once: until
// it is mended, nothing of this session is kept either.
void offer_recovered_scene() {
    std::string refused;
    the_app.recovery_offers = recovery_copies().claim_left_copies(refused);
    if (!refused.empty()) report_failure("Recovery copies are off: " + refused);
    if (the_app.recovery_offers.empty()) return;
    present_recovery_offer(describe_offer(the_app.recovery_offers.front()));
    report(offer_question());
}

// Restore is a change like Load: Control+Z brings back the scene it replaced,
// whose recovery copy stays meanwhile. The restored scene is unsaved work again: it
// stays marked unsaved, and the offered copy stays on disk, this editor's, until
// the restored scene is saved or has a copy of its own; should that copy fail, the
// offered one is offered again at the next start.
void on_restore_button(int) {
    if (the_app.recovery_offers.empty()) return;
    const RecoveryOffer offer = the_app.recovery_offers.front();
    const int replaced = the_scene.object_count;
    std::string reason;
    const auto read = [&](Scene& scene) { return recovery_copies().read(offer, scene); };
    if (!load_into_editor(read, "Restored the recovered scene", reason)) {
        report_failure("Cannot restore the recovered scene: " + reason);
        return;
    }
    if (replaced > 0) report(status_message() + "; Control+Z brings back the " + objects(replaced) + " it replaced");
    const std::string restored = status_message();
    recovery_copies().adopt(offer);
    const bool kept = write_recovery_now();
    offer_next_copy(kept ? restored : status_message(), !kept);
    request_redraw();
}

void on_discard_button(int) {
    if (the_app.recovery_offers.empty()) return;
    recovery_copies().discard(the_app.recovery_offers.front());
    report("Discarded the recovered scene");
    offer_next_copy("Discarded the recovered scene", false);
}
