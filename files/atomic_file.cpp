// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file only after a complete, checked write: the new content is made
// whole beside the target (or in memory, for a target written in place), checked,
// and only then put in the target's place.
#include "files/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/interrupt_cleanup.h"

// How the new content reaches the target.
enum class Placement {
    UNNAMED,   // an O_TMPFILE file, linked into place when complete
    NAMED,     // a named temporary file beside the target, renamed over it
    IN_PLACE,  // in memory, then written into the target itself
};

struct AtomicFileState {
    Placement placement = Placement::UNNAMED;
    std::string path;       // the target with every symbolic link followed
    bool target_exists = false;
    std::string temp_path;  // NAMED: the temporary file's name
    int cleanup_slot = -1;  // NAMED: its slot in the interrupt cleanup table
    char* memory = nullptr;  // IN_PLACE: the content, from open_memstream
    size_t memory_size = 0;

    ~AtomicFileState() { std::free(memory); }
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() {
    discard_atomic_file(*this);
}

namespace {

std::string system_reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// The directory part of `path` including its last '/', or "" for the working directory.
std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `path` with symbolic links followed, as far as they lead: a link to a file that
// does not exist yet gives that file's name, as a shell's ">" would create it.
bool follow_links(const std::string& path, std::string& resolved, int& error) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = current;
            return true;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        const std::string target(buffer.data(), static_cast<size_t>(length));
        current = !target.empty() && target[0] == '/' ? target : directory_of(current) + target;
    }
    error = ELOOP;
    return false;
}

// A name for a temporary file beside `target`: "<target>.tmp-XXXXXX", or, for a
// target name near the file system's limit, ".tweenly-tmp-XXXXXX" in its directory.
std::string temp_name(const std::string& target, bool short_form) {
    static thread_local std::minstd_rand random(std::random_device{}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += letters[random() % (sizeof letters - 1)];
    return short_form ? directory_of(target) + ".tweenly-tmp-" + suffix : target + ".tmp-" + suffix;
}

// The temporary files of `target` ("<target>.tmp-XXXXXX") that no process holds
// any more: a writer keeps its temporary file locked from creation until it has
// taken the target's name or is gone, so one that can be locked now was left by a
// process killed at the wrong moment (SIGKILL cannot be caught). They are removed.
void remove_abandoned_temp_files(const std::string& target) {
    const std::string directory = directory_of(target);
    const std::string prefix = target.substr(directory.size()) + ".tmp-";
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string name = directory + entry->d_name;
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(name.c_str());
        close(fd);
    }
    closedir(listing);
}

