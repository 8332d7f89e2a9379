// SPDX-License-Identifier: GPL-3.0-or-later
// The list file of a frame range, appended to frame by frame under a lock.
#include "files/frame_list.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"

FrameList::~FrameList() {
    if (fd_ >= 0) ::close(fd_);
}

Outcome FrameList::open(const std::string& path, const std::string& label) {
    struct stat status;
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return Outcome::failure(std::strerror(EISDIR));
    // Not truncated yet: a render already writing this list must keep it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Outcome::failure(exists ? std::string(std::strerror(errno)) : reason_for_new_file(path, errno));
    // A file system without flock leaves the label unguarded rather than unusable.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return Outcome::failure("another tweenly process is rendering to the label " + label);
    }
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) {
        const Outcome refused = Outcome::failure(std::strerror(errno));
        ::close(fd);
        return refused;
    }
    fd_ = fd;
    return Outcome::success();
}

Outcome FrameList::add(const std::string& line) {
    const std::string text = line + "\n";
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return Outcome::failure(std::strerror(errno));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return Outcome::success();
}

Outcome FrameList::close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return Outcome::failure(std::strerror(errno));
    return Outcome::success();
}
