// SPDX-License-Identifier: GPL-3.0-or-later
// Checked standard output: text that cannot reach standard output (a full disk, a
// closed pipe, a closed descriptor) is a write error like any other, never lost in
// silence.
#pragma once

#include "files/outcome.h"

// Readies the process for checked writing: SIGPIPE and SIGXFSZ are ignored (see
// ignore_write_signals), and a closed descriptor 0, 1 or 2 is held by /dev/null so
// that no file the program opens takes its number; a closed standard output is
// remembered as an error for standard_output_ok.
void prepare_standard_streams();

// Flushes standard output. Fails, with the system's reason, if anything written to
// it so far has been lost.
Outcome standard_output_ok();
