// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's own settings: how the user likes the editor to show things, kept
// from one session to the next in a small text file of the user's, never in a
// scene (a scene looks the same in every editor).
//
//   <config>/tweenly/editor.conf
//
// <config> is $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
// The file holds one setting a line, "<name> <value>"; lines starting with '#' and
// blank lines are comments, names it does not know are passed over (a newer
// editor's), and a known name with a value it cannot take refuses the file, with
// its line, so that the editor starts from the defaults rather than from half a file.
#pragma once

#include <string>

#include "files/outcome.h"

struct EditorSettings {
    int render_in_edit_screen = 0;  // "Show Render in Edit Screen": the live picture under the outlines
    int dim_render = 1;             // "Dim Render": that picture at reduced brightness
};

// The file for the given environment values (either may be null); "" when there is
// neither an absolute XDG_CONFIG_HOME nor a HOME.
std::string editor_settings_path(const char* xdg_config_home, const char* home);
// The same from the process's environment.
std::string editor_settings_path();

// The file's text to settings: what it names is set, the rest stays as given.
Outcome parse_editor_settings(const std::string& text, EditorSettings& settings);
std::string format_editor_settings(const EditorSettings& settings);

// ---- the editor's settings and their file ----
// The settings of the editor (the_editor.settings): start-up reads them from
// `path`, before the panel's controls take them, and writes them back there from
// then on. A file that is not there leaves the defaults; one that cannot be read
// or is refused leaves them too, and the outcome's reason is the message for the
// status line (which start-up shows once the panel exists). Before this call (in
// tests) nothing is written.
Outcome use_editor_settings_file(const std::string& path);
// Writes the editor's settings to their file, creating its folder; a failure goes
// to the status line. Called when the user changes one of them.
void save_editor_settings();
