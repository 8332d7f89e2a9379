// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a set of files whole: new files made aside, then moved into place together.
#include "export/file_set.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "files/interrupt_cleanup.h"

struct FileSetState {
    std::vector<std::string> targets;
    std::string directory;  // the private directory
    int directory_fd = -1;  // holds its lock
    // In the private directory: "new.<name>" for each target's new content and
    // "old.<name>" for its old file while names are moved; built before any signal
    // may read them and never changed after.
    std::vector<std::string> fresh, old;
    std::vector<bool> had_old;         // which targets existed when they were moved
    std::atomic<size_t> created{0};    // fresh[0 .. created) may exist
    std::atomic<bool> placing{false};  // names are being moved: signals wait
    std::atomic<int> deferred{0};      // the signal that waited
    bool committed = false;
    bool handling = false;  // this set's signal handlers are installed
};

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];

// The one set whose files a signal removes (one export runs at a time), and what each
// signal did before.
std::atomic<FileSetState*> active{nullptr};
struct sigaction previous[SIGNAL_COUNT];
bool replaced[SIGNAL_COUNT];

void pass_on(int signal_number, siginfo_t* info, void* context) {
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (SIGNALS[i] != signal_number) continue;
        const struct sigaction& before = previous[i];
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signal_number, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal_number);
        } else {
            // The usual end for this signal: the parent sees the process killed by it.
            std::signal(signal_number, SIG_DFL);
            std::raise(signal_number);
        }
    }
}

// Runs on any thread at any moment: it reads only what was built before it was
// installed, and calls only unlink, rmdir, signal and raise.
extern "C" void remove_set_and_pass_on(int signal_number, siginfo_t* info, void* context) {
    FileSetState* state = active.load();
    if (state != nullptr) {
        if (state->placing.load()) {
            state->deferred.store(signal_number);
            return;
        }
        const size_t created = state->created.load();
        for (size_t i = 0; i < created; ++i) unlink(state->fresh[i].c_str());
        rmdir(state->directory.c_str());
    }
    pass_on(signal_number, info, context);
}

void install_handlers(FileSetState& state) {
    FileSetState* none = nullptr;
    if (!active.compare_exchange_strong(none, &state)) return;
    // The temporary files of files/atomic_file.h have handlers installed on first use,
    // which stand aside for any handler found in place. Have them installed now, so
    // that this one passes signals on to them.
    forget_temp_file(remember_temp_file(""));
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        replaced[i] = false;
        if (sigaction(SIGNALS[i], nullptr, &previous[i]) != 0) continue;
        if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN) continue;  // nohup
        struct sigaction action {};
        action.sa_sigaction = remove_set_and_pass_on;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : SIGNALS) sigaddset(&action.sa_mask, other);
        replaced[i] = sigaction(SIGNALS[i], &action, nullptr) == 0;
    }
    state.handling = true;
}

// Puts back what each signal did, then lets a signal that waited act.
void remove_handlers(FileSetState& state) {
    if (!state.handling) return;
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (replaced[i]) sigaction(SIGNALS[i], &previous[i], nullptr);
    active.store(nullptr);
    state.handling = false;
    if (const int waited = state.deferred.exchange(0)) std::raise(waited);
}

std::string name_of(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_part(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Removes the regular files in the directory `fd` and then the directory `name` in
// `parent` (which may stay if something else is in it).
void remove_directory(int parent, const std::string& name, int fd) {
    DIR* listing = fdopendir(dup(fd));
    if (listing != nullptr) {
        while (const dirent* entry = readdir(listing)) {
            struct stat status;
            if (fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
                unlinkat(fd, entry->d_name, 0);
        }
        closedir(listing);
    }
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Private directories of this stem (or of the short form) that no process holds any
// more: left by a process killed before it could remove its own.
void remove_abandoned_directories(const std::string& directory, const std::string& prefix) {
    const int parent = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    DIR* listing = fdopendir(dup(parent));
    std::vector<std::string> names;
    if (listing != nullptr) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 || name.rfind(".tweenly-tmp-", 0) == 0) names.push_back(name);
        }
        closedir(listing);
    }
    for (const std::string& name : names) {
        const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // not a directory: not ours
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) remove_directory(parent, name, fd);
        close(fd);
    }
    close(parent);
}

