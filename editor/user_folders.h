// SPDX-License-Identifier: GPL-3.0-or-later
// Where the editor keeps what is the user's own (recovery copies, settings): the
// folder an XDG variable names, or one below the home folder.
#pragma once

#include <sys/types.h>

#include <string>

// `xdg_value` when it is an absolute path, else `home`/`below_home`; "" when neither
// is usable.
std::string user_folder(const char* xdg_value, const char* home, const char* below_home);

// mkdir -p: each missing folder of `path` made with `mode`; false with the folder
// and the system's reason when one cannot be made.
bool make_folders(const std::string& path, mode_t mode, std::string& reason);
