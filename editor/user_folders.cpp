// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/user_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Picks a per-user folder by string rules alone, without looking at the disk, and creates a path
// one prefix at a time.
std::string user_folder(const char* xdg_value, const char* home, const char* below_home) {
    if (xdg_value != nullptr && xdg_value[0] == '/') return std::string(xdg_value);
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/" + below_home;
    return std::string();
}

bool make_folders(const std::string& path, mode_t mode, std::string& reason) {
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" at the string's end.
    for (std::size_t slash = 1; slash <= path.size(); ++slash) {
        if (slash != path.size() && path[slash] != '/') continue;
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            reason = prefix + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
