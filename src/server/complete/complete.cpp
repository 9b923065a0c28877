/*
 * Answers completion queries by gathering candidates, keeping them in the shared FileListCache and
 * ranking them against the query. For files, complete goes through list_files to listed_paths,
 * which takes git's listing or else walks the folder, adds the folders above each path and stores
 * the result. For commands, list_commands reads the agent's markdown files and stores what it
 * found. Both end in rank, so a cached list serves many queries and only the ranking is done
 * again. Walking, reading and ranking run on the content pool, queued by project folder.
 */
#include "server/complete/complete.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "base/folder_walk.h"
#include "base/utf8.h"
#include "server/files/git_runner.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::complete {
namespace {

// Counted in UTF-8 characters, not bytes, so a cut never falls inside a character.
constexpr std::size_t max_description_chars = 160;
// Counted after the opening "---": a description on the 41st line after it is not found.
constexpr std::size_t front_matter_lines = 40;
constexpr std::size_t description_read_bytes = 262144;
// Past this a listing by git is left for a walk, which stops at the paths it keeps.
constexpr std::size_t max_git_listing_bytes = 8 << 20;
constexpr std::chrono::seconds git_listing_time{30};
// Deeper than any project's own folders go; a walk stops there rather than follow a runaway tree.
constexpr std::size_t max_walked_depth = 64;

// Compared with a folder's own name at any depth. Such a folder is still listed as a path, and
// only its contents are left out. A listing by git does not use this set.
const std::set<std::string_view> unwalked_folders = {".git",   "dist",        "build",       ".venv",       "target",
                                                     ".build", "DerivedData", "__pycache__", "node_modules"};

// The paths of a listing by git, NUL-separated, up to the paths kept.
std::vector<std::string> listed_by_git(std::string_view rest) {
    std::vector<std::string> paths;
    while (!rest.empty() && paths.size() < max_listed_paths) {
        const std::size_t end = rest.find('\0');
        paths.emplace_back(rest.substr(0, end));
        // The last path may lack its NUL. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed, and the same path would be added until the cap.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

// Git's listing of the folder's files, tracked and untracked; none when git gave none whole.
runtime::Task<std::optional<std::string>> git_listing(const std::string& folder) {
    // With -z git neither quotes nor escapes names, so a path with spaces, newlines or accents
    // arrives as its plain bytes. The ignore rules apply to untracked files only; a tracked file
    // is listed even if a rule matches it.
    files::GitRun run{folder,
                      {"ls-files", "-z", "--cached", "--others", "--exclude-standard"},
                      std::nullopt,
                      git_listing_time,
                      false};
    const auto ran =
        co_await files::run_git(std::move(run), files::git_environment(files::process_environment(), false, {}),
                                files::GitLimits{.max_stdout = max_git_listing_bytes});
    // An empty listing that succeeded is still a listing and causes no walk; only a failed run or
    // absent output does.
    if (!ran || ran->status != 0 || !ran->stdout_bytes) co_return std::nullopt;
    co_return std::move(*ran->stdout_bytes);
}

std::vector<std::string> walked_listing(const std::string& folder) {
    std::vector<std::string> paths;
    const fs::path root(folder);
    // Links are not followed: a link to a folder above would never end.
    base::FolderWalk(max_listed_paths)
        .walk(root, max_walked_depth, base::Links::refused, [&](const base::WalkEntry& entry) {
            const std::string name = entry.path.filename().string();
            // A folder that is entered is not added here. with_ancestors adds it later, with a
            // trailing slash, when a path below it was listed, so an empty folder does not show
            // up.
            if (entry.folder && !name.starts_with('.') && !unwalked_folders.contains(name)) return true;
            paths.push_back(entry.relative.string());
            return false;
        });
    return paths;
}

// The listing with the folders above its paths, each once, after the paths.
std::vector<std::string> with_ancestors(std::vector<std::string> paths) {
    std::unordered_set<std::string> known(paths.begin(), paths.end());
    // The size is taken before the loop because the loop appends to the same vector. The added
    // folders need no pass of their own: "a/b/c.txt" already yields both "a/" and "a/b/".
    const std::size_t listed = paths.size();
    for (std::size_t i = 0; i < listed; ++i)
        for (auto& folder : ancestor_dirs(paths[i]))
            if (known.insert(folder).second) paths.push_back(std::move(folder));
    return paths;
}

// The last component, with trailing slashes ignored so that folders match by name too: "src/base/"
// gives "base". The result is a view into the candidate and lives no longer than it.
std::string_view name_of(std::string_view candidate) {
    while (candidate.ends_with('/')) candidate.remove_suffix(1);
    const std::size_t slash = candidate.rfind('/');
    return slash == std::string_view::npos ? candidate : candidate.substr(slash + 1);
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 is raised to 1, so the loop moves on even where no sequence is recognised;
        // that byte then counts as a character.
        const std::size_t length = std::max<std::size_t>(base::utf8_sequence_length(text, i), 1);
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string_view trimmed_view(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The first bytes of a regular file, where a description could be; none for anything else.
std::optional<std::string> head_of(const fs::path& path, base::Links links) {
    // A longer file is cut to its first bytes rather than refused, so a large document still gives
    // its description.
    auto head = base::read_regular_file(path.c_str(), {description_read_bytes, links, base::Longer::cut});
    if (!head) return std::nullopt;
    return std::move(*head);
}

// Reads just enough front matter for one key and is no YAML parser. The text must open with a
// "---" line, and the value is what stands on the key's own line.
std::optional<std::string> description_in(std::string_view rest) {
    const auto next_line = [&rest]() -> std::optional<std::string_view> {
        if (rest.empty()) return std::nullopt;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Lines ending in CRLF are read like those ending in LF.
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    };
    const auto first = next_line();
    if (!first || trimmed_view(*first) != "---") return std::nullopt;
    for (std::size_t i = 0; i < front_matter_lines; ++i) {
        const auto line = next_line();
        if (!line || trimmed_view(*line) == "---") return std::nullopt;
        // The key must start in the first column, so an indented, nested "description:" is passed
        // over.
        if (!line->starts_with("description:")) continue;
        // 12 is the length of "description:".
        std::string_view value = trimmed_view(line->substr(12));
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
        // Trimmed again because blanks may stand inside the quotes that were just removed.
        value = trimmed_view(value);
        // The first description decides: an empty one ends the search, and later lines are not
        // tried.
        if (value.empty()) return std::nullopt;
        // Repaired before it is split, since the file may hold invalid bytes or have been cut
        // inside a character. The characters are views into this string, so it has to outlive
        // them.
        const std::string valid = files::lossy_utf8(value);
        const auto chars = characters(valid);
        std::string out;
        for (std::size_t c = 0; c < chars.size() && c < max_description_chars; ++c) out += chars[c];
        return out;
    }
    return std::nullopt;
}

// Where the commands and skills are read, and whether links, to files or folders, are followed
// there: a project's are its own, the user's may be links into the user's own dotfiles.
struct CommandBase {
    fs::path folder;
    base::Links links;
};

void claude_commands(const CommandBase& base, base::FolderWalk& walk, std::vector<protocol::Item>& out) {
    const fs::path commands = base.folder / "commands";
    walk.walk(commands, max_command_depth, base.links, [&](const base::WalkEntry& entry) {
        if (entry.folder) return true;
        if (entry.path.extension() != ".md") return false;
        std::string text;
        const fs::path name = fs::path(entry.relative).replace_extension();
        // Folders become prefixes: "git/commit.md" under commands is offered as "git:commit".
        for (const auto& component : name) {
            if (!text.empty()) text += ':';
            text += component.string();
        }
        // A command whose file cannot be read is still offered, only without a description. A
        // skill in that state is left out.
        const auto head = head_of(entry.path, base.links);
        out.push_back({std::move(text), head ? description_in(*head) : std::nullopt});
        return false;
    });
}

void claude_skills(const CommandBase& base, base::FolderWalk& walk, std::vector<protocol::Item>& out) {
    // Depth 0 keeps the walk to the direct entries of the folder, each of which may be one skill.
    walk.walk(base.folder / "skills", 0, base.links, [&](const base::WalkEntry& entry) {
        // The readable SKILL.md is what makes an entry a skill, so stray files and other folders
        // drop out here. The skill's text is its folder's name, whatever the front matter says.
        if (const auto head = head_of(entry.path / "SKILL.md", base.links))
            out.push_back({entry.path.filename().string(), description_in(*head)});
        return false;
    });
}

std::optional<fs::path> codex_prompts(const std::optional<std::string>& home) {
    // A non-empty CODEX_HOME wins over the home folder; an empty one counts as unset.
    if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home && *codex_home)
        return fs::path(codex_home) / "prompts";
    if (home) return fs::path(*home) / ".codex" / "prompts";
    return std::nullopt;
}

std::vector<protocol::Item> ranked_items(const std::vector<protocol::Item>& candidates, std::string_view query) {
    std::vector<std::string> texts;
    for (const auto& candidate : candidates) texts.push_back(candidate.text);
    std::vector<protocol::Item> items;
    for (const std::size_t index : rank(texts, query)) items.push_back(candidates[index]);
    return items;
}

// Whether the characters of `wanted` occur in the candidate in order.
bool holds_in_order(std::string_view candidate, const std::vector<std::string_view>& wanted) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < candidate.size() && next < wanted.size();) {
        const std::size_t length = std::max<std::size_t>(base::utf8_sequence_length(candidate, i), 1);
        // Taking the earliest match is enough: a later one would only leave less of the candidate
        // for the rest. Whole characters are compared, so part of a multi-byte character never
        // matches.
        if (candidate.substr(i, length) == wanted[next]) ++next;
        i += length;
    }
    return next == wanted.size();
}

// The agent's commands, prompts and skills, each text once, the first found kept.
std::vector<protocol::Item> command_candidates(std::string_view agent, const std::optional<std::string>& folder,
                                               const std::optional<std::string>& home) {
    std::vector<protocol::Item> candidates;
    base::FolderWalk walk(max_command_entries);
    if (agent == "codex") {
        if (const auto prompts = codex_prompts(home))
            walk.walk(*prompts, 0, base::Links::follow, [&](const base::WalkEntry& entry) {
                if (entry.path.extension() == ".md")
                    candidates.push_back(
                        {"prompts:" + entry.path.stem().string(), markdown_description(entry.path.string())});
                return false;
            });
    } else if (agent == "claude") {
        std::vector<CommandBase> bases;
        // The order settles duplicates below: the project comes before the home folder, and within
        // each the commands come before the skills. A project command "deploy" thus hides a user's
        // command or skill of that name.
        if (folder) bases.push_back({fs::path(*folder) / ".claude", base::Links::refused});
        if (home) bases.push_back({fs::path(*home) / ".claude", base::Links::follow});
        for (const auto& base : bases) {
            claude_commands(base, walk, candidates);
            claude_skills(base, walk, candidates);
        }
    }
    std::set<std::string> seen;
    std::vector<protocol::Item> unique;
    for (auto& candidate : candidates)
        if (seen.insert(candidate.text).second) unique.push_back(std::move(candidate));
    return unique;
}

// The content pool's party of a completion: the project it reads, so that a project waits
// behind its own completions alone.
std::string party_of(const std::optional<std::string>& folder) { return folder.value_or(std::string()); }

}  // namespace

runtime::Task<FileListCache::Paths> listed_paths(FileListCache& cache, std::string folder) {
    // Two calls that both find nothing fresh each make their own listing, as nothing here joins
    // them.
    if (auto fresh = cache.files.fresh(folder)) co_return fresh;
    auto listed = co_await git_listing(folder);
    // The references point into this coroutine's frame, which stays alive while it awaits the
    // pool.
    auto listing = [&folder, &listed] {
        return std::make_shared<const std::vector<std::string>>(
            with_ancestors(listed ? listed_by_git(*listed) : walked_listing(folder)));
    };
    FileListCache::Paths paths =
        co_await runtime::blocking(listing, runtime::Runtime::current().content_pool(), party_of(folder));
    cache.files.store(folder, paths);
    co_return paths;
}

// Each prefix ends in its slash: "a/b/c" gives "a/" and "a/b/". A path that itself ends in a slash
// is among its own results.
std::vector<std::string> ancestor_dirs(std::string_view path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        folders.emplace_back(path.substr(0, slash + 1));
    return folders;
}

// Case matters here, unlike in rank, which lowers both sides first. An empty query matches
// everything.
bool is_subsequence(std::string_view candidate, std::string_view query) {
    return holds_in_order(candidate, characters(query));
}

// Returns indices into the candidates, best first. For "main", "src/main.cpp" is category 0 (name
// starts with it), "domain.txt" 1 (name contains it), "main/x.txt" 2 (only the path contains it)
// and "my/aim/in" 3 (its characters in order). Anything else is dropped.
std::vector<std::size_t> rank(const std::vector<std::string>& candidates, std::string_view query) {
    const std::string lowered_query = files::lower_case(query);
    const auto wanted = characters(lowered_query);
    struct Ranked {
        int category;
        std::size_t index;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string lowered = files::lower_case(candidates[i]);
        const std::string_view name = name_of(lowered);
        int category = -1;
        // With nothing typed only the top level is offered: "src/" and "README" stay, "src/a.c"
        // does not.
        if (lowered_query.empty()) {
            std::string_view whole = lowered;
            while (whole.ends_with('/')) whole.remove_suffix(1);
            if (whole.find('/') == std::string_view::npos) category = 0;
        } else if (name.starts_with(lowered_query)) {
            category = 0;
        } else if (name.find(lowered_query) != std::string_view::npos) {
            category = 1;
        } else if (lowered.find(lowered_query) != std::string::npos) {
            category = 2;
        } else if (holds_in_order(lowered, wanted)) {
            category = 3;
        }
        if (category >= 0) ranked.push_back({category, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        const std::string& left = candidates[a.index];
        const std::string& right = candidates[b.index];
        if (a.category != b.category) return a.category < b.category;
        // Within a category the shorter text, in bytes, comes first, then byte order, so results
        // do not depend on the order of the listing.
        if (left.size() != right.size()) return left.size() < right.size();
        return left < right;
    });
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ranked.size() && i < max_items; ++i) out.push_back(ranked[i].index);
    return out;
}

runtime::Task<std::vector<protocol::Item>> list_files(FileListCache& cache, std::string folder, std::string query) {
    // Taken before the folder is moved into listed_paths, as the ranking needs it afterwards.
    const std::string party = party_of(folder);
    const auto paths = co_await listed_paths(cache, std::move(folder));
    auto ranked = [&paths, &query] {
        std::vector<protocol::Item> items;
        for (const std::size_t index : rank(*paths, query)) items.push_back({(*paths)[index], std::nullopt});
        return items;
    };
    co_return co_await runtime::blocking(ranked, runtime::Runtime::current().content_pool(), party);
}

std::vector<protocol::Item> list_commands(FileListCache& cache, std::string_view agent,
                                          const std::optional<std::string>& folder,
                                          const std::optional<std::string>& home, std::string_view query) {
    // The NULs keep the parts apart, so "a" with "bc" and "ab" with "c" give different keys. The
    // prompts folder is included because it depends on the environment as well as on home.
    const std::string key = std::string(agent) + '\0' + folder.value_or("") + '\0' + home.value_or("") + '\0' +
                            codex_prompts(home).value_or(fs::path()).string();
    auto candidates = cache.commands.fresh(key);
    if (!candidates) {
        // This reads files on the calling thread, which is why complete runs the whole function on
        // the content pool.
        candidates = std::make_shared<const std::vector<protocol::Item>>(command_candidates(agent, folder, home));
        cache.commands.store(key, candidates);
    }
    return ranked_items(*candidates, query);
}

// None stands both for a file that could not be read and for one without a description.
std::optional<std::string> markdown_description(const std::string& path, base::Links links) {
    const auto head = head_of(path, links);
    return head ? description_in(*head) : std::nullopt;
}

runtime::Task<std::vector<protocol::Item>> complete(FileListCache& cache, std::string kind, std::string query,
                                                    std::string agent, std::optional<std::string> folder,
                                                    std::optional<std::string> home) {
    // An overlong query gets an empty answer, not an error, before any listing or ranking is done.
    if (query.size() > max_query_bytes) co_return std::vector<protocol::Item>{};
    if (kind == "file" && folder) co_return co_await list_files(cache, std::move(*folder), std::move(query));
    if (kind == "command") {
        auto listed = [&] { return list_commands(cache, agent, folder, home, query); };
        co_return co_await runtime::blocking(listed, runtime::Runtime::current().content_pool(), party_of(folder));
    }
    // Reached by an unknown kind, and by "file" without a folder.
    co_return std::vector<protocol::Item>{};
}

}  // namespace server::complete
