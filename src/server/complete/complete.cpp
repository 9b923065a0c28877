#include "server/complete/complete.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_set>

#include "base/utf8.h"
#include "server/files/child_process.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::complete {
namespace {

constexpr std::size_t max_description_chars = 160;
constexpr std::size_t front_matter_lines = 40;
constexpr std::size_t description_read_bytes = 262144;

const std::set<std::string_view> unwalked_folders = {".git", "dist", "build", ".venv", "target", ".build",
                                                     "DerivedData", "__pycache__", "node_modules"};

std::optional<std::vector<std::string>> git_listing(const std::string& folder) {
    files::ChildSpec child_spec{"git", {"ls-files", "-z", "--cached", "--others", "--exclude-standard"},
                          files::process_environment(), folder, false, true, false};
    const auto finished = files::run_to_end(std::move(child_spec), std::chrono::seconds(30));
    if (!finished || finished->status != 0) return std::nullopt;
    std::vector<std::string> paths;
    std::string_view rest = finished->stdout_bytes;
    while (!rest.empty() && paths.size() < max_listed_paths) {
        const std::size_t end = rest.find('\0');
        paths.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

std::vector<std::string> walked_listing(const std::string& folder) {
    std::vector<std::string> paths;
    std::vector<fs::path> stack{fs::path(folder)};
    const fs::path base(folder);
    while (!stack.empty() && paths.size() < max_listed_paths) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        std::error_code error;
        for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code kind_error;
            // Links are not followed: a link to a folder above would never end.
            const bool folder_entry = it->symlink_status(kind_error).type() == fs::file_type::directory;
            if (folder_entry && !name.starts_with('.') && !unwalked_folders.contains(name)) {
                stack.push_back(it->path());
                continue;
            }
            paths.push_back(it->path().lexically_relative(base).string());
            if (paths.size() >= max_listed_paths) break;
        }
    }
    return paths;
}

// The listing with the folders above its paths, each once, after the paths.
std::vector<std::string> with_ancestors(std::vector<std::string> paths) {
    std::unordered_set<std::string> known(paths.begin(), paths.end());
    const std::size_t listed = paths.size();
    for (std::size_t i = 0; i < listed; ++i)
        for (auto& folder : ancestor_dirs(paths[i]))
            if (known.insert(folder).second) paths.push_back(std::move(folder));
    return paths;
}

std::string_view name_of(std::string_view candidate) {
    while (candidate.ends_with('/')) candidate.remove_suffix(1);
    const std::size_t slash = candidate.rfind('/');
    return slash == std::string_view::npos ? candidate : candidate.substr(slash + 1);
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(text, i), 1);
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

std::vector<std::filesystem::path> sorted_entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct Candidate {
    std::string text;
    std::optional<std::string> detail;
};

void claude_commands(const fs::path& commands, const fs::path& folder, std::vector<Candidate>& out) {
    for (const auto& entry : sorted_entries(folder)) {
        std::error_code error;
        if (fs::is_directory(entry, error)) {
            claude_commands(commands, entry, out);
        } else if (entry.extension() == ".md") {
            std::string text;
            for (const auto& component : fs::path(entry).replace_extension().lexically_relative(commands)) {
                if (!text.empty()) text += ':';
                text += component.string();
            }
            out.push_back({std::move(text), markdown_description(entry.string())});
        }
    }
}

void claude_skills(const fs::path& skills, std::vector<Candidate>& out) {
    for (const auto& entry : sorted_entries(skills)) {
        const fs::path skill = entry / "SKILL.md";
        std::error_code error;
        if (fs::is_regular_file(skill, error))
            out.push_back({entry.filename().string(), markdown_description(skill.string())});
    }
}

std::optional<fs::path> codex_prompts(const std::optional<std::string>& home) {
    if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home && *codex_home)
        return fs::path(codex_home) / "prompts";
    if (home) return fs::path(*home) / ".codex" / "prompts";
    return std::nullopt;
}

