#include "server/files/git_guarded_files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/xdg.h"
#include "server/files/confine.h"
#include "server/files/git_runner.h"
#include "server/files/paths.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

constexpr std::chrono::seconds query_time_limit{10};
constexpr int max_include_depth = 10;  // git gives up deeper than this

// Whether git would take `folder` for a repository once `added`, a name inside it, exists
// too. Any kind of entry counts, so that no order of creating them slips through.
bool repository_folder(const fs::path& folder, const std::string& added = {}) {
    const auto has = [&](const char* name) { return added == name || exists_in(folder, name); };
    return has("HEAD") && ((has("objects") && has("refs")) || has("commondir"));
}

bool in_repository_folder(const fs::path& path) {
    const fs::path real = resolved_path(path);
    if (repository_folder(real.parent_path(), real.filename().native())) return true;
    for (fs::path folder = real;; folder = folder.parent_path()) {
        if (repository_folder(folder)) return true;
        if (folder == folder.parent_path()) return false;
    }
}

// A read in `folder` run as a device's git is, without a shell and without the system's
// configuration; none when it did not run to its end.
std::optional<Finished> git_query(const fs::path& folder, std::vector<std::string> args) {
    const GitRun run{folder.string(), std::move(args), std::nullopt, query_time_limit, false, true};
    const auto ran = run_git_to_end(run, confined_git_environment(process_environment(), false, {}));
    if (!ran || ran->out_of_time || !ran->stdout_bytes) return std::nullopt;
    return Finished{std::move(*ran->stdout_bytes), ran->status};
}

// Where git looks for the user's configuration, whether the files exist or not. A relative
// $XDG_CONFIG_HOME is not handed to a confined git (`confined_git_environment`).
std::vector<fs::path> user_configuration_files() {
    std::vector<fs::path> out;
    const char* home = std::getenv("HOME");
    const auto config_home = base::xdg_folder("XDG_CONFIG_HOME");
    const bool has_home = home != nullptr && *home != '\0';
    if (has_home) out.push_back(fs::path(home) / ".gitconfig");
    if (config_home)
        out.push_back(*config_home / "git/config");
    else if (has_home)
        out.push_back(fs::path(home) / ".config/git/config");
    return out;
}

// The configuration of the repository git finds in `folder` (or its nearest existing parent)
// and that of its worktree; none when git cannot read a repository that is there (its
// configuration is broken).
std::optional<std::vector<fs::path>> repository_configuration_files(fs::path folder) {
    std::error_code ec;
    while (!fs::is_directory(folder, ec) && folder != folder.parent_path()) folder = folder.parent_path();
    const auto found = git_query(folder, {"-c", "safe.bareRepository=explicit", "rev-parse", "--path-format=absolute",
                                          "--git-common-dir", "--git-dir"});
    if (!found || found->status != 0) {
        if (git_common_dir(folder)) return std::nullopt;
        return std::vector<fs::path>{};
    }
    const std::string& text = found->stdout_bytes;
    const auto first_end = text.find('\n');
    const auto second_end = text.find('\n', first_end + 1);
    if (first_end == std::string::npos || second_end == std::string::npos) return std::nullopt;
    return std::vector<fs::path>{fs::path(text.substr(0, first_end)) / "config",
                                 fs::path(text.substr(first_end + 1, second_end - first_end - 1)) / "config.worktree"};
}

// The files that `file` includes, each condition taken as met, resolved against its folder;
// none when git cannot read it.
std::optional<std::vector<fs::path>> included_by(const fs::path& file) {
    const auto listed = git_query("/", {"config", "--file", file.string(), "--no-includes", "--null", "--type=path",
                                        "--get-regexp", R"(^include(if\..*)?\.path$)"});
    if (!listed || (listed->status != 0 && listed->status != 1)) return std::nullopt;  // 1: none
    std::vector<fs::path> out;
    std::string_view rest = listed->stdout_bytes;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\0'), rest.size());
        const std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const auto key_end = entry.find('\n');
        if (key_end == std::string_view::npos) continue;
        const fs::path target(entry.substr(key_end + 1));
        out.push_back((target.is_relative() ? file.parent_path() / target : target).lexically_normal());
    }
    return out;
}

// Every configuration file git reads for `path` and for the projects' repositories, the
// included ones too; none when one of them cannot be read.
std::optional<std::vector<fs::path>> configuration_files(const fs::path& path, const std::vector<std::string>& roots) {
    std::vector<std::pair<fs::path, int>> pending;
    for (auto& file : user_configuration_files()) pending.emplace_back(std::move(file), 0);
    const auto add_repository = [&](const fs::path& folder) {
        auto files = repository_configuration_files(folder);
        if (!files) return false;
        for (auto& file : *files) pending.emplace_back(std::move(file), 0);
        return true;
    };
    if (!add_repository(path.parent_path())) return std::nullopt;
    std::set<fs::path> repositories;  // each read once, found as git would
    if (const auto own = git_common_dir(path.parent_path())) repositories.insert(own->path);
    for (const auto& root : roots) {
        const auto theirs = git_common_dir(root);
        if (theirs && repositories.insert(theirs->path).second && !add_repository(root)) return std::nullopt;
    }
    std::set<fs::path> seen;
    while (!pending.empty()) {
        auto [file, depth] = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(file).second) continue;
        std::error_code ec;
        if (depth == max_include_depth || !fs::is_regular_file(file, ec)) continue;
        const auto included = included_by(file);
        if (!included) return std::nullopt;
        for (const auto& target : *included) pending.emplace_back(target, depth + 1);
    }
    return std::vector<fs::path>(seen.begin(), seen.end());
}

}  // namespace

bool could_plant_git_programs(const fs::path& path, const std::vector<std::string>& roots) {
    if (in_git_folder(path) || in_repository_folder(path)) return true;
    const auto files = configuration_files(path, roots);
    if (!files) return true;
    const fs::path real = resolved_path(path);
    return std::any_of(files->begin(), files->end(), [&](const fs::path& file) {
        const fs::path real_file = resolved_path(file);
        return lies_within(file, path) || lies_within(real_file, path) || lies_within(file, real) ||
               lies_within(real_file, real);
    });
}

}  // namespace server::files
