// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/editor_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/user_folders.h"
#include "files/atomic_file.h"

namespace {

// A settings file is a few lines; anything this large is not one.
constexpr off_t MAX_SETTINGS_BYTES = 64 * 1024;

// Ties a name in the file to the member it sets. Parser and formatter both walk the same table, so
// a name that is written can also be read back.
struct Setting {
    const char* name;
    int EditorSettings::*field;
};

const Setting SETTINGS[] = {
    {"show_render_in_edit_screen", &EditorSettings::render_in_edit_screen},
    {"dim_render", &EditorSettings::dim_render},
};

// The whole of a regular file of at most MAX_SETTINGS_BYTES; false with the reason
// otherwise, and with an empty reason when there is no file.
bool read_small_file(const std::string& path, std::string& text, std::string& reason) {
    // Non-blocking, so that a FIFO in its place cannot hold up the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) reason = std::strerror(errno);  // else: no file
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) reason = std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) ok = false, reason = "not a regular file";
    else if (info.st_size > MAX_SETTINGS_BYTES) ok = false, reason = "larger than 64 KiB";
    char buffer[4096];
    // The size from fstat is only a first check, as the file may grow while it is read. The loop
    // therefore stops by itself once text passes the limit, at most one 4096-byte buffer beyond
    // it, and the test after the loop refuses the result.
    while (ok && text.size() <= static_cast<std::size_t>(MAX_SETTINGS_BYTES)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false, reason = std::strerror(errno);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (ok && text.size() > static_cast<std::size_t>(MAX_SETTINGS_BYTES)) ok = false, reason = "larger than 64 KiB";
    ::close(fd);
    return ok;
}

}  // namespace

std::string editor_settings_path(const char* xdg_config_home, const char* home) {
    const std::string folder = user_folder(xdg_config_home, home, ".config");
    // An empty folder stays empty; appending to it would give "/tweenly/editor.conf" at the root
    // of the file system.
    return folder.empty() ? folder : folder + "/tweenly/editor.conf";
}

std::string editor_settings_path() {
    return editor_settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

Outcome parse_editor_settings(const std::string& text, EditorSettings& settings) {
    EditorSettings read = settings;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string name, value, extra;
        if (!(words >> name) || name[0] == '#') continue;
        const Setting* setting = nullptr;
        for (const Setting& known : SETTINGS)
            if (name == known.name) setting = &known;
        if (setting == nullptr) continue;
        words >> value;
        // A name alone leaves value empty and is refused here too, as are "dim_render 01" and
        // "dim_render 1 1".
        if ((value != "0" && value != "1") || (words >> extra))
            return Outcome::failure("line " + std::to_string(number) + ": " + name + " takes 0 or 1");
        // When a name is repeated, its last line wins.
        read.*setting->field = value == "1" ? 1 : 0;
    }
    settings = read;
    return Outcome::success();
}

std::string format_editor_settings(const EditorSettings& settings) {
    std::string text = "# tweenly editor settings: one \"name value\" a line\n";
    // Any nonzero field is written as 1, since the parser takes only 0 or 1.
    for (const Setting& setting : SETTINGS)
        text += std::string(setting.name) + " " + (settings.*setting.field != 0 ? "1" : "0") + "\n";
    return text;
}

Outcome use_editor_settings_file(const std::string& path) {
    // Set before the file is read, so later saves go to this path even when reading fails. An
    // empty path turns saving off.
    the_editor.settings_file = path;
    if (path.empty()) return Outcome::success();
    std::string text, reason;
    if (!read_small_file(path, text, reason)) {
        // An empty reason is how read_small_file tells a missing file from an unreadable one.
        if (reason.empty()) return Outcome::success();  // none yet: the defaults
    } else {
        EditorSettings settings;
        const Outcome parsed = parse_editor_settings(text, settings);
        if (parsed) {
            the_editor.settings = settings;
            return parsed;
        }
        reason = parsed.reason;
    }
    return Outcome::failure("Cannot read the editor's settings " + path + ": " + reason + "; using the defaults");
}

void save_editor_settings() {
    const std::string& path = the_editor.settings_file;
    if (path.empty()) return;
    std::string reason;
    Outcome written = Outcome::failure("");
    // The folder may not exist before the first save, so it is made before the write. Whichever
    // step fails supplies the reason reported below.
    if (make_folders(directory_name(path), 0755, reason))
        written = write_file_atomically(path, format_editor_settings(the_editor.settings));
    else
        written = Outcome::failure(reason);
    if (!written) report_failure("Cannot save the editor's settings to " + path + ": " + written.reason);
}
