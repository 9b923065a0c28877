#include "server/hooks/conversation_title.h"

#include "base/fd.h"
#include "server/hooks/text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace server::transcript {

namespace {

using hooks::Json;

constexpr std::size_t index_window = 262'144;
constexpr std::array<std::size_t, 2> transcript_windows = {65'536, 1'048'576};

std::vector<std::string_view> lines_newest_first(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        auto end = bytes.find('\n', start);
        lines.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

Json read_json(std::string_view line) {
    Json value = Json::parse(line.begin(), line.end(), nullptr, false);
    return value.is_discarded() ? Json() : value;
}

// A string member that is still non-empty after trimming, trimmed.
std::optional<std::string> trimmed(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    auto text = hooks::trim_space(it->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

bool text_is(const Json& object, const char* key, std::string_view value) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

std::optional<std::string> from_codex_index(const std::string& conversation, const std::filesystem::path& home) {
    auto tail = read_tail(home / "session_index.jsonl", index_window);
    if (!tail) return std::nullopt;
    for (std::string_view line : lines_newest_first(tail->bytes)) {
        if (line.size() < conversation.size() || line.find(conversation) == std::string_view::npos) continue;
        Json entry = read_json(line);
        if (!text_is(entry, "id", conversation)) continue;
        return trimmed(entry, "thread_name");
    }
    return std::nullopt;
}

enum class Search { found, not_found, try_larger };

// Newest lines first; a user's title up to three lines before the agent's newest still wins.
Search search_titles(std::string_view bytes, bool whole_file, std::optional<std::string>& result) {
    std::optional<std::string> candidate;
    int lines_after_candidate = 0;
    for (std::string_view line : lines_newest_first(bytes)) {
        if (candidate && ++lines_after_candidate == 4) break;
        bool custom = line.size() >= 14 && (line.find("\"custom-title\"") != std::string_view::npos ||
                                            line.find("\"custom_title\"") != std::string_view::npos);
        bool agent_title =
            !custom && !candidate && line.size() >= 10 && line.find("\"ai-title\"") != std::string_view::npos;
        if (!custom && !agent_title) continue;
        Json entry = read_json(line);
        if (text_is(entry, "subtype", "custom_title")) {
            auto payload = entry.find("systemPayload");
            if (payload != entry.end()) {
                if (auto title = trimmed(*payload, "customTitle")) {
                    result = title;
                    return Search::found;
                }
            }
        }
        if (text_is(entry, "type", "custom-title")) {
            if (auto title = trimmed(entry, "customTitle")) {
                result = title;
                return Search::found;
            }
        }
        if (text_is(entry, "type", "ai-title") && !candidate) candidate = trimmed(entry, "aiTitle");
    }
    if (candidate) {
        result = candidate;
        return Search::found;
    }
    return whole_file ? Search::not_found : Search::try_larger;
}

std::optional<std::string> from_transcript(const std::optional<std::string>& path) {
    if (!path || !path->ends_with(".jsonl")) return std::nullopt;
    for (std::size_t window : transcript_windows) {
        auto tail = read_tail(*path, window);
        if (!tail) return std::nullopt;
        std::optional<std::string> result;
        Search search = search_titles(tail->bytes, tail->whole_file, result);
        if (search != Search::try_larger) return result;
    }
    return std::nullopt;
}

class File {
public:
    explicit File(const std::filesystem::path& path) : fd_(base::open_regular_file(path.c_str()).release()) {}
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::filesystem::path codex_home() {
    const char* codex = std::getenv("CODEX_HOME");
    if (codex && *codex) return codex;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".codex";
}

std::optional<Tail> read_tail(const std::filesystem::path& path, std::size_t limit) {
    File file(path);
    if (file.fd() < 0) return std::nullopt;
    off_t size = lseek(file.fd(), 0, SEEK_END);
    if (size < 0) return std::nullopt;
    auto file_size = static_cast<std::size_t>(size);
    off_t start = file_size > limit ? static_cast<off_t>(file_size - limit) : 0;
    if (lseek(file.fd(), start, SEEK_SET) < 0) return std::nullopt;
    Tail tail;
    tail.whole_file = limit >= file_size;
    tail.bytes.resize(std::min(limit, file_size));
    std::size_t filled = 0;
    while (filled < tail.bytes.size()) {
        ssize_t n = read(file.fd(), tail.bytes.data() + filled, tail.bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(n);
    }
    tail.bytes.resize(filled);
    return tail;
}

std::optional<std::string> codex_session_index(const hooks::ConversationReference& conversation,
                                               const std::filesystem::path& codex_home) {
    if (conversation.title) return conversation.title;
    static constexpr std::array<std::string_view, 10> transcript_agents = {
        "claude", "copilot", "opencode", "amp", "qwen", "kimi", "grok", "droid", "qoder", "codebuddy"};
    if (conversation.agent == "codex") return from_codex_index(conversation.conversation, codex_home);
    if (std::find(transcript_agents.begin(), transcript_agents.end(), conversation.agent) != transcript_agents.end()) {
        return from_transcript(conversation.transcript_path);
    }
    return std::nullopt;
}

}  // namespace server::transcript
