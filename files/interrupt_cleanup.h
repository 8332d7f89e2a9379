// SPDX-License-Identifier: GPL-3.0-or-later
// Named temporary files that must not outlive an interrupted process, and the
// signals that would otherwise end tweenly without a word.
#pragma once

// Notes `path` as a temporary file to remove if SIGINT, SIGTERM or SIGHUP ends the
// process (the process then ends with the signal's usual status). The first call
// installs the handlers, for those of the three signals not set to be ignored.
// Returns a slot for forget_temp_file, or -1 when every slot is taken.
int remember_temp_file(const char* path);
// The file is gone or has its final name: it is no longer removed on a signal.
void forget_temp_file(int slot);

// SIGPIPE and SIGXFSZ are ignored: a closed pipe or a file size limit then fails the
// write with EPIPE or EFBIG, which the writers report like any other write error.
void ignore_write_signals();
