// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line batch rendering:
//   tweenly [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>
// Renders every frame of the range from a scene file to PPM files and a list file,
// printing its progress to standard output. Returns the process exit status.
#pragma once

int run_batch_render(int argc, char** argv);
