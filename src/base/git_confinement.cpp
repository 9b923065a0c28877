/*
 * Works out how a caller must run git so that a read starts no configured program, and checks
 * whether a ".git" pointer file leads into another repository. No process is started here: the
 * caller runs what listing_run() describes, hands the outcome to read_after(), and gets back the
 * arguments and settings of the read itself, with the drivers found by filters_off() added.
 * environment() turns such settings into variables for the child. foreign_git_folder() stands
 * apart from that sequence and works from the file system alone. The shared lists are built on
 * first use and only read afterwards.
 */
#include "base/git_confinement.h"

#include "base/fd.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sys/stat.h>

namespace base::git_confinement {

// The constants here are never destroyed: a thread of the program may still confine a git run
// while exit() takes its static objects down.
const std::vector<Setting>& settings() {
    static const auto* const fixed = new std::vector<Setting>{
        {"core.fsmonitor", "false"},
        {"core.hooksPath", "/dev/null"},
        {"core.pager", "cat"},
        {"diff.external", ""},
        {"core.sshCommand", "ssh"},
        {"core.askPass", ""},
        {"credential.helper", ""},
        {"core.alternateRefsCommand", ""},
        {"uploadpack.packObjectsHook", ""},
        {"safe.bareRepository", "explicit"},
        {"protocol.allow", "never"},
        {"protocol.file.allow", "always"},
        {"protocol.git.allow", "always"},
        {"protocol.ssh.allow", "always"},
        {"protocol.http.allow", "always"},
        {"protocol.https.allow", "always"},
        // A submodule's git would read its own configuration, filter drivers and all.
        {"submodule.recurse", "false"},
        {"status.submoduleSummary", "false"},
        {"diff.submodule", "short"},
    };
    return *fixed;
}

namespace {

// The subcommand: after git's own options, "-c" and "-C" each with its value.
std::vector<std::string>::const_iterator subcommand(const std::vector<std::string>& arguments) {
    // For {"-C", "sub", "show"} the first step skips two and lands on "show". A trailing "-c" with
    // no value moves by one, so the iterator stops at end() and not past it; {"--version"} gives
    // end() too.
    auto at = arguments.begin();
    while (at != arguments.end() && at->starts_with('-'))
        at += (*at == "-c" || *at == "-C") && at + 1 != arguments.end() ? 2 : 1;
    return at;
}

}  // namespace

std::vector<Setting> filters_off(std::string_view listing) {
    const std::string_view prefix = "filter.";
    std::set<std::string, std::less<>> drivers;
    // Each record is "key\nvalue" closed by a NUL. Both searches are clamped, since a key may have
    // no value and the last record may lack its NUL.
    while (!listing.empty()) {
        const auto end = std::min(listing.find('\0'), listing.size());
        const std::string_view key = listing.substr(0, std::min(listing.find('\n'), end));
        listing.remove_prefix(std::min(end + 1, listing.size()));
        // A driver's name may itself hold dots or "=", so it runs up to the last dot:
        // "filter.a=b.clean" has it at 10, giving the 3 characters "a=b" from 7. In "filter.x" the
        // last dot is at 6, before the prefix ends, so no driver is taken.
        const auto last = key.rfind('.');
        if (key.starts_with(prefix) && last != std::string_view::npos && last > prefix.size())
            drivers.emplace(key.substr(prefix.size(), last - prefix.size()));
    }
    std::vector<Setting> off;
    // The set has merged a driver's several keys, so four settings come out per driver, in name
    // order. "required" must be turned off as well, or git would fail the read over a filter that
    // has no command.
    for (const auto& driver : drivers)
        for (const auto& [name, value] :
             {Setting{"clean", ""}, Setting{"smudge", ""}, Setting{"process", ""}, Setting{"required", "false"}})
            off.emplace_back("filter." + driver + "." + name, value);
    return off;
}

std::vector<Setting> environment(const std::vector<Setting>& settings,
                                 std::optional<std::string_view> inherited_count) {
    std::size_t first = 0;
    if (inherited_count) {
        // from_chars stops at the first character that is no digit, so "3x" parses as 3 without an
        // error; comparing the end pointer is what rejects it.
        const auto [end, error] =
            std::from_chars(inherited_count->data(), inherited_count->data() + inherited_count->size(), first);
        // A count git cannot read fails every run; ours then stand alone.
        if (error != std::errc() || end != inherited_count->data() + inherited_count->size()) first = 0;
    }
    std::vector<Setting> entries;
    for (std::size_t index = 0; index < settings.size(); ++index) {
        entries.emplace_back("GIT_CONFIG_KEY_" + std::to_string(first + index), settings[index].first);
        entries.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(first + index), settings[index].second);
    }
    // The total covers the inherited entries too: with "3" inherited and two settings, the keys
    // are numbered 3 and 4 and the count is 5. This entry has to replace the inherited count, or
    // git would not look at the new numbers.
    entries.emplace_back("GIT_CONFIG_COUNT", std::to_string(first + settings.size()));
    return entries;
}