// Creates a named temporary file beside `target`, noted for removal on an interrupt.
int create_named_temp(const std::string& target, AtomicFileState& state) {
    bool short_form = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name(target, short_form);
        const int slot = remember_temp_file(name.c_str());
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            state.temp_path = name;
            state.cleanup_slot = slot;
            return fd;
        }
        const int error = errno;
        forget_temp_file(slot);
        if (error == ENAMETOOLONG && !short_form) {
            short_form = true;
            continue;
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the named temporary file the target's name. A plain rename over an existing
// file makes the file system allocate and start writing the new file's blocks at
// once (about 0.7 ms for a frame here). Files that need not survive a crash swap
// names with an existing regular target instead, which the file system takes as an
// ordinary rename; the old file, now under the temporary name, is then removed.
// Either way the target name always holds the old or the new file.
bool move_into_place(const std::string& temp_path, const std::string& target, bool durable) {
#if defined(RENAME_EXCHANGE)
    struct stat status;
    if (!durable && lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        unlink(temp_path.c_str());
        return true;
    }
#endif
    return std::rename(temp_path.c_str(), target.c_str()) == 0;
}

// The new file takes the old one's owner and group where the process may set them
// (root may; a user may set a group of their own), then its mode.
void keep_owner_and_mode(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
            (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)fchmod(fd, old.st_mode & 07777);
}

bool unnamed_files_usable() {
    static const bool usable = access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Links the complete unnamed file `fd` in as `target`. A new target gets its name
// at once. An existing one that need not survive a crash (a frame, an export) is
// unlinked first and the new file linked in its place: for an instant the name is
// missing, but no other name ever exists, so even SIGKILL leaves nothing behind. A
// durable one (a scene file) must always be there, old or new: it is replaced
// through a temporary name, which exists only between the link and the rename and
// is locked while it does (remove_abandoned_temp_files clears one left by a process
// killed in between).
Outcome link_into_place(int fd, AtomicFileState& state, bool durable) {
    const auto refused = [&](int error) { return Outcome::failure(reason_for_new_file(state.path, error)); };
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, state.path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return Outcome::success();
    if (errno != EEXIST) return refused(errno);
    if (!durable) {
        struct stat status;
        if (lstat(state.path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
            unlink(state.path.c_str()) == 0 &&
            linkat(AT_FDCWD, source.c_str(), AT_FDCWD, state.path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Outcome::success();
        if (errno != EEXIST) return refused(errno);  // the old file is gone and the new one has no name
    }
    bool short_form = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name(state.path, short_form);
        const int slot = remember_temp_file(name.c_str());
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const int error = errno;
            forget_temp_file(slot);
            if (error == ENAMETOOLONG && !short_form) {
                short_form = true;
                continue;
            }
            if (error == EEXIST) continue;
            return refused(error);
        }
        int error = 0;
        if (!move_into_place(name, state.path, durable)) {
            error = errno;
            unlink(name.c_str());
        }
        forget_temp_file(slot);
        return error == 0 ? Outcome::success() : refused(error);
    }
    return refused(EEXIST);
}

bool write_all(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the complete content into the target itself: every hard link and every
// reader of a FIFO or device sees it.
Outcome write_in_place(const AtomicFileState& state, bool durable) {
    const int fd = open(state.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Outcome::failure(system_reason(errno));
    int error = 0;
    struct stat status;
    if (!write_all(fd, state.memory, state.memory_size, error)) {
    } else if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               ftruncate(fd, static_cast<off_t>(state.memory_size)) != 0) {
        error = errno;
    } else if (durable && S_ISREG(status.st_mode) && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? Outcome::success() : Outcome::failure(system_reason(error));
}

}  // namespace

std::string directory_name(const std::string& path) {
    const std::string directory = directory_of(path);
    if (directory.empty()) return ".";
    return directory.size() == 1 ? directory : directory.substr(0, directory.size() - 1);
}

std::string reason_for_new_file(const std::string& path, int error) {
    if (error == EACCES || error == EPERM)
        return "cannot create a file in the directory " + directory_name(path) + ": " + system_reason(error);
    return system_reason(error);
}

Outcome open_atomic_file(const std::string& target_path, AtomicFile& file) {
    discard_atomic_file(file);
    file.target_path = target_path;
    file.state.reset(new AtomicFileState);
    AtomicFileState& state = *file.state;
    auto fail = [&](const std::string& why) {
        file.state.reset();
        return Outcome::failure(why);
    };

    int error = 0;
    if (!follow_links(target_path, state.path, error)) return fail(system_reason(error));
    struct stat old;
    state.target_exists = stat(state.path.c_str(), &old) == 0;
    if (!state.target_exists && errno != ENOENT) return fail(reason_for_new_file(state.path, errno));
    if (state.target_exists) {
        if (S_ISDIR(old.st_mode)) return fail(system_reason(EISDIR));
        // What the user protected stays as it is, as "echo x >> file" would find it.
        if (access(state.path.c_str(), W_OK) != 0) return fail(system_reason(errno));
        if (!S_ISREG(old.st_mode) || old.st_nlink > 1) {
            state.placement = Placement::IN_PLACE;
            file.stream = open_memstream(&state.memory, &state.memory_size);
            if (file.stream == nullptr) return fail(system_reason(errno));
            return Outcome::success();
        }
    }

    int fd = -1;
    if (unnamed_files_usable()) {
        const std::string directory = directory_of(state.path);
        fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(reason_for_new_file(state.path, errno));
    }

    if (fd < 0) {
        state.placement = Placement::NAMED;
        fd = create_named_temp(state.path, state);
        if (fd < 0) return fail(reason_for_new_file(state.path, errno));
    }
    (void)flock(fd, LOCK_EX | LOCK_NB);  // held while any name of it may exist, until the process ends
    if (state.target_exists) keep_owner_and_mode(fd, old);
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        error = errno;
        close(fd);
        discard_atomic_file(file);
        return fail(system_reason(error));
    }
    return Outcome::success();
}

Outcome commit_atomic_file(AtomicFile& file) {
    if (file.stream == nullptr || !file.state) return Outcome::failure(system_reason(EBADF));
    const std::unique_ptr<AtomicFileState> owned = std::move(file.state);
    AtomicFileState& state = *owned;
    // The error of a failed write earlier is usually still in errno: nothing that
    // sets it has run since the writer's last call.
    int error = 0;
    if (std::ferror(file.stream)) error = errno != 0 ? errno : EIO;
    if (error == 0 && std::fflush(file.stream) != 0) error = errno;
    const bool on_disk = state.placement != Placement::IN_PLACE;
    if (error == 0 && on_disk && file.durable && fsync(fileno(file.stream)) != 0) error = errno;
    // The unnamed file is linked through a descriptor of its own once the stream is closed.
    const bool unnamed = state.placement == Placement::UNNAMED;
    const int kept = error == 0 && unnamed ? dup(fileno(file.stream)) : -1;
    if (error == 0 && unnamed && kept < 0) error = errno;
    const int close_result = std::fclose(file.stream);
    file.stream = nullptr;
    if (error == 0 && close_result != 0) error = errno;
    Outcome placed = error == 0 ? Outcome::success() : Outcome::failure(system_reason(error));
    if (placed.ok && file.durable) remove_abandoned_temp_files(state.path);
    if (placed.ok) {
        switch (state.placement) {
            case Placement::UNNAMED:
                placed = link_into_place(kept, state, file.durable);
                break;
            case Placement::NAMED:
                if (!move_into_place(state.temp_path, state.path, file.durable))
                    placed = Outcome::failure(system_reason(errno));
                break;
            case Placement::IN_PLACE:
                placed = write_in_place(state, file.durable);
                break;
        }
    }
    if (kept >= 0) close(kept);
    if (state.placement == Placement::NAMED) {
        if (!placed.ok) unlink(state.temp_path.c_str());
        forget_temp_file(state.cleanup_slot);
    }
    return placed;
}

void discard_atomic_file(AtomicFile& file) {
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    if (file.state && file.state->placement == Placement::NAMED && !file.state->temp_path.empty()) {
        unlink(file.state->temp_path.c_str());
        forget_temp_file(file.state->cleanup_slot);
    }
    file.state.reset();
}

Outcome write_file_atomically(const std::string& target_path, const std::string& bytes, bool durable) {
    AtomicFile file;
    const Outcome opened = open_atomic_file(target_path, file);
    if (!opened) return opened;
    file.durable = durable;
    // The bytes are all at hand: a file on disk takes them unbuffered, in one write
    // (the content for a target written in place is gathered in memory first).
    if (file.state->placement != Placement::IN_PLACE) std::setvbuf(file.stream, nullptr, _IONBF, 0);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.stream);
    return commit_atomic_file(file);
}
