#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server::files {

// What a git request acts on besides the paths it names.
enum class GitReach {
    named_paths,   // only its paths, or no files at all (refs, history, remotes)
    tree_listing,  // lists the paths of the whole tree when it names none
    tree_change,   // changes the working tree or the index beyond any path it names, or
                   // what other commits stand on: history, forced pushes, deleted branches
};

// What a device's git arguments name that their shape alone cannot vouch for.
struct GitShapeMatch {
    GitReach reach = GitReach::named_paths;
    std::vector<std::string> paths;    // of the literal pathspecs, relative to the run's folder
    std::vector<std::string> remotes;  // given where git takes a remote
    std::vector<std::string> hashes;   // given where git takes a commit: any object would do
};

// A paired device may run only the git requests the application itself sends: each
// option spelled in full, paths relative and without "..", revisions that cannot pass
// for options or outside paths. None when `args` has none of those shapes.
std::optional<GitShapeMatch> match_device_git(const std::vector<std::string>& args);

}  // namespace server::files
