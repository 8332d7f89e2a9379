// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/user_folders.h"
#include "files/interrupt_cleanup.h"

namespace {

// For a scene with the id 12 the names are recovery-12.obs for the copy, recovery-12.lock for its
// lock and recovery-12.obs.tmp while a new copy is being written. A temporary name does not end in
// .obs, so an unfinished write is never offered as a copy.
const char COPY_SUFFIX[] = ".obs";
const char LOCK_SUFFIX[] = ".lock";
const char TEMP_SUFFIX[] = ".obs.tmp";
const char OWN_PREFIX[] = "recovery-";
// What earlier versions of tweenly left: one copy for every editor of the user.
const char* const EARLIER_COPIES[] = {"recovery.obs", "recovered.obs"};

bool ends_with(const std::string& text, const std::string& suffix) {
    // The size test comes first: without it the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, so it needs no size test of its own.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string without_suffix(const std::string& text, const std::string& suffix) {
    // The caller must know that the text ends with the suffix, since only the length is used:
    // "recovery-12.obs" has 15 characters, 4 go, and "recovery-12" is left.
    return text.substr(0, text.size() - suffix.size());
}

// Takes the lock of a copy without waiting: false when an editor holds it.
bool try_lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Opens and locks `<base>.lock`, made if missing; -1 when a running editor holds
// it, or the name no longer leads to the file locked (another editor removed it
// meanwhile, after its copy was restored or discarded).
int lock_left_copy(int directory_fd, const std::string& base) {
    const std::string name = base + LOCK_SUFFIX;
    // O_CREAT because a copy may lie in the folder without a lock file beside it; it then gets one
    // here and is locked like the others.
    const int fd = openat(directory_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat locked, named;
    if (!try_lock(fd) || fstat(fd, &locked) != 0 ||
        fstatat(directory_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || locked.st_ino != named.st_ino ||
        locked.st_dev != named.st_dev) {
        close(fd);
        return -1;
    }
    // The caller owns the descriptor, and the lock lasts as long as it stays open: closing it is
    // what lets go of the copy.
    return fd;
}

bool is_regular_file(int directory_fd, const std::string& name, struct stat& info) {
    return fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

LoadResult read_copy(int directory_fd, const std::string& name, Scene& out) {
    LoadResult result;
    // O_NONBLOCK keeps the open from hanging if the name turns out to be a pipe with no writer.
    // The type is then checked on the open descriptor, so what is checked is what is read.
    const int fd = openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.reason = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        return result;
    }
    // From here on the stream owns the descriptor and fclose closes it; only when fdopen fails
    // must it be closed by hand.
    std::FILE* stream = fdopen(fd, "r");
    if (stream == nullptr) {
        result.reason = std::strerror(errno);
        close(fd);
        return result;
    }
    result = read_scene(stream, out);
    std::fclose(stream);
    return result;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // A write may take only part of the bytes. Of 10000, if the first call takes 4096, the
        // next starts at offset 4096 with 5904 to go.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, otherwise the loop could go round for ever without
        // progress.
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string recovery_directory(const char* xdg_state_home, const char* home) {
    const std::string folder = user_folder(xdg_state_home, home, ".local/state");
    // An empty folder stays empty instead of becoming "/tweenly" at the root;
    // open_trusted_directory turns the empty name into its own reason.
    return folder.empty() ? folder : folder + "/tweenly";
}

std::string recovery_directory() {
    return recovery_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

RecoveryCopies::RecoveryCopies(std::string directory) : directory_(std::move(directory)) {}

RecoveryCopies::~RecoveryCopies() {
    for (const auto& [scene, own] : own_) {
        // The leading :: is needed in this class, whose own close() would otherwise be found
        // first. After that close() the containers are empty, so no descriptor is closed a second
        // time here.
        if (own.held.lock_fd >= 0) ::close(own.held.lock_fd);
        if (own.stand_in.lock_fd >= 0) ::close(own.stand_in.lock_fd);
    }
    for (const Held& held : held_) ::close(held.lock_fd);
}

// Only the key changes. The entry of a new scene is made by own() when it is first asked for, and
// the other scenes keep their entries and locks.
void RecoveryCopies::switch_to(long scene) { current_ = scene; }

std::string RecoveryCopies::own_copy_name() const {
    // Looked up with find, not own(), so that asking for the name adds no entry.
    const auto own = own_.find(current_);
    return own == own_.end() || own->second.held.base.empty() ? std::string() : own->second.held.base + COPY_SUFFIX;
}

// The folder, opened without following a link, once it is known to be the user's
// own and writable by nobody else; -1 with the reason otherwise. A folder that is
// not there (and is not to be made) is -1 with no reason.
int RecoveryCopies::open_trusted_directory(bool create, std::string& reason) const {
    if (directory_.empty()) {
        reason = "neither XDG_STATE_HOME nor HOME is set";
        return -1;
    }
    // Owner-only folders: a recovery copy is nobody else's business.
    if (create && !make_folders(directory_, 0700, reason)) return -1;
    const int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing folder is the ordinary case before the first copy is written, so callers that
        // only look get -1 with `reason` untouched.
        if (errno == ENOENT && !create) return -1;
        struct stat link;
        if (lstat(directory_.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            reason = directory_ + " is a symbolic link";
        else
            reason = directory_ + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info;
    // Owner and mode are read from the open descriptor, not from the path, so they belong to the
    // very folder that the callers then work in.
    if (fstat(fd, &info) != 0) {
        reason = directory_ + ": " + std::strerror(errno);
    } else if (info.st_uid != geteuid()) {
        reason = directory_ + " belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Only the write bits of group and others count: mode 0755 passes, 0775 is refused.
        reason = directory_ + " may be written by other users (make it mode 700)";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// A name no copy on disk has: "recovery-<pid>", then "recovery-<pid>-<n>". The lock
// file is made exclusively, so two editors cannot take one name, and a copy left by
// an earlier editor with the same process id is never taken over.
bool RecoveryCopies::claim_own_id(int directory_fd, std::string& reason) {
    const std::string pid = std::to_string(getpid());
    // With process id 4711 the names tried are recovery-4711, recovery-4711-1 and so on up to
    // recovery-4711-999. One editor needs several, because each of its scenes claims its own.
    for (int n = 0; n < 1000; ++n) {
        const std::string base = OWN_PREFIX + pid + (n == 0 ? "" : "-" + std::to_string(n));
        const std::string lock = base + LOCK_SUFFIX;
        const int fd = openat(directory_fd, lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            reason = directory_ + ": " + std::strerror(errno);
            return false;
        }
        struct stat info;
        // A copy may exist without its lock file, so the new lock alone does not prove the name
        // free. If a copy is there, the lock file just made is taken away again and the next
        // number tried.
        if (fstatat(directory_fd, (base + COPY_SUFFIX).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || !try_lock(fd)) {
            unlinkat(directory_fd, lock.c_str(), 0);
            ::close(fd);
            continue;
        }
        // The descriptor is kept open for as long as the editor holds the scene, since the lock
        // would end with it.
        own().held = {base, fd};
        return true;
    }
    reason = directory_ + ": no free name for a recovery copy";
    return false;
}

// The new copy is written whole and synced under a temporary name of this
// editor's, then renamed over the old one: a crash leaves the old copy or the new.
bool RecoveryCopies::write(const Scene& scene, std::string& reason) {
    // Checked before anything on disk is touched, so a scene that cannot be saved leaves the last
    // good copy in place.
    const std::string unsaveable = unsaveable_part(scene);
    if (!unsaveable.empty()) {
        reason = unsaveable;
        return false;
    }
    const int directory_fd = open_trusted_directory(true, reason);
    if (directory_fd < 0) return false;
    // The id is claimed once for each scene; later writes find the base name set and replace the
    // same copy.
    bool ok = !own().held.base.empty() || claim_own_id(directory_fd, reason);
    if (ok) {
        const std::string& base = own().held.base;
        const std::string temp = base + TEMP_SUFFIX;
        unlinkat(directory_fd, temp.c_str(), 0);  // a leftover of a write this editor did not finish
        const int fd = openat(directory_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int slot = fd >= 0 ? remember_temp_file((directory_ + "/" + temp).c_str()) : -1;
        // The bytes must reach the disk before the rename does, or a crash could leave the copy's
        // name on an incomplete file.
        ok = fd >= 0 && write_all(fd, scene_file_text(scene)) && fsync(fd) == 0;
        // A close can still report a write that failed late, so its result counts as part of the
        // write.
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (ok) ok = renameat(directory_fd, temp.c_str(), directory_fd, (base + COPY_SUFFIX).c_str()) == 0;
        if (!ok) {
            // The reason is put together before the unlink, which may change errno. `written`
            // keeps its value, as the previous copy is still there.
            reason = directory_ + "/" + temp + ": " + std::strerror(errno);
            unlinkat(directory_fd, temp.c_str(), 0);
        } else {
            own().written = true;
            // Syncing the folder makes the rename itself last through a crash. Only after that
            // does the adopted copy go, so that the restored scene is on disk under one name or
            // the other throughout.
            fsync(directory_fd);
            remove_stand_in(directory_fd);
        }
        // Forgotten only now, when the temporary name has been renamed or removed.
        if (slot >= 0) forget_temp_file(slot);
    }
    ::close(directory_fd);
    return ok;
}

void RecoveryCopies::remove_stand_in(int directory_fd) {
    Held& stand_in = own().stand_in;
    if (stand_in.lock_fd < 0) return;
    // The files go while the lock is still held. An editor that opened the lock file in the
    // meantime fails to lock it, or finds in lock_left_copy that the name no longer leads to it.
    unlinkat(directory_fd, (stand_in.base + COPY_SUFFIX).c_str(), 0);
    unlinkat(directory_fd, (stand_in.base + LOCK_SUFFIX).c_str(), 0);
    ::close(stand_in.lock_fd);
    // Back to no name and descriptor -1, so that later calls and the destructor do not close the
    // same number again.
    stand_in = Held();
}

void RecoveryCopies::remove() {
    Own& own = this->own();
    if (!own.written && own.stand_in.lock_fd < 0) return;
    std::string ignored;
    const int directory_fd = open_trusted_directory(false, ignored);
    // If the folder cannot be opened, nothing is forgotten: `written` and the adopted copy stay as
    // they are and a later call can try again.
    if (directory_fd < 0) return;
    // A copy that is already gone counts as removed. The id and its lock are kept, so the next
    // write uses the same name.
    if (own.written && (unlinkat(directory_fd, (own.held.base + COPY_SUFFIX).c_str(), 0) == 0 || errno == ENOENT))
        own.written = false;
    remove_stand_in(directory_fd);
    ::close(directory_fd);
}

void RecoveryCopies::adopt(const RecoveryOffer& offer) {
    const std::string base = without_suffix(offer.name, COPY_SUFFIX);
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.base == base; });
    if (held == held_.end()) return;  // never offered by this editor
    if (own().stand_in.lock_fd >= 0) ::close(own().stand_in.lock_fd);  // stays on disk, to be offered again
    // The open descriptor passes from the offers to the scene without being closed, so the lock
    // never lapses. The offer must then leave held_, or the lock would have two owners.
    own().stand_in = *held;
    held_.erase(held);
}

void RecoveryCopies::close() {
    std::string ignored;
    const int directory_fd = open_trusted_directory(false, ignored);
    for (const auto& [scene, own] : own_) {
        // Without the folder the locks are still let go and only the tidying is skipped. The lock
        // file of a written copy stays beside it for the next start.
        if (own.held.lock_fd >= 0 && !own.written && directory_fd >= 0)
            unlinkat(directory_fd, (own.held.base + LOCK_SUFFIX).c_str(), 0);
        if (own.held.lock_fd >= 0) ::close(own.held.lock_fd);
        if (own.stand_in.lock_fd >= 0) ::close(own.stand_in.lock_fd);
    }
    if (directory_fd >= 0) ::close(directory_fd);
    own_.clear();
    current_ = 0;
    for (const Held& held : held_) ::close(held.lock_fd);
    held_.clear();
}

std::vector<RecoveryOffer> RecoveryCopies::claim_left_copies(std::string& reason) {
    std::vector<RecoveryOffer> offers;
    const int directory_fd = open_trusted_directory(false, reason);
    if (directory_fd < 0) return offers;
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and
    // directory_fd stays usable below.
    if (DIR* listing = fdopendir(dup(directory_fd))) {
        while (const dirent* entry = readdir(listing)) names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    // Covers copies on offer, this editor's own and adopted ones. A second call therefore returns
    // only what was not held before.
    auto is_held = [&](const std::string& base) {
        const auto named = [&](const Held& held) { return held.base == base; };
        return std::any_of(held_.begin(), held_.end(), named) ||
               std::any_of(own_.begin(), own_.end(), [&](const auto& entry) {
                   return named(entry.second.held) || named(entry.second.stand_in);
               });
    };
    for (const std::string& name : names) {
        const bool earlier = std::find(std::begin(EARLIER_COPIES), std::end(EARLIER_COPIES), name) !=
                             std::end(EARLIER_COPIES);
        const bool own_kind = starts_with(name, OWN_PREFIX);
        struct stat info;
        if (own_kind && (ends_with(name, LOCK_SUFFIX) || ends_with(name, TEMP_SUFFIX))) {
            // What an editor that is gone left beside its copy, or instead of one.
            const std::string base = without_suffix(name, ends_with(name, LOCK_SUFFIX) ? LOCK_SUFFIX : TEMP_SUFFIX);
            // If the copy itself exists, its own entry in the list deals with the lock file. The
            // is_held test spares the lock of a scene that has claimed its id but has no copy yet.
            if (is_held(base) || is_regular_file(directory_fd, base + COPY_SUFFIX, info)) continue;
            // Taking the lock first leaves alone another running editor that has claimed a name
            // and not yet finished its first write.
            const int lock = lock_left_copy(directory_fd, base);
            if (lock < 0) continue;
            unlinkat(directory_fd, (base + TEMP_SUFFIX).c_str(), 0);
            unlinkat(directory_fd, (base + LOCK_SUFFIX).c_str(), 0);
            ::close(lock);
            continue;
        }
        if (!earlier && !(own_kind && ends_with(name, COPY_SUFFIX))) continue;
        const std::string base = without_suffix(name, COPY_SUFFIX);
        if (is_held(base)) continue;
        const int lock = lock_left_copy(directory_fd, base);
        if (lock < 0) continue;
        if (!is_regular_file(directory_fd, name, info)) {  // restored or discarded meanwhile
            ::close(lock);
            continue;
        }
        // Recorded before the copy is read, so an unreadable one is offered too, with its reason,
        // and can be discarded.
        held_.push_back({base, lock});
        RecoveryOffer offer;
        offer.name = name;
        offer.changed = info.st_mtime;
        // The scene is loaded only to count its objects and is cleared again at once; read() loads
        // it anew when it is wanted.
        Scene scene{};
        const LoadResult loaded = read_copy(directory_fd, name, scene);
        if (loaded.ok) offer.objects = scene.object_count;
        else offer.unreadable = loaded.reason;
        clear_scene(scene);
        offers.push_back(offer);
    }
    ::close(directory_fd);
    // Copies with the same time keep the name order of the sort above, so the list comes out the
    // same each time.
    std::stable_sort(offers.begin(), offers.end(),
                     [](const RecoveryOffer& a, const RecoveryOffer& b) { return a.changed > b.changed; });
    return offers;
}

LoadResult RecoveryCopies::read(const RecoveryOffer& offer, Scene& out) const {
    LoadResult result;
    const int directory_fd = open_trusted_directory(false, result.reason);
    if (directory_fd < 0) {
        // A missing folder gives no reason of its own, but here an offer was expected to be
        // readable, so the caller gets one.
        if (result.reason.empty()) result.reason = directory_ + ": " + std::strerror(ENOENT);
        return result;
    }
    result = read_copy(directory_fd, offer.name, out);
    ::close(directory_fd);
    return result;
}

void RecoveryCopies::discard(const RecoveryOffer& offer) {
    const std::string base = without_suffix(offer.name, COPY_SUFFIX);
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.base == base; });
    if (held == held_.end()) return;  // never offered by this editor: another's to decide
    std::string ignored;
    const int directory_fd = open_trusted_directory(false, ignored);
    // Even when the folder cannot be opened the lock is let go and the offer dropped; the files
    // then stay and can be offered again.
    if (directory_fd >= 0) {
        unlinkat(directory_fd, offer.name.c_str(), 0);
        unlinkat(directory_fd, (base + LOCK_SUFFIX).c_str(), 0);
        ::close(directory_fd);
    }
    ::close(held->lock_fd);
    held_.erase(held);
}
