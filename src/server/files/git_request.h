#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "server/files/git_shapes.h"
#include "server/protocol/workspace.h"
#include "server/runtime/runtime.h"
#include "server/stream.h"

namespace server::files {

// The time limit of a run: the request's seconds, 60 when absent, within 1 to 3600.
std::chrono::seconds git_time_limit(std::optional<std::uint64_t> requested);

// The "git" operation: runs git in `dir` and replies with its status, the tail of its
// standard error and its standard output as raw bytes. A client that ends its stream
// first cancels the run (git is killed) and gets nothing. A paired device's run, whose
// arguments matched one of the application's own shapes (`device`), is refused unless
// the repository has every remote they name, and runs confined.
runtime::Task<void> git_request(const std::filesystem::path& dir, const protocol::WorkspaceRequest::Git& request,
                                const std::optional<GitShapeMatch>& device, ByteWriter& writer,
                                BufferedReader& reader);

}  // namespace server::files