std::vector<protocol::Item> ranked_items(const std::vector<Candidate>& candidates, std::string_view query) {
    std::vector<std::string> texts;
    for (const auto& candidate : candidates) texts.push_back(candidate.text);
    std::vector<protocol::Item> items;
    for (const std::size_t index : rank(texts, query))
        items.push_back({candidates[index].text, candidates[index].detail});
    return items;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> FileListCache::paths(const std::string& folder) {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (const auto found = listings_.find(folder); found != listings_.end() && now - found->second.at < listing_reuse)
        return found->second.paths;
    auto listed = git_listing(folder);
    auto paths = std::make_shared<const std::vector<std::string>>(
        with_ancestors(listed ? std::move(*listed) : walked_listing(folder)));
    listings_[folder] = Listing{now, paths};
    return paths;
}

std::vector<std::string> ancestor_dirs(std::string_view path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        folders.emplace_back(path.substr(0, slash + 1));
    return folders;
}

bool is_subsequence(std::string_view candidate, std::string_view query) {
    const auto wanted = characters(query);
    std::size_t next = 0;
    for (const auto character : characters(candidate)) {
        if (next == wanted.size()) break;
        if (character == wanted[next]) ++next;
    }
    return next == wanted.size();
}

std::vector<std::size_t> rank(const std::vector<std::string>& candidates, std::string_view query) {
    const std::string lowered_query = files::lower_case(query);
    struct Ranked {
        int category;
        std::size_t index;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string lowered = files::lower_case(candidates[i]);
        const std::string_view name = name_of(lowered);
        int category = -1;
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
        } else if (is_subsequence(lowered, lowered_query)) {
            category = 3;
        }
        if (category >= 0) ranked.push_back({category, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        const std::string& left = candidates[a.index];
        const std::string& right = candidates[b.index];
        if (a.category != b.category) return a.category < b.category;
        if (left.size() != right.size()) return left.size() < right.size();
        return left < right;
    });
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ranked.size() && i < max_items; ++i) out.push_back(ranked[i].index);
    return out;
}

std::vector<protocol::Item> list_files(FileListCache& cache, const std::string& folder, std::string_view query) {
    const auto paths = cache.paths(folder);
    std::vector<protocol::Item> items;
    for (const std::size_t index : rank(*paths, query)) items.push_back({(*paths)[index], std::nullopt});
    return items;
}

std::vector<protocol::Item> list_commands(std::string_view agent, const std::optional<std::string>& folder,
                                          const std::optional<std::string>& home, std::string_view query) {
    std::vector<Candidate> candidates;
    if (agent == "codex") {
        if (const auto prompts = codex_prompts(home))
            for (const auto& entry : sorted_entries(*prompts))
                if (entry.extension() == ".md")
                    candidates.push_back({"prompts:" + entry.stem().string(), markdown_description(entry.string())});
    } else if (agent == "claude") {
        std::vector<fs::path> bases;
        if (folder) bases.push_back(fs::path(*folder) / ".claude");
        if (home) bases.push_back(fs::path(*home) / ".claude");
        for (const auto& base : bases) {
            claude_commands(base / "commands", base / "commands", candidates);
            claude_skills(base / "skills", candidates);
        }
    }
    std::set<std::string> seen;
    std::vector<Candidate> unique;
    for (auto& candidate : candidates)
        if (seen.insert(candidate.text).second) unique.push_back(std::move(candidate));
    return ranked_items(unique, query);
}

std::optional<std::string> markdown_description(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text(description_read_bytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    std::string_view rest = text;
    const auto next_line = [&rest]() -> std::optional<std::string_view> {
        if (rest.empty()) return std::nullopt;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    };
    const auto first = next_line();
    if (!first || trimmed_view(*first) != "---") return std::nullopt;
    for (std::size_t i = 0; i < front_matter_lines; ++i) {
        const auto line = next_line();
        if (!line || trimmed_view(*line) == "---") return std::nullopt;
        if (!line->starts_with("description:")) continue;
        std::string_view value = trimmed_view(line->substr(12));
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
        value = trimmed_view(value);
        if (value.empty()) return std::nullopt;
        const std::string valid = files::lossy_utf8(value);
        const auto chars = characters(valid);
        std::string out;
        for (std::size_t c = 0; c < chars.size() && c < max_description_chars; ++c) out += chars[c];
        return out;
    }
    return std::nullopt;
}

std::vector<protocol::Item> complete(FileListCache& cache, std::string_view kind, std::string_view query,
                                     std::string_view agent, const std::optional<std::string>& folder,
                                     const std::optional<std::string>& home) {
    if (kind == "file") return folder ? list_files(cache, *folder, query) : std::vector<protocol::Item>{};
    if (kind == "command") return list_commands(agent, folder, home, query);
    return {};
}

}  // namespace server::complete
