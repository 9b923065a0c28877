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

#include "base/fd.h"
#include "server/protocol/records.h"
#include "server/runtime/runtime.h"

namespace server::complete {

constexpr std::size_t max_items = 30;
constexpr std::size_t max_listed_paths = 50000;
constexpr std::chrono::seconds listing_reuse{10};
// What one completion of commands visits: links to folders are never followed, and no tree a
// project holds, however deep or wide, keeps it from answering.
constexpr std::size_t max_command_depth = 8;
constexpr std::size_t max_command_entries = 2000;

// The daemon's listings of folders, reused while they are young.
class FileListCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit FileListCache(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    using Paths = std::shared_ptr<const std::vector<std::string>>;
    // The folder's listing when it is younger than 10 seconds.
    Paths fresh(const std::string& folder);
    // Keeps the listing of `folder` made now.
    void store(const std::string& folder, Paths paths);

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

// The relative paths of `folder` known to git, or found by walking it, and the folders above them;
// listed again when the cache's is older than 10 seconds. Git runs confined and outside the
// cache's lock, holding no thread while it runs; the walk and the sorting run on the runtime's
// content pool, so that no completion waits for another folder's.
runtime::Task<FileListCache::Paths> listed_paths(FileListCache& cache, std::string folder);

// The files of `folder` that match `query`.
runtime::Task<std::vector<protocol::Item>> list_files(FileListCache& cache, std::string folder, std::string query);

// The agent's commands, prompts and skills matching `query`, with their descriptions; blocking,
// and bounded by what it visits. The project's own are read without following a link to a file.
std::vector<protocol::Item> list_commands(std::string_view agent, const std::optional<std::string>& folder,
                                          const std::optional<std::string>& home, std::string_view query);

// The "description:" of a Markdown file's front matter, at most 160 characters; none for what
// is not a regular file.
std::optional<std::string> markdown_description(const std::string& path, base::Links links = base::Links::follow);

// A "complete" request: kind "file" or "command"; any other kind gives nothing.
runtime::Task<std::vector<protocol::Item>> complete(FileListCache& cache, std::string kind, std::string query,
                                                    std::string agent, std::optional<std::string> folder,
                                                    std::optional<std::string> home);

}  // namespace server::complete
