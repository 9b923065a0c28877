#pragma once

#include <filesystem>

namespace server::files {

// Whether a paired device's change to `path` (writing, creating, moving or deleting it) could
// plant what its git would run: anything in a ".git" entry, in a folder git takes for a
// repository or that the change would make one, and every configuration file git reads for
// the repository around `path` or for the user, with the files those include (whatever their
// conditions), as written or resolved. Blocking: git itself names the repository's files and
// the includes. When git cannot read a configuration file, the answer is yes.
bool could_plant_git_programs(const std::filesystem::path& path);

}  // namespace server::files
