#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/files/io_error.h"

namespace server::files {

// One file or folder below a downloaded folder.
struct DownloadEntry {
    std::string relative_path;  // names joined with "/", as UTF-8
    std::uint64_t size = 0;     // 0 for a folder
    std::uint64_t modified = 0; // seconds since 1970, 0 when unknown
    std::uint32_t mode = 0;     // with the type bits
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
};

// The entries of the archive of `root`, or none when the folder is too large.
// Links to folders are never entered; a link to a file counts only when it stays inside `root`.
std::optional<std::vector<DownloadEntry>> collect_download_entries(const std::filesystem::path& root,
                                                                   const DownloadLimits& limits = {});

// The sink of one download: gathers writes into chunks of at least 64 KiB and hands each to
// `send`, which blocks while the channel is full and answers false once the receiver is gone.
class DownloadWriter {
public:
    static constexpr std::size_t chunk_size = 0x10000;
    using Send = std::function<bool(std::vector<char>&&)>;

    explicit DownloadWriter(Send send);

    std::expected<void, IoError> write(std::span<const char> bytes);
    // Hands over what the buffer holds, if anything.
    std::expected<void, IoError> send_chunk();

private:
    std::vector<char> buffer_;
    Send send_;
};

// Writes the stored-entry zip archive of `entries` below `root`, named under `top`. A file
// that is no longer the one listed, or is reached through a link not listed, goes in empty.
std::expected<void, IoError> write_zip(DownloadWriter& writer, const std::filesystem::path& root,
                                       const std::string& top, const std::vector<DownloadEntry>& entries);

// The ZIP (IEEE) CRC-32 continued over `bytes`; start with 0.
std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes);

}  // namespace server::files
