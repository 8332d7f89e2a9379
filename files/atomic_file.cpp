// Replacing a file only after a complete, checked write: write a temporary file
// beside the target, check everything, rename it over the target.
#include "files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string system_reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// The directory part of `path` including its last '/', or "" for the working directory.
std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// mkstemp on a copy of `pattern`; the file name it chose goes to `path`.
int make_temp_file(const std::string& pattern, std::string& path) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) path = name.data();
    return fd;
}

// A replaced file keeps its permissions; a new one gets what fopen would give it
// (0666 less the umask), not mkstemp's 0600.
mode_t mode_for(const std::string& target_path) {
    struct stat status;
    if (stat(target_path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Puts the finished temporary file in the target's place. A plain rename over an
// existing file makes the file system allocate and start writing the new file's
// blocks at once (about 0.7 ms for a frame here). Files that need not survive a
// crash swap names with an existing regular target instead, which the file system
// takes as an ordinary rename; the old file, now under the temporary name, is then
// removed. Either way the target name always holds the old or the new file.
bool move_into_place(const AtomicFile& file) {
#if defined(RENAME_EXCHANGE)
    struct stat target;
    if (!file.durable && lstat(file.target_path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        renameat2(AT_FDCWD, file.temp_path.c_str(), AT_FDCWD, file.target_path.c_str(), RENAME_EXCHANGE) == 0) {
        unlink(file.temp_path.c_str());
        return true;
    }
#endif
    return std::rename(file.temp_path.c_str(), file.target_path.c_str()) == 0;
}

}  // namespace

bool open_atomic_file(const std::string& target_path, AtomicFile& file, std::string& reason) {
    file = AtomicFile();
    file.target_path = target_path;
    std::string temp_path;
    int fd = make_temp_file(target_path + ".tmp-XXXXXX", temp_path);
    // A target name near the file system's limit leaves no room for the suffix.
    if (fd < 0 && errno == ENAMETOOLONG)
        fd = make_temp_file(directory_of(target_path) + ".tweenly-tmp-XXXXXX", temp_path);
    if (fd < 0) {
        reason = system_reason(errno);
        return false;
    }
    if (fchmod(fd, mode_for(target_path)) != 0) {
        reason = system_reason(errno);
        close(fd);
        unlink(temp_path.c_str());
        return false;
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        reason = system_reason(errno);
        close(fd);
        unlink(temp_path.c_str());
        return false;
    }
    file.stream = stream;
    file.temp_path = temp_path;
    return true;
}

bool commit_atomic_file(AtomicFile& file, std::string& reason) {
    if (file.stream == nullptr) {
        reason = system_reason(EBADF);
        return false;
    }
    // The error of a failed write earlier is usually still in errno: nothing that
    // sets it has run since the writer's last call.
    int error = 0;
    if (std::ferror(file.stream)) error = errno != 0 ? errno : EIO;
    if (error == 0 && std::fflush(file.stream) != 0) error = errno;
    if (error == 0 && file.durable && fsync(fileno(file.stream)) != 0) error = errno;
    int close_result = std::fclose(file.stream);
    file.stream = nullptr;
    if (error == 0 && close_result != 0) error = errno;
    if (error == 0 && !move_into_place(file)) error = errno;
    if (error != 0) {
        unlink(file.temp_path.c_str());
        reason = system_reason(error);
        return false;
    }
    return true;
}

void discard_atomic_file(AtomicFile& file) {
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
        unlink(file.temp_path.c_str());
    }
}

bool write_file_atomically(const std::string& target_path, const std::string& bytes,
                           std::string& reason, bool durable) {
    AtomicFile file;
    if (!open_atomic_file(target_path, file, reason)) return false;
    file.durable = durable;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.stream);
    return commit_atomic_file(file, reason);
}
