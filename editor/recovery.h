// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery copies: each running editor keeps its unsaved scenes in copies of its
// own, where the user's files never are, so that a crash, a kill or a closed window
// loses nothing, and no other editor of the same user can replace or remove them.
//
//   <state>/tweenly/recovery-<id>.obs    the copy of one scene, replaced atomically
//   <state>/tweenly/recovery-<id>.lock   locked (flock) by its editor while it runs
//
// <state> is $XDG_STATE_HOME when it is set to an absolute path, otherwise
// ~/.local/state. An editor claims a fresh <id> (its process id and a counter,
// never the name of a copy on disk) for each of its scenes the first time it
// writes its copy, and writes, replaces and removes its own copies only.
//
// A copy whose lock nobody holds was left by an editor that is gone: an editor
// that starts offers every such copy, newest first, and holds its lock while the
// offer stands, so two editors never offer the same copy. An offered copy is
// removed only when it is discarded, or restored and then replaced by the
// restoring editor's own copy of the scene (or that scene is saved); an offer
// that is ignored stays on disk for the next start. Copies
// named recovery.obs or recovered.obs, as earlier versions of tweenly left them,
// are offered the same way.
//
// The folder is trusted the way ssh trusts ~/.ssh: it is created 0700, and copies
// are neither written nor offered when it is not a directory of the user's own
// that only the user may write (a symbolic link, another owner, group or other
// write bits). Copies are created 0600, and no symbolic link is ever followed to
// read or write one: every file is reached through the folder's own descriptor.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "files/scene_file.h"
#include "scene/scene.h"

// The folder for the given environment values (either may be null); "" when there
// is neither an absolute XDG_STATE_HOME nor a HOME.
std::string recovery_directory(const char* xdg_state_home, const char* home);
// The same from the process's environment.
std::string recovery_directory();

// A copy left by an editor that is gone.
struct RecoveryOffer {
    std::string name;          // its file name in the folder
    std::time_t changed = 0;   // when it was last written
    int objects = -1;          // its object count; -1 when it cannot be read
    std::string unreadable;    // why, when it cannot be read
};

class RecoveryCopies {
public:
    explicit RecoveryCopies(std::string directory);
    // Lets go of every lock this editor holds; the files stay, to be offered.
    ~RecoveryCopies();
    RecoveryCopies(const RecoveryCopies&) = delete;
    RecoveryCopies& operator=(const RecoveryCopies&) = delete;

    const std::string& directory() const { return directory_; }

    // ---- this editor's copies: one for each scene it holds ----
    // The editor holds the scene shown and those that New, Load or Restore replaced
    // (undo brings them back); each has a copy of its own, under a key the editor
    // gives. The calls below act on the copy of the scene switched to last (key 0
    // at first); the other copies stay on disk as they are, locked.
    void switch_to(long scene);
    // Creates the folder (0700) when needed, checks it, and replaces the copy with
    // `scene`. False, with the reason, on failure or refusal.
    bool write(const Scene& scene, std::string& reason);
    // Removes the copy, if there is one.
    void remove();
    // The offered copy of an editor that is gone stands in for this one, still
    // locked, until this one is written or removed: then it is removed.
    void adopt(const RecoveryOffer& offer);
    // At a clean end of the editor: lets go of every lock, removing the lock files
    // of the scenes without a copy; the copies stay, to be offered.
    void close();
    // The file name of the copy; "" before its first write.
    std::string own_copy_name() const;

    // ---- copies of editors that are gone ----
    // Finds and locks them, newest first. Lock files without a copy are tidied
    // away. When the folder is there but refused, `reason` says why.
    std::vector<RecoveryOffer> claim_left_copies(std::string& reason);
    // Reads an offered copy into `out` (a fresh scene; left empty on refusal).
    LoadResult read(const RecoveryOffer& offer, Scene& out) const;
    // Removes an offered copy and its lock file, and lets go of its lock.
    void discard(const RecoveryOffer& offer);

private:
    int open_trusted_directory(bool create, std::string& reason) const;
    bool claim_own_id(int directory_fd, std::string& reason);

    struct Held {
        std::string base;  // "recovery-<id>"
        int lock_fd = -1;
    };
    struct Own {
        Held held;             // claimed at the first write
        bool written = false;  // the copy is on disk
        Held stand_in;         // an adopted copy, until this one is written or removed
    };
    Own& own() { return own_[current_]; }
    void remove_stand_in(int directory_fd);

    std::string directory_;
    std::map<long, Own> own_;  // this editor's copies, by the key of their scene
    long current_ = 0;
    std::vector<Held> held_;   // the locks of the copies on offer
};
