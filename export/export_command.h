// SPDX-License-Identifier: GPL-3.0-or-later
// The export command:
//   tweenly export [--fps N] [--loop N] <listfile> <outfile>
// Turns the frames a list file names into an animated GIF, an animated WebP or PNG
// files, by the extension of <outfile>. `argv[0]` is "export". Returns the process
// exit status: 0 on success and for --help, 2 for a refused command line (after a
// message on standard output), 1 when a file cannot be read or written (a message on
// standard error names it) or when text meant for standard output is lost.
#pragma once

int run_export_command(int argc, char** argv);
