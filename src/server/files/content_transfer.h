#pragma once

// The operations that move file content across a workspace connection: read and tail send
// a byte range, download sends a file or a folder as a zip stream, write replaces a file
// with the bytes after the request, upload stores them as a new file. Their work on the blocking
// pool is in the turn of `party`, whom the connection serves.

#include <cstdint>
#include <filesystem>
#include <string>

#include "server/protocol/workspace.h"
#include "server/runtime/runtime.h"
#include "server/core/stream.h"

namespace server::files {

struct TransferLimits {
    std::uint64_t read = 0x4000000;
    std::uint64_t write = 0x4000000;
    std::uint64_t upload = 0x80000000;
    std::uint64_t download = 0x80000000;
};

// Sends {"size","length"} and the bytes of the range; tail counts the range from the end.
runtime::Task<void> read_range(const std::filesystem::path& path, ByteWriter& writer, BufferedReader& reader,
                               std::uint64_t offset, std::uint64_t limit, bool tail, const std::string& party,
                               const TransferLimits& limits = {});

// Sends a file with its length, or a folder as a zip stream up to the end of the connection.
runtime::Task<void> download(const std::filesystem::path& path, ByteWriter& writer, BufferedReader& reader,
                             const std::string& party, const TransferLimits& limits = {});

// Replaces `path` atomically with the `length` bytes that follow the request.
runtime::Task<protocol::WorkspaceReply> write_file(const std::filesystem::path& path, std::uint64_t length,
                                                   BufferedReader& reader, const std::string& party,
                                                   const TransferLimits& limits = {});

// Stores the `length` bytes that follow the request as a new file in `dir`.
runtime::Task<protocol::WorkspaceReply> upload_file(const std::filesystem::path& dir, const std::string& name,
                                                    std::uint64_t length, BufferedReader& reader,
                                                    const std::string& party, const TransferLimits& limits = {});

}  // namespace server::files
