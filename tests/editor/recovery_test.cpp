// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies: where they live, that each editor keeps a loadable scene of its
// own without leftovers, that a copy is offered only once its editor is gone and
// stays until restored or discarded, and that a folder others could have prepared
// is neither written nor read.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "editor/edit_input.h"
#include "editor/edit_view.h"
#include "editor/editor_session.h"
#include "editor/recovery.h"
#include "app/control_panel.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "editor_fixture.h"
#include "../file_test_support.h"
#include "files/scene_file.h"

// What the file system was asked to make durable, and when: fsync and renameat of
// this process are taken here (the executable's definitions come before the C
// library's) and passed on to the C library's.
struct DurabilityCall {
    std::string call;  // "fsync" or "rename"
    std::string path;  // fsync: the file synced; rename: the name renamed
    long long size;    // fsync: the file's size at that moment
};
std::vector<DurabilityCall>* durability_log = nullptr;

extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    if (durability_log != nullptr) {
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
        struct stat info {};
        fstat(fd, &info);
        durability_log->push_back({"fsync", length > 0 ? std::string(path, length) : "", info.st_size});
    }
    return real(fd);
}

extern "C" int renameat(int from_directory, const char* from, int to_directory, const char* to) {
    using Real = int (*)(int, const char*, int, const char*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
    if (durability_log != nullptr) durability_log->push_back({"rename", from, 0});
    return real(from_directory, from, to_directory, to);
}

namespace {

namespace fs = std::filesystem;

// Uses lstat so that a link reports its own mode, not its target's. The mask keeps the permission,
// set-id and sticky bits; -1 means the entry could not be looked up, and no real mode equals it.
int mode_of(const fs::path& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The whole text has to match, not a part of it, so patterns must escape the brackets and full
// stops of a message.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Dates a file's last change, as if it had been written `seconds` after 1970.
void set_changed_time(const fs::path& path, long seconds) {
    // The first time is the last access, the second the last change. Offers are sorted by the
    // change time, so tests set it by hand instead of waiting between writes.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(RecoveryDirectory, FollowsXdgStateHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An XDG value that is unset, empty or relative falls back to HOME. With neither usable the
    // result is an empty string, which stands for no folder.
    for (const Case& c : std::vector<Case>{
             {"/state", "/home/ann", "/state/tweenly"},
             {nullptr, "/home/ann", "/home/ann/.local/state/tweenly"},
             {"", "/home/ann", "/home/ann/.local/state/tweenly"},
             {"relative/state", "/home/ann", "/home/ann/.local/state/tweenly"},  // not absolute: ignored
             {nullptr, nullptr, ""},
             {nullptr, "", ""},
         }) {
        EXPECT_EQ(recovery_directory(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

class Recovery : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        root = fs::temp_directory_path() / ("tweenly-recovery-" + std::to_string(getpid()));
        fs::remove_all(root);
        setenv("XDG_STATE_HOME", (root / "deep" / "state").c_str(), 1);
        directory = root / "deep" / "state" / "tweenly";
    }
    void TearDown() override {
        fs::remove_all(root);
        EditorTest::TearDown();
    }
    static void draw_triangle() { draw_triangle_at(100, 100); }
    // A triangle with its first point at (x, y).
    static void draw_triangle_at(int x, int y) {
        for (auto [dx, dy] : {std::pair{0, 0}, {200, 20}, {100, 200}}) {
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x + dx, y + dy);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x + dx, y + dy);
        }
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 580, 390);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (fs::exists(directory))
            for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The scene copies alone, without their locks.
    std::vector<std::string> copies() const {
        std::vector<std::string> names;
        for (const std::string& name : files())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obs") == 0) names.push_back(name);
        return names;
    }
    fs::path root;
    fs::path directory;
};

TEST_F(Recovery, AChangeIsScheduledAndTheCopyIsThisEditorsOwnInAnOwnerOnlyFolder) {
    int scheduled = 0;
    static int* counter = &scheduled;
    editor_hooks.schedule_recovery_write = [] { ++*counter; };
    draw_triangle();
    EXPECT_GE(scheduled, 1);
    EXPECT_TRUE(files().empty());  // debounced: nothing until the timer fires
    // Does at once what the timer would do later, so the test need not wait.
    write_recovery_now();
    const std::string own = recovery_copies().own_copy_name();
    EXPECT_EQ(own, "recovery-" + std::to_string(getpid()) + ".obs");
    // The copy and its lock, folders made, no temporary left.
    EXPECT_EQ(files(), (std::vector<std::string>{"recovery-" + std::to_string(getpid()) + ".lock", own}));
    // Not just the last folder but also the parent made on the way is closed to other users. The
    // copy itself has mode 0600, so it stays private even if the folder is opened later.
    EXPECT_EQ(mode_of(directory), 0700);
    EXPECT_EQ(mode_of(directory.parent_path()), 0700);
    EXPECT_EQ(mode_of(directory / own), 0600);
    // Loading the copy shows that it is a complete scene file. The 300 is the x of the second
    // corner drawn. The loaded scene owns its objects, so it has to be cleared at the end.
    Scene loaded{};
    ASSERT_TRUE(load_scene(loaded, (directory / own).c_str()).ok);
    ASSERT_EQ(loaded.object_count, 1);
    EXPECT_EQ(loaded.objects[0]->keyframes[0].points[1].x, 300);
    clear_scene(loaded);
}

TEST_F(Recovery, SavingOrUndoingBackToTheSavedSceneRemovesTheCopy) {
    draw_triangle();
    write_recovery_now();
    ASSERT_EQ(copies().size(), 1u);
    // The copy goes as part of marking the scene saved, without waiting for another recovery
    // write.
    mark_scene_saved();  // what Save does after writing the file
    EXPECT_TRUE(copies().empty());
    edit_key('.');
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    // Dragging from x 100 to 110 makes the scene differ from the saved one, so the next write
    // creates a copy again.
    edit_motion(110, 100);
    write_recovery_now();
    EXPECT_EQ(copies().size(), 1u);
    // Undo leads back to exactly the saved state, so the scene no longer counts as changed and the
    // next write takes the copy away instead of refreshing it.
    edit_key(CONTROL_Z);  // back to the saved scene: nothing unsaved
    EXPECT_FALSE(has_unsaved_changes());
    write_recovery_now();
    EXPECT_TRUE(copies().empty());
    end_recovery_copies();  // a clean end leaves nothing at all
    // Checks files() and not copies(): after a clean end the lock must be gone as well.
    EXPECT_TRUE(files().empty());
}

TEST_F(Recovery, TheNextSessionOffersTheCopyAndRestoreOrDiscardEndTheOffer) {
    draw_triangle();
    write_recovery_now();
    const std::string first = recovery_copies().own_copy_name();
    reset_editor_session();  // the editor is gone without a clean end
    clear_scene();
    offer_recovered_scene();
    EXPECT_EQ(copies(), std::vector<std::string>{first});  // nothing of this session yet
    EXPECT_EQ(status_message(), "An earlier session left an unsaved scene: Restore or Discard it");
    // What Restore and Discard act on is said beside them, and stays there while
    // other messages replace the status line's.
    const std::string offered = panel_controls.offer_text->label;
    EXPECT_TRUE(matches(offered, "Left by an earlier session: 1 object, last changed \\d{4}-\\d\\d-\\d\\d "
                                 "\\d\\d:\\d\\d:\\d\\d"))
        << offered;
    edit_key('.');
    EXPECT_EQ(status_message(), "Frame 2");
    for (const Control* control : {panel_controls.offer_panel, panel_controls.offer_text,
                                   panel_controls.restore_button, panel_controls.discard_button})
        EXPECT_TRUE(control->shown) << control->label;
    EXPECT_EQ(panel_controls.offer_text->label, offered);
    panel_controls.restore_button->click();
    EXPECT_EQ(status_message(), "Restored the recovered scene (1 object)");
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_TRUE(has_unsaved_changes());
    // This editor's own copy holds it now, under a name of its own.
    const std::string second = recovery_copies().own_copy_name();
    EXPECT_NE(second, first);
    EXPECT_EQ(copies(), std::vector<std::string>{second});
    EXPECT_FALSE(panel_controls.restore_button->shown);
    EXPECT_FALSE(panel_controls.offer_panel->shown);

    reset_editor_session();
    offer_recovered_scene();
    panel_controls.discard_button->click();
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(panel_controls.discard_button->shown);
    EXPECT_EQ(status_message(), "Discarded the recovered scene");
}

TEST_F(Recovery, EveryCopyLeftIsOfferedInTurnNewestFirst) {
    draw_triangle();
    write_recovery_now();
    const std::string older = recovery_copies().own_copy_name();
    reset_editor_session();  // gone: its copy stays
    clear_scene();
    offer_recovered_scene();
    draw_triangle();  // ignores the offer, draws, and is gone too
    draw_triangle();
    write_recovery_now();
    const std::string newer = recovery_copies().own_copy_name();
    set_changed_time(directory / older, 1000);
    set_changed_time(directory / newer, 2000);
    reset_editor_session();
    clear_scene();

    offer_recovered_scene();
    EXPECT_EQ(status_message(), "Earlier sessions left 2 unsaved scenes: Restore or Discard each in turn");
    EXPECT_TRUE(matches(panel_controls.offer_text->label,
                        "Left by an earlier session: 2 objects, last changed .* \\(1 more after this one\\)"))
        << panel_controls.offer_text->label;
    panel_controls.discard_button->click();
    EXPECT_EQ(copies(), std::vector<std::string>{older});
    EXPECT_EQ(status_message(),
              "Discarded the recovered scene. An earlier session left an unsaved scene: Restore or Discard it");
    EXPECT_TRUE(matches(panel_controls.offer_text->label, "Left by an earlier session: 1 object, last changed [^(]*"))
        << panel_controls.offer_text->label;
    EXPECT_TRUE(panel_controls.restore_button->shown);
    panel_controls.restore_button->click();
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(status_message(), "Restored the recovered scene (1 object)");
    EXPECT_FALSE(panel_controls.restore_button->shown);
    EXPECT_EQ(copies(), std::vector<std::string>{recovery_copies().own_copy_name()});
}

TEST_F(Recovery, AFolderOthersMayWriteIsRefusedOnTheStatusLineAndTheEditorGoesOn) {
    fs::create_directories(directory);
    // The mode is set with chmod because the umask would take bits away from a mode given at
    // creation.
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    draw_triangle();
    EXPECT_FALSE(write_recovery_now());
    EXPECT_EQ(status_message(), "Cannot write the recovery copy: " + directory.string() +
                                    " may be written by other users (make it mode 700)");
    EXPECT_TRUE(files().empty());
    // The same refusal at the start of a session has another wording, since no write has failed
    // yet: copies are reported as off.
    reset_editor_session();
    offer_recovered_scene();
    EXPECT_EQ(status_message(),
              "Recovery copies are off: " + directory.string() + " may be written by other users (make it mode 700)");
    // The refusal is not remembered. The next write looks at the folder again, so mending its mode
    // is enough and no restart is needed.
    ASSERT_EQ(chmod(directory.c_str(), 0700), 0);  // mended: copies are kept again
    draw_triangle();
    EXPECT_TRUE(write_recovery_now());
    EXPECT_EQ(copies().size(), 1u);
}

// New puts the unsaved scene aside: its copy stays on disk (and is offered after a
// crash or a clean end) until that scene is saved; Control+Z brings the scene back.
TEST_F(Recovery, NewKeepsTheUnsavedScenesCopyUntilThatSceneIsSaved) {
    draw_triangle();
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, 400, 50);  // a drawing under way is dropped
    const std::string put_aside = recovery_copies().own_copy_name();
    new_scene();
    EXPECT_EQ(status_message(), "New scene (Control+Z brings back the 1 object)");
    EXPECT_EQ(the_scene.object_count, 0);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    ASSERT_EQ(copies().size(), 1u);  // written at New, though the timer had not fired
    const std::string aside = copies().front();
    write_recovery_now();            // an empty scene has nothing to lose
    EXPECT_EQ(copies(), std::vector<std::string>{aside});

    draw_triangle();
    draw_triangle();
    write_recovery_now();
    const std::string current = recovery_copies().own_copy_name();
    EXPECT_NE(current, aside);
    EXPECT_EQ(copies().size(), 2u);

    // Gone without saving: the next start offers both, newest first.
    set_changed_time(directory / aside, 1000);
    set_changed_time(directory / current, 2000);
    end_recovery_copies();
    reset_editor_session();
    clear_scene();
    offer_recovered_scene();
    EXPECT_TRUE(matches(panel_controls.offer_text->label,
                        "Left by an earlier session: 2 objects, last changed .* \\(1 more after this one\\)"))
        << panel_controls.offer_text->label;
    panel_controls.restore_button->click();
    panel_controls.restore_button->click();  // replaces the first restored, which keeps its copy
    EXPECT_EQ(the_scene.object_count, 1);  // the scene put aside by New
    EXPECT_EQ(copies().size(), 2u);
    new_scene();
    EXPECT_EQ(copies().size(), 2u);
    new_scene();
    EXPECT_EQ(status_message(), "The scene is already empty");
    edit_key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 1);

    // Saving a scene ends its copy; the one a Control+Z further stays until it is saved.
    const std::string saved = (root / "kept").string();
    std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", saved.c_str());
    on_save_button(0);
    ASSERT_TRUE(fs::exists(saved + ".obs"));
    ASSERT_EQ(copies().size(), 1u);
    Scene left{};
    ASSERT_TRUE(load_scene(left, (directory / copies().front()).c_str()).ok);
    EXPECT_EQ(left.object_count, 2);
    clear_scene(left);
    edit_key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 2);
    on_save_button(0);
    EXPECT_TRUE(copies().empty());
    end_recovery_copies();
    EXPECT_TRUE(files().empty());
}

