#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server::files {

// Whether a paired device's change to `path` (writing, creating, moving or deleting it) could
// plant what its git would run: anything in a ".git" entry, in a folder git takes for a
// repository or that the change would make one, and every configuration file git reads for
// the repository around `path`, for those of the projects' folders `roots` or for the user,
// with the files those include (whatever their conditions), as written or resolved.
// Blocking: git itself names the repositories' files and the includes. When git cannot read
// a configuration file, the answer is yes.
bool could_plant_git_programs(const std::filesystem::path& path, const std::vector<std::string>& roots);

}  // namespace server::files
