#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What keeps a git that only reads from running any program a repository's configuration names:
// the file-system monitor, hooks, the pager, external diffs and textconv, filter drivers, and
// the gits it would start in submodules. Settings go through the environment, where git takes
// each key whole (a "-c" splits at the first "=") and the gits it starts inherit them.
namespace server::git_confinement {

using Setting = std::pair<std::string, std::string>;

// The fixed settings of every confined run.
const std::vector<Setting>& settings();

// The arguments of the listing asked for before a read: the filter drivers the repository names.
const std::vector<std::string>& filter_listing();
// Settings that switch off each filter driver a "config -z --get-regexp" listing names.
std::vector<Setting> filters_off(std::string_view listing);

// Environment entries handing the settings to git, numbered after those an inherited
// GIT_CONFIG_COUNT holds.
std::vector<Setting> environment(const std::vector<Setting>& settings, std::optional<std::string_view> inherited_count);

// The arguments with what keeps their subcommand from starting gits in submodules or
// converting text by a configured program.
std::vector<std::string> reading_arguments(std::vector<std::string> arguments);

}  // namespace server::git_confinement