// The new file takes the old one's owner and group where the process may set them,
// then its mode, as files/atomic_file.h does for a single file.
void keep_owner_and_mode(int fd, const std::string& target) {
    struct stat old, now;
    if (stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
    if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
            (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)fchmod(fd, old.st_mode & 07777);
}

bool write_all(int fd, const std::string& bytes, int& error) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

FileSet::FileSet() = default;

FileSet::~FileSet() {
    if (!state_) return;
    FileSetState& state = *state_;
    if (!state.committed && !state.directory.empty()) {
        for (size_t i = 0; i < state.created.load(); ++i) unlink(state.fresh[i].c_str());
        rmdir(state.directory.c_str());
    }
    if (state.directory_fd >= 0) close(state.directory_fd);
    remove_handlers(state);
}

Outcome FileSet::open(const std::vector<std::string>& targets, const std::string& stem, std::string& failed) {
    state_.reset(new FileSetState);
    FileSetState& state = *state_;
    state.targets = targets;
    // What the user made of a target stays as it was: a directory, or a file protected
    // against writing, as "echo x > file" would find it.
    for (const std::string& target : targets) {
        struct stat status;
        int error = 0;
        if (stat(target.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                error = EISDIR;
            else if (access(target.c_str(), W_OK) != 0)
                error = errno;
        } else if (errno != ENOENT) {
            error = errno;
        }
        if (error != 0) {
            failed = target;
            return Outcome::failure(std::strerror(error));
        }
    }
    const std::string directory = directory_part(stem);
    remove_abandoned_directories(directory, name_of(stem) + ".tmp-");
    // A stem near the file system's limit on names takes the short form.
    std::string pattern = stem + ".tmp-XXXXXX";
    bool made = mkdtemp(&pattern[0]) != nullptr;
    if (!made && errno == ENAMETOOLONG) {
        pattern = directory + ".tweenly-tmp-XXXXXX";
        made = mkdtemp(&pattern[0]) != nullptr;
    }
    if (!made) {
        const int error = errno;
        failed = targets.empty() ? stem : targets.front();
        return Outcome::failure(reason_for_new_file(failed, error));
    }
    state.directory = pattern;
    state.directory_fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.directory_fd >= 0) (void)flock(state.directory_fd, LOCK_EX | LOCK_NB);
    for (const std::string& target : targets) {
        state.fresh.push_back(pattern + "/new." + name_of(target));
        state.old.push_back(pattern + "/old." + name_of(target));
    }
    state.had_old.assign(targets.size(), false);
    install_handlers(state);
    return Outcome::success();
}

Outcome FileSet::write(size_t index, const std::string& bytes) {
    FileSetState& state = *state_;
    // Counted before it exists, so that a signal at any moment removes it.
    if (state.created.load() < index + 1) state.created.store(index + 1);
    const int fd = ::open(state.fresh[index].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        keep_owner_and_mode(fd, state.targets[index]);
        write_all(fd, bytes, error);
        if (close(fd) != 0 && error == 0) error = errno;
    }
    if (error == 0) return Outcome::success();
    return Outcome::failure(std::strerror(error));
}

Outcome FileSet::commit(std::string& failed) {
    FileSetState& state = *state_;
    const size_t count = state.targets.size();
    state.placing.store(true);
    size_t placed = 0;
    int error = 0;
    for (; placed < count; ++placed) {
        const char* target = state.targets[placed].c_str();
        struct stat status;
        state.had_old[placed] = lstat(target, &status) == 0;
        if (state.had_old[placed] && S_ISDIR(status.st_mode)) {  // made since open: not ours to move
            error = EISDIR;
            break;
        }
        if (state.had_old[placed] && std::rename(target, state.old[placed].c_str()) != 0) {
            error = errno;
            break;
        }
        if (std::rename(state.fresh[placed].c_str(), target) != 0) {
            error = errno;
            if (state.had_old[placed]) std::rename(state.old[placed].c_str(), target);
            break;
        }
    }
    if (error != 0) {
        failed = state.targets[placed];
        const Outcome refused = Outcome::failure(std::strerror(error));
        // Every name back as it was, the new files back in the private directory.
        while (placed-- > 0) {
            const char* target = state.targets[placed].c_str();
            std::rename(target, state.fresh[placed].c_str());
            if (state.had_old[placed]) std::rename(state.old[placed].c_str(), target);
        }
        state.placing.store(false);
        return refused;
    }
    for (size_t i = 0; i < count; ++i)
        if (state.had_old[i]) unlink(state.old[i].c_str());
    rmdir(state.directory.c_str());
    state.committed = true;
    state.placing.store(false);
    return Outcome::success();
}