std::vector<std::string> reading_arguments(std::vector<std::string> arguments) {
    // The offset turns the const iterator into one that insert() accepts. It stays usable because
    // nothing changes `arguments` before the insertion below.
    const auto at = arguments.begin() + (subcommand(arguments) - arguments.cbegin());
    if (at == arguments.end()) return arguments;
    static const auto& worktree_diffs = *new std::set<std::string, std::less<>>{"diff", "diff-files", "diff-index"};
    static const auto& diffs = *new std::set<std::string, std::less<>>{"diff-tree", "show", "log", "blame"};
    std::vector<std::string> added;
    // "dirty" still shows a submodule at another commit, read without a git of its own.
    if (*at == "status" || worktree_diffs.contains(*at)) added.emplace_back("--ignore-submodules=dirty");
    if (worktree_diffs.contains(*at) || diffs.contains(*at))
        added.insert(added.end(), {"--no-ext-diff", "--no-textconv"});
    // Directly after the subcommand the options come before any revision, path or "--" the caller
    // gave, where git still reads them as options.
    arguments.insert(at + 1, added.begin(), added.end());
    return arguments;
}

bool needs_listing(const std::vector<std::string>& arguments) {
    static const auto& without_contents = *new std::set<std::string, std::less<>>{"config", "rev-parse"};
    // Arguments without a subcommand get the listing as well; only the two names above are exempt.
    const auto at = subcommand(arguments);
    return at == arguments.end() || !without_contents.contains(*at);
}

const ListingRun& listing_run() {
    // "-z" produces the NUL-ended records that filters_off() splits. The listing is itself a git
    // run in the repository, so it carries the fixed settings too.
    static const auto* const listing =
        new ListingRun{{"config", "-z", "--get-regexp", "^filter\\."}, settings(), 1 << 20};
    return *listing;
}

std::expected<ConfinedRead, Unstarted> read_after(std::vector<std::string> arguments,
                                                  const std::optional<Listed>& listed) {
    // Time is tested first, so a listing both late and cut is reported as out_of_time.
    if (listed && listed->out_of_time) return std::unexpected(Unstarted::out_of_time);
    if (listed && listed->cut) return std::unexpected(Unstarted::listing_cut);
    // settings() is copied here, so adding drivers below leaves the shared list as it was.
    ConfinedRead read{reading_arguments(std::move(arguments)), settings()};
    // With any other status the output is ignored; git config ends with 1 when no key matched.
    if (listed && listed->status == 0) {
        const auto off = filters_off(listed->output);
        read.settings.insert(read.settings.end(), off.begin(), off.end());
    }
    return read;
}

namespace {

namespace fs = std::filesystem;

// A pointer file or a git folder's configuration is a few lines; a longer one is none of git's.
constexpr std::size_t largest_pointer = 64 << 10;

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::string> first_line(const fs::path& file) {
    // A file that is unreadable or longer than the bound counts as absent for the callers.
    const auto text = read_regular_file(file.c_str(), {largest_pointer});
    if (!text) return std::nullopt;
    return std::string(trimmed(std::string_view(*text).substr(0, text->find('\n'))));
}

// The value of core.worktree in a git folder's own configuration.
std::optional<std::string> core_worktree(const fs::path& git_folder) {
    const auto text = read_regular_file((git_folder / "config").c_str(), {largest_pointer});
    if (!text) return std::nullopt;
    std::string section;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.starts_with('[')) {
            section.clear();
            // Git compares section and key names without regard to case, hence the lowering. A
            // header such as [core "x"] becomes `core "x"` and so does not match "core".
            for (char c : trimmed(line.substr(1, line.find(']') - 1))) section += char(std::tolower(c));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section != "core" || equals == std::string_view::npos) continue;
        std::string key;
        for (char c : trimmed(line.substr(0, equals))) key += char(std::tolower(c));
        if (key != "worktree") continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        // The length test keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // The error_code overload yields false for a path that does not exist, where the other would
    // throw. Comparing the files themselves accepts different spellings and links.
    return fs::equivalent(a, b, error);
}

// Whether the git folder a ".git" file in `top` names is that folder's own: a linked worktree's
// or a submodule's that names it back, or a repository with no work tree of its own, as one made
// with its git folder apart is. Another work tree's ".git" folder is not.
bool names_back(const fs::path& git_folder, const fs::path& top) {
    // Joining with "/" resolves a relative path against the git folder, while an absolute one
    // replaces it.
    if (const auto file = first_line(git_folder / "gitdir")) return same_file(git_folder / *file, top / ".git");
    if (const auto worktree = core_worktree(git_folder)) return same_file(git_folder / *worktree, top);
    // A trailing slash leaves an empty filename, so "/r/other/.git/" is judged by its parent path,
    // "/r/other/.git".
    const fs::path normal = git_folder.lexically_normal();
    return (normal.has_filename() ? normal : normal.parent_path()).filename() != ".git";
}

}  // namespace

std::optional<fs::path> foreign_git_folder(const fs::path& folder) {
    std::error_code error;
    for (fs::path at = fs::absolute(folder, error).lexically_normal(); !error; at = at.parent_path()) {
        struct stat info;
        // Without a ".git" here the search goes on one folder up; whatever is found, even a
        // malformed pointer file, ends it.
        if (::stat((at / ".git").c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode)) return std::nullopt;
            const auto line = first_line(at / ".git");
            if (!line || !line->starts_with("gitdir:")) return std::nullopt;
            // 7 is the length of "gitdir:". A relative path counts from the folder holding the
            // file, not from where the search began.
            const fs::path named = at / std::string(trimmed(std::string_view(*line).substr(7)));
            if (names_back(named, at)) return std::nullopt;
            return named.lexically_normal();
        }
        // The root is its own parent, so without this test the loop would not end.
        if (at == at.parent_path() || !at.has_relative_path()) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace base::git_confinement