// Restore, Load and New replace the scene shown with another; each scene keeps a
// copy of its own, so that after a crash at any moment, however the user went back
// and forth with Control+Z and Control+Y, the next start offers both: the scene
// restored and the one it replaced.
TEST_F(Recovery, RestoreKeepsTheSceneItReplacesAndACrashAtAnyMomentLeavesBoth) {
    struct Case {
        const char* name;
        std::function<void()> then;  // after Restore
        int shown_x;                 // the first point of the scene shown then
    };
    for (const Case& c : std::vector<Case>{
             {"right after Restore", [] {}, 100},
             {"after Control+Z", [] { edit_key(CONTROL_Z); }, 350},
             {"after Control+Z and Control+Y", [] { edit_key(CONTROL_Z); edit_key(CONTROL_Y); }, 100},
             {"after Control+Z and a change", [] {
                  edit_key(CONTROL_Z);
                  edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 350, 50);
                  edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 350, 50);
                  edit_key('d');
              }, 350},
         }) {
        SCOPED_TRACE(c.name);
        reset_editor_session();
        clear_scene();
        fs::remove_all(root);
        draw_triangle_at(100, 100);  // an editor that is gone left this one
        write_recovery_now();
        reset_editor_session();
        clear_scene();

        offer_recovered_scene();
        draw_triangle_at(350, 50);  // this editor's own, unsaved
        write_recovery_now();
        panel_controls.restore_button->click();
        EXPECT_EQ(status_message(),
                  "Restored the recovered scene (1 object); Control+Z brings back the 1 object it replaced");
        c.then();
        ASSERT_EQ(the_scene.object_count, 1);
        EXPECT_NEAR(the_scene.objects[0]->keyframes[0].points[0].x, c.shown_x, 5);
        write_recovery_now();  // the debounce timer

        reset_editor_session();  // killed
        clear_scene();
        std::vector<int> kept;
        for (const std::string& name : copies()) {
            Scene copy{};
            EXPECT_TRUE(load_scene(copy, (directory / name).c_str()).ok) << name;
            for (int i = 0; i < copy.object_count; ++i)
                kept.push_back(int(std::lround(copy.objects[i]->keyframes[0].points[0].x / 50) * 50));
            clear_scene(copy);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, (std::vector<int>{100, 350}));
        std::string reason;
        EXPECT_EQ(recovery_copies().claim_left_copies(reason).size(), 2u);  // and the next start offers both
    }
}

