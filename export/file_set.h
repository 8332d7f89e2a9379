// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a set of files whole: the frames of a PNG export and the list naming them
// end all new or all as they were, never some of each.
//
// The order, and why it holds:
//  1. Every new file is written in a private directory beside the targets,
//     "<stem>.tmp-XXXXXX", locked while it is in use. The old files are not touched:
//     a failure, or SIGINT, SIGTERM or SIGHUP, removes the directory and all in it.
//  2. Only once every new file is whole do they take their names, the last target
//     last (the list, so that it never names a frame before the frame is new). Each
//     old file is first moved into the private directory, so a failure part way moves
//     every name back. Signals that arrive meanwhile wait until every name is in
//     place, then act as usual. Only SIGKILL or a crash can stop this phase half done.
//  3. The old files, now in the private directory, go with it.
// A SIGKILL leaves the private directory; the next set with the same stem removes it
// once no process holds its lock.
//
// A target that is a directory, or that the user may not write, is refused before
// anything is written. A new file keeps the mode of the one it replaces, and its owner
// and group where the process may set them; a symbolic link among the targets is
// replaced by the new file, not followed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/outcome.h"

struct FileSetState;

class FileSet {
public:
    FileSet();
    ~FileSet();  // whatever is not in place is removed; the old files stay
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Prepares to replace `targets`, all in one directory (that of `stem`), in that
    // order. Fails, with the system's reason and the target concerned in `failed`, when
    // one cannot be replaced or the private directory cannot be made.
    Outcome open(const std::vector<std::string>& targets, const std::string& stem, std::string& failed);
    // The new content of targets[index], in order from 0.
    Outcome write(size_t index, const std::string& bytes);
    // Puts every new file in place; fails, with every old file back and the target
    // concerned in `failed`, if any cannot be.
    Outcome commit(std::string& failed);

private:
    std::unique_ptr<FileSetState> state_;
};
