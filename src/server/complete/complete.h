#pragma once

// Completions for a chat composer: the files of a session's folder and the commands,
// prompts and skills an agent offers, ranked against what the user typed.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/protocol/records.h"

namespace server::complete {

constexpr std::size_t max_items = 30;
constexpr std::size_t max_listed_paths = 50000;
constexpr std::chrono::seconds listing_reuse{10};

// The daemon's listings of folders, reused while they are young.
class FileListCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit FileListCache(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // The folder's relative paths and the folders above them: listed again when older than
    // 10 seconds. The listing runs under the cache's lock, so concurrent completions wait
    // for each other.
    std::shared_ptr<const std::vector<std::string>> paths(const std::string& folder);

private:
    struct Listing {
        std::chrono::steady_clock::time_point at;
        std::shared_ptr<const std::vector<std::string>> paths;
    };
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Listing> listings_;
};

// The folders above a listed path, each with a final "/": a/b/c.txt gives a/ and a/b/.
std::vector<std::string> ancestor_dirs(std::string_view path);

// Whether the query's characters occur in the candidate in order (exactly; callers lowercase).
bool is_subsequence(std::string_view candidate, std::string_view query);

// The positions of the candidates that match `query`, best first, at most 30.
std::vector<std::size_t> rank(const std::vector<std::string>& candidates, std::string_view query);

// The files of `folder` known to git (or found by walking it) that match `query`.
std::vector<protocol::Item> list_files(FileListCache& cache, const std::string& folder, std::string_view query);

// The agent's commands, prompts and skills matching `query`, with their descriptions.
std::vector<protocol::Item> list_commands(std::string_view agent, const std::optional<std::string>& folder,
                                          const std::optional<std::string>& home, std::string_view query);

// The "description:" of a Markdown file's front matter, at most 160 characters.
std::optional<std::string> markdown_description(const std::string& path);

// A "complete" request: kind "file" or "command"; any other kind gives nothing.
std::vector<protocol::Item> complete(FileListCache& cache, std::string_view kind, std::string_view query,
                                     std::string_view agent, const std::optional<std::string>& folder,
                                     const std::optional<std::string>& home);

}  // namespace server::complete