// The offered copy goes once the restored scene has a copy of its own; until
// then it stays on disk, this editor's.
TEST_F(Recovery, TheOfferedCopyStaysUntilTheRestoredSceneHasItsOwnOrIsSaved) {
    const std::string saved = (root / "kept").string();
    struct Case {
        const char* name;
        std::function<void()> end_it;
        std::vector<std::string> left;  // the copies then, by their owners' names
    };
    for (const Case& c : std::vector<Case>{
             {"its own copy written", [] { EXPECT_TRUE(write_recovery_now()); }, {"own"}},
             {"saved", [&] {
                  std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", saved.c_str());
                  on_save_button(0);
              }, {}},
         }) {
        SCOPED_TRACE(c.name);
        reset_editor_session();
        clear_scene();
        fs::remove_all(root);
        draw_triangle();
        write_recovery_now();
        const std::string offered = recovery_copies().own_copy_name();
        reset_editor_session();
        clear_scene();
        offer_recovered_scene();
        // The restored scene's copy takes the next name; a folder in the way of its
        // temporary file makes it fail.
        const fs::path in_the_way = directory / ("recovery-" + std::to_string(getpid()) + "-1.obs.tmp");
        fs::create_directory(in_the_way);
        panel_controls.restore_button->click();
        EXPECT_EQ(the_scene.object_count, 1);
        EXPECT_EQ(status_message(), "Cannot write the recovery copy: " + in_the_way.string() + ": File exists");
        EXPECT_EQ(copies(), std::vector<std::string>{offered});
        RecoveryCopies beside(directory.string());
        std::string reason;
        EXPECT_TRUE(beside.claim_left_copies(reason).empty()) << "another editor offered it meanwhile";
        fs::remove(in_the_way);
        c.end_it();
        std::vector<std::string> left;
        for (const std::string& name : copies()) left.push_back(name == recovery_copies().own_copy_name() ? "own" : name);
        EXPECT_EQ(left, c.left);
    }
}

