/*
 * Decides whether a transcript path may be read, first by its text and then by where the file
 * system really leads. Both public checks end in the same text rule, which gets either the paths
 * as given or their resolved forms. A path passes by matching a recorded transcript or by lying
 * under one of two folders in the home directory; without a home, the recorded transcripts alone
 * can let it through.
 */
#include "server/transcript/access.h"

#include <filesystem>

namespace server::transcript {
namespace {

// Whole components are compared, so "/a/../b.jsonl" is caught while "/a/..b.jsonl" is not.
bool has_parent_component(std::string_view path) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string_view component = path.substr(from, slash == std::string_view::npos ? slash : slash - from);
        if (component == "..") return true;
        if (slash == std::string_view::npos) return false;
        from = slash + 1;
    }
}

// The recorded "/p/s.jsonl" gives the stem "/p/s", which admits "/p/s/subagents/agent-1.jsonl" but
// not "/p/s/subagents/agent-1/x.jsonl", since no slash may follow the marker.
bool is_sub_agent_beside(std::string_view path, std::string_view recorded) {
    if (!recorded.ends_with(".jsonl")) return false;
    const std::string_view stem = recorded.substr(0, recorded.size() - 6);
    if (!path.starts_with(stem)) return false;
    std::string_view rest = path.substr(stem.size());
    constexpr std::string_view marker = "/subagents/agent-";
    if (!rest.starts_with(marker)) return false;
    return rest.substr(marker.size()).find('/') == std::string_view::npos;
}

// Component by component, so that ".claudex" is not under ".claude".
bool is_under(std::string_view path, const std::filesystem::path& folder) {
    const std::filesystem::path candidate{std::string(path)};
    auto inside = candidate.begin();
    for (const auto& component : folder) {
        if (component.empty()) continue;  // a trailing separator
        while (inside != candidate.end() && inside->empty()) ++inside;
        if (inside == candidate.end() || *inside != component) return false;
        ++inside;
    }
    return true;
}

bool admits(std::string_view path, std::string_view known) { return path == known || is_sub_agent_beside(path, known); }

bool allowed_in(std::string_view path, const runtime::Queue<std::string>& recorded,
                const std::optional<std::filesystem::path>& claude, const std::optional<std::filesystem::path>& codex) {
    if (path.size() <= 5 || !path.starts_with('/') || !path.ends_with(".jsonl")) return false;
    // Has to come before the folder test: is_under compares text, and "/h/.claude/../x.jsonl" does
    // begin with the components of "/h/.claude".
    if (has_parent_component(path)) return false;
    for (const auto& known : recorded)
        if (admits(path, known)) return true;
    return (claude && is_under(path, *claude)) || (codex && is_under(path, *codex));
}

// weakly_canonical also takes paths whose last parts do not exist, resolving the part that does.
// On an error the path stays as it was given.
std::string resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(path, error);
    return error ? path.string() : real.string();
}

}  // namespace

runtime::Queue<std::string> recorded_for(std::string_view path, const runtime::Queue<std::string>& recorded) {
    runtime::Queue<std::string> admitting;
    for (const auto& known : recorded)
        if (admits(path, known)) admitting.push_back(known);
    return admitting;
}

bool is_allowed_transcript_path(std::string_view path, const runtime::Queue<std::string>& recorded,
                                const std::optional<std::string>& home) {
    std::optional<std::filesystem::path> claude, codex;
    if (home) {
        claude = std::filesystem::path(*home) / ".claude";
        codex = std::filesystem::path(*home) / ".codex";
    }
    return allowed_in(path, recorded, claude, codex);
}

bool is_allowed_on_disk(std::string_view path, const runtime::Queue<std::string>& recorded,
                        const std::optional<std::string>& home) {
    // The text rule comes first, so a path it refuses causes no file system lookup.
    if (!is_allowed_transcript_path(path, recorded, home)) return false;
    runtime::Queue<std::string> real_recorded;
    // The recorded paths are resolved too; otherwise one that runs through a link would no longer
    // equal the resolved `path`.
    for (const auto& known : recorded) real_recorded.push_back(resolved(known));
    std::optional<std::filesystem::path> claude, codex;
    if (home) {
        claude = resolved(std::filesystem::path(*home) / ".claude");
        codex = resolved(std::filesystem::path(*home) / ".codex");
    }
    // The whole rule runs again on the target, its ending included: a link "a.jsonl" that points
    // to "notes.txt" is refused.
    return allowed_in(resolved(std::string(path)), real_recorded, claude, codex);
}

}  // namespace server::transcript
