#include "editor/recovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/scene_file.h"

namespace {

// mkdir -p with owner-only folders: a recovery copy is nobody else's business.
bool make_directories(const std::string& path, std::string& reason) {
    for (std::size_t slash = 1; slash <= path.size(); ++slash) {
        if (slash != path.size() && path[slash] != '/') continue;
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = prefix + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string recovery_directory(const char* xdg_state_home, const char* home) {
    if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
        return std::string(xdg_state_home) + "/tweenly";
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/tweenly";
    return std::string();
}

std::string recovery_directory() {
    return recovery_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string recovery_file_path(const std::string& directory) { return directory + "/recovery.obs"; }
std::string recovered_file_path(const std::string& directory) { return directory + "/recovered.obs"; }

bool write_recovery_copy(const Scene& scene, const std::string& directory, std::string& reason) {
    if (directory.empty()) {
        reason = "neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    if (!make_directories(directory, reason)) return false;
    const SaveResult saved = save_scene(scene, recovery_file_path(directory).c_str());
    if (!saved.ok) reason = saved.reason;
    return saved.ok;
}

void remove_recovery_copy(const std::string& directory) {
    if (!directory.empty()) std::remove(recovery_file_path(directory).c_str());
}

bool take_over_recovery_copy(const std::string& directory) {
    if (directory.empty()) return false;
    const std::string left = recovery_file_path(directory);
    const std::string offered = recovered_file_path(directory);
    if (exists(left)) std::rename(left.c_str(), offered.c_str());
    return exists(offered);
}

void remove_recovered_copy(const std::string& directory) {
    if (!directory.empty()) std::remove(recovered_file_path(directory).c_str());
}