// With no recovery copy possible, closing a main window asks instead of ending.
TEST_F(Recovery, ClosingWithWorkNoCopyHoldsAsksAndEndsOnlyWhenTheUserSaysSo) {
    static int ended = 0;
    // The counter is static so that the hook can reach it without a capture, and it is set back
    // here because a static keeps its value if the test is run again.
    ended = 0;
    editor_hooks.end_editor = [] { ++ended; };
    // True when all three buttons are visible. A false result therefore shows that at least one is
    // hidden, not that each of them is.
    const auto question_shown = [] {
        return panel_controls.save_and_quit_button->shown && panel_controls.quit_without_saving_button->shown &&
               panel_controls.keep_editing_button->shown;
    };
    EXPECT_TRUE(may_end_editor_on_close());  // nothing unsaved
    fs::create_directories(directory);
    // Opening the folder to others makes each recovery write fail. Without that a copy would hold
    // the work, and closing would not need to ask.
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    draw_triangle();
    // False tells the caller to keep the window open; the decision passes to the three buttons.
    EXPECT_FALSE(may_end_editor_on_close());
    EXPECT_TRUE(question_shown());
    const std::string asked = "Cannot write the recovery copy: " + directory.string() +
                              " may be written by other users (make it mode 700). Nothing else holds the "
                              "unsaved changes: Save and Quit (to Filename), Quit Without Saving, or Keep Editing";
    EXPECT_EQ(status_message(), asked);
    // The debounced copy of the last change fails again while the question is open:
    // the status line still asks.
    EXPECT_FALSE(write_recovery_now());
    EXPECT_EQ(status_message(), asked);
    EXPECT_TRUE(question_shown());
    // Closes the question and lets the status line go again: the next failed write shows its plain
    // message, without the three choices. The editor has not ended and the scene is untouched.
    panel_controls.keep_editing_button->click();
    EXPECT_FALSE(question_shown());
    EXPECT_FALSE(write_recovery_now());
    EXPECT_EQ(status_message(), "Cannot write the recovery copy: " + directory.string() +
                                    " may be written by other users (make it mode 700)");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(the_scene.object_count, 1);

    // Save and Quit with no Filename cannot save: the question stays.
    EXPECT_FALSE(may_end_editor_on_close());
    // An empty name makes the save fail. Ending now would lose the work, so the button reports why
    // and leaves the question open.
    render_settings.scene_name[0] = '\0';
    panel_controls.save_and_quit_button->click();
    EXPECT_EQ(status_message(), "Nothing saved: type a name into Filename first");
    EXPECT_TRUE(question_shown());
    EXPECT_EQ(ended, 0);
    const std::string saved = (root / "kept").string();
    std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", saved.c_str());
    // With a name set, the same button saves and then ends the editor once. Loading the file
    // afterwards shows that the object really reached the disk.
    panel_controls.save_and_quit_button->click();
    EXPECT_EQ(ended, 1);
    Scene loaded{};
    ASSERT_TRUE(load_scene(loaded, (saved + ".obs").c_str()).ok);
    EXPECT_EQ(loaded.object_count, 1);
    clear_scene(loaded);

    // The end hook merely counts, so the session goes on. The new triangle is unsaved and the
    // folder still refused, so closing asks again.
    draw_triangle();
    EXPECT_FALSE(may_end_editor_on_close());
    panel_controls.quit_without_saving_button->click();
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(question_shown());
}

