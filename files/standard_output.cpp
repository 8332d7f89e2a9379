// SPDX-License-Identifier: GPL-3.0-or-later
// Checked standard output.
#include "files/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "files/interrupt_cleanup.h"

namespace {

// Plugs closed descriptors at startup and later reports lost output, both sharing one remembered
// errno value.
int output_error = 0;  // the first error standard output met

}  // namespace

void prepare_standard_streams() {
    ignore_write_signals();
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed; other descriptors are left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) output_error = EBADF;
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free number, normally fd itself, and closing that would undo the
        // repair.
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

Outcome standard_output_ok() {
    if (std::fflush(stdout) != 0 && output_error == 0) output_error = errno != 0 ? errno : EIO;
    // The stream's sticky error flag reveals an earlier failed write, whose errno is gone, so EIO
    // stands in.
    if (std::ferror(stdout) && output_error == 0) output_error = EIO;
    if (output_error == 0) return Outcome::success();
    return Outcome::failure(std::strerror(output_error));
}
