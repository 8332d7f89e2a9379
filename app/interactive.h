// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive editor: opens the windows and runs the GLUT event loop.
#pragma once

int run_interactive(int argc, char** argv);