// Work that only the undo history holds is unsaved work too: a scene New, Load or
// Restore replaced. With no copy of it possible, closing asks; once copies can be
// kept again, the next copy written takes it, and closing ends.
TEST_F(Recovery, ClosingAsksWhenOnlyTheUndoHistoryHoldsWorkNoCopyHolds) {
    static int ended = 0;
    ended = 0;
    editor_hooks.end_editor = [] { ++ended; };
    fs::create_directories(directory);
    ASSERT_EQ(chmod(directory.c_str(), 0775), 0);
    const std::string kept = (root / "kept").string();
    std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", kept.c_str());
    struct Case {
        const char* name;
        std::function<void()> replace;
    };
    for (const Case& c : std::vector<Case>{
             {"New", [] { new_scene(); }},
             {"Load", [] { on_load_button(0); }},
         }) {
        SCOPED_TRACE(c.name);
        reset_editor_session();
        clear_scene();
        if (c.name == std::string("Load")) {  // a file to load: an empty scene
            on_save_button(0);
            reset_editor_session();
        }
        draw_triangle();
        c.replace();
        EXPECT_TRUE(has_unsaved_changes() || c.name == std::string("Load"));
        EXPECT_FALSE(may_end_editor_on_close());
        EXPECT_TRUE(panel_controls.keep_editing_button->shown);
        EXPECT_EQ(status_message(), "Cannot write the recovery copy: " + directory.string() +
                                        " may be written by other users (make it mode 700). Nothing else holds the "
                                        "unsaved changes: Save and Quit (to Filename), Quit Without Saving, or Keep "
                                        "Editing");
        // Save and Quit saves the scene shown, which does not hold the triangle: the
        // editor goes on and says where the triangle is.
        const std::string shown = (root / "shown").string();
        std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", shown.c_str());
        panel_controls.save_and_quit_button->click();
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(status_message(), "Saved " + shown + ".obs (0 objects); a scene Control+Z or Control+Y brings "
                                    "back has unsaved changes nothing else holds: bring it back and save it, Quit "
                                    "Without Saving, or Keep Editing");
        EXPECT_TRUE(panel_controls.keep_editing_button->shown);
        std::snprintf(render_settings.scene_name, sizeof render_settings.scene_name, "%s", kept.c_str());
        panel_controls.keep_editing_button->click();
        EXPECT_EQ(ended, 0);
    }
    ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
    EXPECT_TRUE(write_recovery_now());
    ASSERT_EQ(copies().size(), 1u);
    Scene left{};
    ASSERT_TRUE(load_scene(left, (directory / copies().front()).c_str()).ok);
    EXPECT_EQ(left.object_count, 1);  // the triangle Load replaced
    clear_scene(left);
    EXPECT_TRUE(may_end_editor_on_close());
}

