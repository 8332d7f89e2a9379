// SPDX-License-Identifier: GPL-3.0-or-later
// The list file of a frame range, kept true while the range renders: created (or
// emptied) before the first frame, then one line appended as each frame's file is
// in place. Whenever the run stops (done, failed, interrupted, killed) the list
// names exactly the frames this run has written, in order.
//
// The list is written in place (through symbolic links, keeping its mode, owner and
// hard links) and locked while open: a second render to the same label is refused
// before it writes anything. The lock is advisory (flock) and vanishes with the
// process that holds it.
#pragma once

#include <string>

#include "files/outcome.h"

class FrameList {
public:
    FrameList() = default;
    ~FrameList();
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;

    // Opens and locks the list file `path` of `label`, then empties it. Fails, with
    // the reason, when it cannot be written or another process is rendering to the
    // label; the file is left as it was then.
    Outcome open(const std::string& path, const std::string& label);
    // Appends `line` and a line feed with a single write.
    Outcome add(const std::string& line);
    // Closes the list, releasing the lock.
    Outcome close();

private:
    int fd_ = -1;
};
