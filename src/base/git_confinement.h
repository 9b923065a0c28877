#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What keeps a git that only reads from running any program a repository's configuration names:
// the file-system monitor, hooks, the pager, external diffs and textconv, filter drivers, and
// the gits it would start in submodules. Settings go through the environment, where git takes
// each key whole (a "-c" splits at the first "=") and the gits it starts inherit them.
namespace base::git_confinement {

using Setting = std::pair<std::string, std::string>;

// The fixed settings of every confined run.
const std::vector<Setting>& settings();

// Settings that switch off each filter driver a "config -z --get-regexp" listing names.
std::vector<Setting> filters_off(std::string_view listing);

// Environment entries handing the settings to git, numbered after those an inherited
// GIT_CONFIG_COUNT holds.
std::vector<Setting> environment(const std::vector<Setting>& settings, std::optional<std::string_view> inherited_count);

// The arguments with what keeps their subcommand from starting gits in submodules or
// converting text by a configured program.
std::vector<std::string> reading_arguments(std::vector<std::string> arguments);

// The one procedure of a confined read: the repository's filter drivers are listed first (where
// the read's subcommand could run one), then the read runs with each of them and every other
// program switched off, and with its reading arguments. The caller runs the gits its own way.

// The listing as the caller runs it: these arguments after "git -C <folder>", with these
// settings, its output held up to `max_output`.
struct ListingRun {
    std::vector<std::string> arguments;
    std::vector<Setting> settings;
    std::size_t max_output = 0;
};

// How the caller's run of the listing ended.
struct Listed {
    int status = -1;
    std::string output;
    bool cut = false;          // the output went past `max_output`
    bool out_of_time = false;  // stopped at the read's deadline
};

// What the read then runs: its arguments after "git -C <folder>", and the settings it hands git.
struct ConfinedRead {
    std::vector<std::string> arguments;
    std::vector<Setting> settings;
};

// Why a read is not started: its listing was cut (a driver could hide past the cut), or the
// deadline the listing and the read share passed during the listing, whose end is the answer.
enum class Unstarted { listing_cut, out_of_time };

// Whether a read of `arguments` has the listing run first: a subcommand that reads no file's
// contents can run no filter driver, and spares the git.
bool needs_listing(const std::vector<std::string>& arguments);

const ListingRun& listing_run();

// The read that follows the listing; none listed when the listing was not needed or git did not
// start (a listing that fails switches none off: the read then meets whatever made it fail).
std::expected<ConfinedRead, Unstarted> read_after(std::vector<std::string> arguments,
                                                  const std::optional<Listed>& listed);

// The whole procedure, for a caller that runs the listing on its own thread: `run_listing`
// takes the ListingRun and gives an std::optional<Listed>, none when git did not start.
template <typename RunListing>
std::expected<ConfinedRead, Unstarted> confined_read(std::vector<std::string> arguments, RunListing&& run_listing) {
    if (!needs_listing(arguments)) return read_after(std::move(arguments), std::nullopt);
    const std::optional<Listed> listed = run_listing(listing_run());
    return read_after(std::move(arguments), listed);
}

// The same for a caller whose listing is awaited: a coroutine of the caller's `Task` kind, and
// `run_listing` gives a Task<std::optional<Listed>>.
template <template <typename> typename Task, typename RunListing>
Task<std::expected<ConfinedRead, Unstarted>> confined_read_awaited(std::vector<std::string> arguments,
                                                                   RunListing run_listing) {
    std::optional<Listed> listed;
    if (needs_listing(arguments)) listed = co_await run_listing(listing_run());
    co_return read_after(std::move(arguments), listed);
}

// The repository git started in `folder` would take from a ".git" file, when it is another
// repository's: the git folder the file's "gitdir:" names is neither a linked worktree's that
// names the file back nor a submodule's whose worktree is the file's folder, so a line alone
// could lead git into any repository. None when the first ".git" above is a folder, the
// folder's own, or nothing git could use.
std::optional<std::filesystem::path> foreign_git_folder(const std::filesystem::path& folder);

}  // namespace base::git_confinement
