#pragma once

// The shell integration a terminal's shell gets: the engine's scripts, or ours beside them,
// chosen by the shell's name and handed over through its environment and arguments.

#include "child/pty.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace child {

// `resources` is the engine's resources folder (GHOSTTY_RESOURCES_DIR); ours is its sibling
// "shell-integration". Shells without integration, or without the files, stay as they are.
void integrate_shell(const std::string& name, const std::filesystem::path& resources,
                     const std::optional<std::string>& home, Environment& env, std::vector<std::string>& args);

// Points GHOSTTY_SHELL_INTEGRATION_XDG_DIR and the front of XDG_DATA_DIRS at `dir` when it
// is a directory; false (and nothing changed) otherwise.
bool inject_xdg_data_dirs(const std::filesystem::path& dir, Environment& env);

// The path as text, invalid UTF-8 repaired.
std::string display(const std::filesystem::path& path);
// Whether the path is a directory (errors count as no).
bool directory_exists(const std::filesystem::path& path);

}  // namespace child