// ---- several editors of one user: one folder, each its own copy ----------------------

class RecoveryCopiesTest : public ::testing::Test {
protected:
    // Builds scenes that differ in their object count, by which the tests recognise a copy. Object
    // i is shifted by 10 * i, so the third starts at x 20. The scene owns the records it points
    // to, and the caller has to free them with clear_scene once.
    static Scene triangles(int count) {
        Scene scene{};
        for (int i = 0; i < count; ++i) {
            SceneObject* record = new_scene_object();
            record->vertex_count = 3;
            record->keyframe_count = 1;
            record->keyframes[0].frame = 1;
            record->keyframes[0].points[0] = {10.0f * i, 0};
            record->keyframes[0].points[1] = {10.0f * i + 50, 0};
            record->keyframes[0].points[2] = {10.0f * i, 50};
            scene.objects[scene.object_count++] = record;
        }
        return scene;
    }
    static void write(RecoveryCopies& editor, int objects) {
        Scene scene = triangles(objects);
        std::string reason;
        EXPECT_TRUE(editor.write(scene, reason)) << reason;
        clear_scene(scene);
    }
    // Gives -1 when the copy cannot be loaded, so that a failed read is not mistaken for a scene
    // with 0 objects. The scene is cleared in both cases.
    static int objects_in(const RecoveryCopies& editor, const RecoveryOffer& offer) {
        Scene scene{};
        const LoadResult loaded = editor.read(offer, scene);
        const int count = loaded.ok ? scene.object_count : -1;
        clear_scene(scene);
        return count;
    }
    // Expects an empty reason, which means the folder was accepted. Tests of a refused folder call
    // claim_left_copies themselves to see the reason.
    static std::vector<RecoveryOffer> claim(RecoveryCopies& editor) {
        std::string reason;
        std::vector<RecoveryOffer> offers = editor.claim_left_copies(reason);
        EXPECT_EQ(reason, "");
        return offers;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The order of these three matters: members are initialised as declared, and each is built
    // from the one before. The "tweenly" folder is not created here, so a first write has to make
    // it.
    TempDirectory root;
    const fs::path folder = fs::path(root.path()) / "tweenly";
    const std::string folder_text = folder.string();
};

TEST_F(RecoveryCopiesTest, EditorsDrawingAtOnceKeepTheirOwnCopies) {
    // Two objects in one process act as two editors. They share the process id, so their names
    // must differ by more than that, and the locks must hold between them too.
    RecoveryCopies a(folder_text), b(folder_text);
    write(a, 1);
    write(b, 2);
    // Writing again replaces a's copy under the same name; the list of names below shows no second
    // file.
    write(a, 3);
    ASSERT_NE(a.own_copy_name(), b.own_copy_name());
    RecoveryCopies reader(folder_text);
    // A clean end of b with nothing unsaved takes away its own copy only.
    b.remove();
    // remove() takes the copy but keeps the lock, which says the editor is still running; close()
    // then gives up the lock. After both, just a's two files remain.
    b.close();
    EXPECT_EQ(names(), (std::vector<std::string>{a.own_copy_name().substr(0, a.own_copy_name().size() - 4) + ".lock",
                                                 a.own_copy_name()}));
    EXPECT_TRUE(claim(reader).empty()) << "a's copy was offered while a runs";
}

TEST_F(RecoveryCopiesTest, ACopyIsOfferedOnlyOnceItsEditorIsGoneAndStaysUntilRestoredOrDiscarded) {
    // Held by pointers so that the test can decide when each editor goes. reset() without remove()
    // leaves the copy behind, as a killed editor would.
    auto a = std::make_unique<RecoveryCopies>(folder_text);
    write(*a, 2);
    const std::string a_copy = a->own_copy_name();
    auto b = std::make_unique<RecoveryCopies>(folder_text);
    EXPECT_TRUE(claim(*b).empty());
    a.reset();  // killed

    std::vector<RecoveryOffer> offers = claim(*b);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].name, a_copy);
    EXPECT_EQ(offers[0].objects, 2);
    EXPECT_EQ(objects_in(*b, offers[0]), 2);
    // While b offers it, an editor starting beside b does not offer it again.
    auto c = std::make_unique<RecoveryCopies>(folder_text);
    EXPECT_TRUE(claim(*c).empty());
    // b ignores the offer, draws, and dies: both copies stay, neither overwritten.
    write(*b, 1);
    b.reset();
    // With b gone, its claim on a's copy has ended too, so c gets both: a's with 2 objects and b's
    // with 1.
    offers = claim(*c);
    ASSERT_EQ(offers.size(), 2u);
    std::vector<int> counts = {offers[0].objects, offers[1].objects};
    // Sorted because the two copies may carry the same time, which leaves their order open.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    for (const RecoveryOffer& offer : offers) c->discard(offer);
    EXPECT_TRUE(names().empty());
}

