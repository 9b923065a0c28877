#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/files/io_error.h"

namespace server::files {

// One file or folder below a downloaded folder.
struct DownloadEntry {
    std::string relative_path;   // names joined with "/", as UTF-8
    std::uint64_t size = 0;      // 0 for a folder
    std::uint64_t modified = 0;  // seconds since 1970, 0 when unknown
    std::uint32_t mode = 0;      // with the type bits
    bool folder = false;
    // The file the walk saw (through a link that stays inside, when `link`): only that very
    // file is sent under this name.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool link = false;
};

// What keeps every size and offset of the archive within 32 bits and the count within 16.
struct DownloadLimits {
    std::size_t max_entries = 65000;
    std::uint64_t max_total = 0x80000000;
    // The entries looked at, those left out too, before the folder counts as too large.
    std::size_t max_listed = 1000000;
};

// The entries of the archive of `root`, each folder before what it holds, or none when the
// folder is too large.
// Links to folders are never entered; a link to a file counts only when it stays inside `root`.
std::optional<std::vector<DownloadEntry>> collect_download_entries(const std::filesystem::path& root,
                                                                   const DownloadLimits& limits = {});

// The stored-entry zip archive of `entries` below `root`, named under `top`, made one piece
// at a time: each piece is read when it is asked for, so a download whose client does not
// read holds no thread. A file that is no longer the one listed, or is reached through a
// link not listed, goes in empty.
class ZipStream {
public:
    static constexpr std::size_t chunk_size = 0x10000;

    ZipStream(const std::filesystem::path& root, const std::string& top, const std::vector<DownloadEntry>& entries);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // The next piece, of `chunk_size` bytes or more but for the last; empty once the archive
    // is complete.
    std::expected<std::vector<char>, IoError> next();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The ZIP (IEEE) CRC-32 continued over `bytes`; start with 0.
std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes);

}  // namespace server::files
