// SPDX-License-Identifier: GPL-3.0-or-later
// The build's identity: 16 hexadecimal digits that change with the code that makes
// pictures (scene, render, files, batch), the compiler and the options it was given
// (vector paths, the processor level, sanitizers, optimization). Two builds with the
// same id render the same pixels; `tweenly --version` prints it after the version.
#pragma once

const char* tweenly_build_id();
