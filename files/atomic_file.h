// Replacing a file only after a complete, checked write.
//
// The new content goes to a temporary file in the target's directory; only when
// every write, the flush, the sync and the close have succeeded is it renamed over
// the target. Any failure removes the temporary file and leaves the target exactly
// as it was. Reasons are the system's (strerror).
#pragma once

#include <cstdio>
#include <string>

struct AtomicFile {
    std::FILE* stream = nullptr;  // the temporary file, open for binary writing
    std::string target_path;
    std::string temp_path;
    // Synced to disk before the rename: for scene files, whose loss costs the user
    // work. Rendered frames and their list can be made again and skip the sync,
    // which costs milliseconds per file.
    bool durable = true;
};

// Creates the temporary file for `target_path`. False, with the reason, when it
// cannot be created; nothing is left behind then.
bool open_atomic_file(const std::string& target_path, AtomicFile& file, std::string& reason);

// Checks the stream, flushes, syncs and closes it, then renames the temporary file
// over the target. False, with the reason, on any failure; the temporary file is
// removed and the target is untouched.
bool commit_atomic_file(AtomicFile& file, std::string& reason);

// Closes and removes the temporary file; the target stays as it was.
void discard_atomic_file(AtomicFile& file);

// Replaces `target_path` with exactly `bytes`.
bool write_file_atomically(const std::string& target_path, const std::string& bytes,
                           std::string& reason, bool durable = true);