TEST_F(RecoveryCopiesTest, OffersComeNewestFirstWithEarlierVersionsCopiesAndUnreadableOnesSaidWhy) {
    auto gone = std::make_unique<RecoveryCopies>(folder_text);
    write(*gone, 3);
    const std::string gone_copy = gone->own_copy_name();
    gone.reset();
    // A readable copy under a name without a process id. The next file has such a name as well,
    // but its object count is not a number, so it cannot be loaded.
    write_file(folder / "recovered.obs", read_file(folder / gone_copy));
    write_file(folder / "recovery.obs", "Number of Objects: x\n");
    set_changed_time(folder / "recovered.obs", 1000);
    set_changed_time(folder / gone_copy, 3000);
    // The unreadable file gets the middle time, so the expected order shows that it is sorted
    // among the others and not put last.
    set_changed_time(folder / "recovery.obs", 2000);

    RecoveryCopies editor(folder_text);
    const std::vector<RecoveryOffer> offers = claim(editor);
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].name, gone_copy);
    EXPECT_EQ(offers[1].name, "recovery.obs");
    // An unreadable copy is still offered, with -1 for its count and the cause in unreadable, so
    // the user can discard it instead of never hearing of it.
    EXPECT_EQ(offers[1].objects, -1);
    EXPECT_NE(offers[1].unreadable, "");
    EXPECT_EQ(offers[2].name, "recovered.obs");
    EXPECT_EQ(offers[2].objects, 3);
    EXPECT_EQ(offers[2].changed, 1000);
    for (const RecoveryOffer& offer : offers) editor.discard(offer);
    EXPECT_TRUE(names().empty());
}

TEST_F(RecoveryCopiesTest, WhatAGoneEditorLeftBesideNoCopyIsTidiedAndALiveOnesLockIsNot) {
    RecoveryCopies live(folder_text);
    write(live, 1);
    live.remove();  // saved: its lock stays while it runs
    fs::create_directories(folder);
    // Two kinds of leftovers without a copy: a lock whose editor is gone, and a temporary file cut
    // off in the middle of a write. Claiming removes both.
    write_file(folder / "recovery-1.lock", "");
    write_file(folder / "recovery-2.obs.tmp", "Number of Obj");
    RecoveryCopies editor(folder_text);
    EXPECT_TRUE(claim(editor).empty());
    // The remaining lock is the one of live, which has no copy at the moment but still runs. The
    // claiming editor has written nothing and so has no lock yet.
    EXPECT_EQ(names(), std::vector<std::string>{"recovery-" + std::to_string(getpid()) + ".lock"});
}

// A crash at any moment leaves the last copy or the new one, whole: the new one is
// on disk, every byte, before it takes the old one's name, and the folder is synced
// after, so that the name stays.
TEST_F(RecoveryCopiesTest, ACopyIsSyncedWholeBeforeItReplacesTheLastOneAndTheNameAfter) {
    RecoveryCopies editor(folder_text);
    write(editor, 1);
    std::vector<DurabilityCall> log;
    durability_log = &log;
    write(editor, 3);
    durability_log = nullptr;
    const std::string copy = editor.own_copy_name();
    const std::string temp = copy + ".tmp";
    const std::string synced_folder = fs::canonical(folder).string();
    const auto renamed = std::find_if(log.begin(), log.end(), [&](const DurabilityCall& call) {
        return call.call == "rename" && call.path == temp;
    });
    ASSERT_NE(renamed, log.end()) << "the copy was not renamed from " << temp;
    const long long size = static_cast<long long>(fs::file_size(folder / copy));
    EXPECT_TRUE(std::any_of(log.begin(), renamed, [&](const DurabilityCall& call) {
        return call.call == "fsync" && call.path == synced_folder + "/" + temp && call.size == size;
    })) << "the new copy was not synced whole before its rename";
    EXPECT_TRUE(std::any_of(renamed, log.end(), [&](const DurabilityCall& call) {
        return call.call == "fsync" && call.path == synced_folder;
    })) << "the folder was not synced after the rename";
}

// ---- a folder that others may have prepared ------------------------------------------------

