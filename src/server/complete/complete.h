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
// What one completion of commands visits: no tree a folder holds, however deep or wide, keeps
// it from answering; links to folders are entered in the user's own folder alone.
constexpr std::size_t max_command_depth = 8;
constexpr std::size_t max_command_entries = 2000;
// A query is one word of a composer's draft, at most a path: a longer one matches no candidate.
constexpr std::size_t max_query_bytes = 4096;

// Listings of one kind, by the folders they list, reused while they are young.
template <typename Entry>
class Listings {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Entries = std::shared_ptr<const std::vector<Entry>>;
    explicit Listings(Clock clock) : clock_(std::move(clock)) {}

    // The listing of `key` when it is younger than 10 seconds.
    Entries fresh(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = listings_.find(key);
        if (found == listings_.end() || clock_() - found->second.at >= listing_reuse) return nullptr;
        return found->second.entries;
    }
    // Keeps the listing of `key` made now.
    void store(const std::string& key, Entries entries) {
        std::lock_guard lock(mutex_);
        listings_[key] = Listing{clock_(), std::move(entries)};
    }

private:
    struct Listing {
        std::chrono::steady_clock::time_point at;
        Entries entries;
    };
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Listing> listings_;
};

// The daemon's listings of folders: the files of a session's folder, and the commands an agent
// offers there.
class FileListCache {
public:
    using Clock = Listings<std::string>::Clock;
    using Paths = Listings<std::string>::Entries;
    explicit FileListCache(Clock clock = std::chrono::steady_clock::now) : files(clock), commands(clock) {}

    Listings<std::string> files;
    Listings<protocol::Item> commands;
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
// content pool in the folder's turn, so that no completion waits for another folder's.
runtime::Task<FileListCache::Paths> listed_paths(FileListCache& cache, std::string folder);

// The files of `folder` that match `query`.
runtime::Task<std::vector<protocol::Item>> list_files(FileListCache& cache, std::string folder, std::string query);

// The agent's commands, prompts and skills matching `query`, with their descriptions, listed
// again when the cache's listing of these folders is older than 10 seconds; blocking, and
// bounded by what it visits. The project's own are read without following a link, to a file or
// to a folder; the user's own may be links into the user's dotfiles.
std::vector<protocol::Item> list_commands(FileListCache& cache, std::string_view agent,
                                          const std::optional<std::string>& folder,
                                          const std::optional<std::string>& home, std::string_view query);

// The "description:" of a Markdown file's front matter, at most 160 characters; none for what
// is not a regular file.
std::optional<std::string> markdown_description(const std::string& path, base::Links links = base::Links::follow);

// A "complete" request: kind "file" or "command"; any other kind, or a query past 4,096 bytes,
// gives nothing.
runtime::Task<std::vector<protocol::Item>> complete(FileListCache& cache, std::string kind, std::string query,
                                                    std::string agent, std::optional<std::string> folder,
                                                    std::optional<std::string> home);

}  // namespace server::complete
