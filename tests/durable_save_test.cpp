// SPDX-License-Identifier: GPL-3.0-or-later
// A scene save must reach the disk before the new file takes the scene's name: after
// a crash or a power cut the name then holds the old scene or the whole new one, never
// a file whose blocks were not yet written. The test watches every fsync and fdatasync
// the save makes (defined below, in front of the C library's, so each one is noted and
// then made for real) and checks that the file now under the name was synced, complete,
// while the name still held something else.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "file_test_support.h"
#include "files/scene_file.h"
#include "scene/scene.h"

namespace {

struct SeenSync {
    dev_t device;
    ino_t inode;
    off_t size;              // of the synced file when it was synced
    bool had_watched_name;   // the watched path named this file already
};

std::mutex seen_mutex;
bool watching = false;
std::string watched_path;
std::vector<SeenSync> seen;

void note_sync(int fd) {
    std::lock_guard<std::mutex> lock(seen_mutex);
    if (!watching) return;
    struct stat file, named;
    if (fstat(fd, &file) != 0) return;
    const bool had_name = stat(watched_path.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
                          named.st_ino == file.st_ino;
    seen.push_back({file.st_dev, file.st_ino, file.st_size, had_name});
}

// The syncs made while `path` is watched.
class SyncWatch {
public:
    explicit SyncWatch(const std::string& path) {
        std::lock_guard<std::mutex> lock(seen_mutex);
        watched_path = path;
        seen.clear();
        watching = true;
    }
    ~SyncWatch() { stop(); }
    std::vector<SeenSync> stop() {
        std::lock_guard<std::mutex> lock(seen_mutex);
        watching = false;
        return seen;
    }
};

}  // namespace

// Every fsync and fdatasync of this test binary comes here, is noted while a save is
// watched, and goes on to the kernel unchanged.
extern "C" int fsync(int fd) {
    note_sync(fd);
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    note_sync(fd);
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace {

TEST(DurableSave, ASceneIsSyncedCompleteBeforeItTakesItsName) {
    Scene walk{};
    const std::string example = std::string(TWEENLY_SOURCE_DIR) + "/examples/walk.obs";
    ASSERT_TRUE(load_scene(walk, example.c_str()).ok) << example;
    TempDirectory directory;
    write_file(directory / "old.obs", "Number of Objects: 0\n");
    write_file(directory / "behind.obs", "Number of Objects: 0\n");
    std::filesystem::create_symlink("behind.obs", directory / "link.obs");

    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"a new file", directory / "new.obs"},
        {"over an existing file", directory / "old.obs"},
        {"through a symbolic link", directory / "link.obs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncWatch watch(c.path);
        const Outcome saved = save_scene(walk, c.path.c_str());
        const std::vector<SeenSync> syncs = watch.stop();
        ASSERT_TRUE(saved.ok) << saved.reason;
        struct stat now;
        ASSERT_EQ(stat(c.path.c_str(), &now), 0);
        EXPECT_EQ(read_file(c.path), read_file(example));
        bool synced_before_named = false;
        for (const SeenSync& sync : syncs) {
            if (sync.device != now.st_dev || sync.inode != now.st_ino) continue;
            EXPECT_EQ(sync.size, now.st_size) << "synced before all of it was written";
            synced_before_named = synced_before_named || !sync.had_watched_name;
        }
        EXPECT_TRUE(synced_before_named) << "the file under the name was not synced before it took the name ("
                                         << syncs.size() << " syncs seen)";
    }
    clear_scene(walk);
}

}  // namespace
