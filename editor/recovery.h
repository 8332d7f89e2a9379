// The recovery copy: the editor's unsaved scene, kept where the user's own files
// never are, so that a crash, a kill or a closed window loses nothing.
//
//   <state>/tweenly/recovery.obs    this session's copy, replaced atomically
//   <state>/tweenly/recovered.obs   a copy an earlier session left, offered at start
//
// <state> is $XDG_STATE_HOME when it is set to an absolute path, otherwise
// ~/.local/state. Both files are ordinary scene files.
#pragma once

#include <string>

#include "scene/scene.h"

// The folder for the given environment values (either may be null); "" when there
// is neither an absolute XDG_STATE_HOME nor a HOME.
std::string recovery_directory(const char* xdg_state_home, const char* home);
// The same from the process's environment.
std::string recovery_directory();

std::string recovery_file_path(const std::string& directory);
std::string recovered_file_path(const std::string& directory);

// Creates the folder when needed and replaces the recovery copy with `scene`,
// through the scene file's atomic writer. False, with the reason, on failure.
bool write_recovery_copy(const Scene& scene, const std::string& directory, std::string& reason);
void remove_recovery_copy(const std::string& directory);

// At start: a copy the last session left becomes the offered one (the newest wins),
// so this session's copies cannot overwrite it. True when a copy is on offer.
bool take_over_recovery_copy(const std::string& directory);
void remove_recovered_copy(const std::string& directory);