TEST_F(RecoveryCopiesTest, AFolderNotTheUsersAloneIsNeitherWrittenNorOffered) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string reason;
    };
    const fs::path elsewhere = fs::path(root.path()) / "elsewhere";
    // Each case breaks one rule alone: 0770 lets the group write, 0703 lets others write, and the
    // link leads to a folder that is itself private and the user's own. The reason must name that
    // rule. The lambdas run later, inside the loop, after the folders of the previous case are
    // removed.
    const std::vector<Case> cases = {
        {"writable by its group", [&] { fs::create_directory(folder); chmod(folder.c_str(), 0770); },
         folder_text + " may be written by other users (make it mode 700)"},
        {"writable by others", [&] { fs::create_directory(folder); chmod(folder.c_str(), 0703); },
         folder_text + " may be written by other users (make it mode 700)"},
        {"a symbolic link", [&] { fs::create_directory(elsewhere); chmod(elsewhere.c_str(), 0700);
                                  fs::create_directory_symlink(elsewhere, folder); },
         folder_text + " is a symbolic link"},
        {"another user's", [&] { fs::create_directory(folder); chmod(folder.c_str(), 0700);
                                 if (geteuid() == 0) {
                                     EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
                                 } },
         folder_text + " belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == std::string("another user's") && geteuid() != 0) continue;  // only root can give it away
        // Removing a link does not remove its target, so the folder behind it is cleared
        // separately.
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        c.prepare();
        // For the link case the planted file and the later check must use the real folder behind
        // the link.
        const fs::path inside = fs::is_symlink(folder) ? elsewhere : folder;
        write_file(inside / "recovery-1.obs", "Number of Objects: 0\n");  // planted, to be offered
        RecoveryCopies editor(folder_text);
        Scene scene = triangles(1);
        std::string reason;
        EXPECT_FALSE(editor.write(scene, reason));
        clear_scene(scene);
        EXPECT_EQ(reason, c.reason);
        // Without clearing, the reason left by write() would satisfy the second comparison even if
        // claiming gave none.
        reason.clear();
        EXPECT_TRUE(editor.claim_left_copies(reason).empty());
        EXPECT_EQ(reason, c.reason);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(inside)) left.push_back(entry.path().filename());
        // The planted copy is still there and nothing was added, so a refused folder gets no lock
        // and no temporary file and is not tidied either.
        EXPECT_EQ(left, std::vector<std::string>{"recovery-1.obs"});
    }
}

TEST_F(RecoveryCopiesTest, PlantedLinksAreNeverFollowed) {
    const fs::path victim = fs::path(root.path()) / "victim";
    write_file(victim, "precious\n");
    fs::create_directory(folder);
    chmod(folder.c_str(), 0700);
    const std::string pid = std::to_string(getpid());
    // The links stand where the editor would write or read: its first choice of copy name, the
    // temporary file of its second choice, and a fixed name that is offered when it is a real
    // file. Opening one and writing through it would change the victim file.
    for (const std::string& name : std::vector<std::string>{"recovery-" + pid + ".obs", "recovery-" + pid + "-1.obs.tmp", "recovery.obs",
                                   "recovery-" + pid + "-1.lock.x"})
        fs::create_symlink(victim, folder / name);
    RecoveryCopies editor(folder_text);
    write(editor, 2);
    EXPECT_EQ(editor.own_copy_name(), "recovery-" + pid + "-1.obs");  // the name a link holds is passed by
    // symlink_status looks at the entry itself, so a link to a regular file would fail this check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / editor.own_copy_name())));
    EXPECT_EQ(mode_of(folder / editor.own_copy_name()), 0600);
    RecoveryCopies next(folder_text);
    for (const RecoveryOffer& offer : claim(next)) EXPECT_NE(offer.name, "recovery.obs");  // not a file: not offered
    // Checked last, after both a write and a claim, so neither may have reached the file through a
    // link.
    EXPECT_EQ(read_file(victim.string()), "precious\n");
}

TEST(EditViewport, LetterboxesAndMapsClicksBackToScenePixels) {
    struct Case {
        int width, height;
        int window_x, window_y;
        int scene_x, scene_y;
    };
    // The scene is 600 by 400 pixels. The scale is the smaller of the two ratios and the rest
    // becomes bars: 1200 by 400 has scale 1 and 300 pixels on each side. A click is taken at the
    // pixel's centre, so 150 in a window 1.5 times as large gives 150.5 / 1.5 = 100.33, pixel 100.
    // At 299 the result is -0.5, which must round down to -1; cutting it to 0 would turn a click
    // in the bar into a click on the scene.
    for (const Case& c : std::vector<Case>{
             {600, 400, 0, 0, 0, 0},
             {600, 400, 599, 399, 599, 399},   // the identity at the normal size
             {900, 600, 450, 180, 300, 120},   // 1.5 times as large
             {900, 600, 150, 150, 100, 100},
             {900, 600, 149, 149, 99, 99},     // the pixel centre 149.5 shows scene 99.67
             {1200, 400, 300, 0, 0, 0},        // bars left and right of 300 pixels
             {1200, 400, 299, 10, -1, 10},     // a click in the bar is outside the scene
             {600, 800, 0, 200, 0, 0},         // bars above and below
         }) {
        const EditViewport viewport = fit_edit_viewport(c.width, c.height);
        int x = 0, y = 0;
        window_to_scene(viewport, c.window_x, c.window_y, x, y);
        EXPECT_EQ(x, c.scene_x) << c.width << "x" << c.height << " at " << c.window_x << "," << c.window_y;
        EXPECT_EQ(y, c.scene_y) << c.width << "x" << c.height << " at " << c.window_x << "," << c.window_y;
    }
}

}  // namespace
