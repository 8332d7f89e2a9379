// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file only after a complete, checked write, and respecting what the
// user made of the file.
//
// - A target the running user may not write (access W_OK) is refused with
//   "Permission denied" and left as it was.
// - A symbolic link is followed: the file it names is replaced, the link stays.
// - An ordinary file with a single name is replaced whole: the new content goes to
//   an unnamed temporary file (O_TMPFILE) in the target's directory, which is given
//   the target's name only when every write, the flush, the sync and the close have
//   succeeded. Where the file system has no unnamed files, a named temporary file
//   beside the target is used instead, and it is removed if SIGINT, SIGTERM or
//   SIGHUP ends the process. The replacement keeps the old file's mode, and its
//   owner and group where the process may set them.
// - A file with other hard links, a FIFO or a device is written in place, once the
//   new content is complete in memory, so every name and every reader sees it. This
//   gives up atomicity: a failure during that last write can leave such a file
//   partly rewritten.
// Any failure leaves the target as it was (except as just said) and no temporary
// file. Reasons are the system's (strerror); when the directory cannot take a new
// file because of its permissions, the reason names the directory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "files/outcome.h"

struct AtomicFileState;

struct AtomicFile {
    AtomicFile();
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Where the new content goes, open for binary writing. Its descriptor may also be
    // read back and written at any offset (a video's index goes in front at the end),
    // except for a target written in place, whose stream is memory.
    std::FILE* stream = nullptr;
    std::string target_path;      // as the caller named it
    // Synced to disk before it takes the target's place: for scene files, whose loss
    // costs the user work. Rendered frames can be made again and skip the sync, which
    // costs milliseconds per file.
    bool durable = true;
    std::unique_ptr<AtomicFileState> state;
};

// Prepares the new content of `target_path`. Fails, with the reason, when the target
// cannot be written (protected, a directory, its directory refusing a new file);
// nothing is left behind then.
Outcome open_atomic_file(const std::string& target_path, AtomicFile& file);

// Checks the stream, flushes, syncs and closes it, then puts the new content in the
// target's place. On any failure the reason says why; the temporary file is gone and
// the target is untouched.
Outcome commit_atomic_file(AtomicFile& file);

// Drops the new content; the target stays as it was.
void discard_atomic_file(AtomicFile& file);

// Replaces `target_path` with exactly `bytes`.
Outcome write_file_atomically(const std::string& target_path, const std::string& bytes, bool durable = true);

// The reason for an error `error` met while making the new file `path`: the
// system's, with the directory named when it is the directory's permissions.
std::string reason_for_new_file(const std::string& path, int error);

// The directory part of `path` without its last '/', "." for none.
std::string directory_name(const std::string& path);
