#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/files/git_runner.h"
#include "server/files/git_shapes.h"
#include "server/protocol/workspace.h"
#include "server/runtime/channels.h"
#include "server/runtime/runtime.h"
#include "server/core/stream.h"

namespace server::files {

// The time limit of a run: the request's seconds, 60 when absent, within 1 to 3600.
std::chrono::seconds git_time_limit(std::optional<std::uint64_t> requested);

// A paired device's run: the application's own shape its arguments matched, and the
// folders of the projects it may reach.
struct DeviceGit {
    GitShapeMatch shape;
    std::vector<std::string> roots;
};

// The "git" operation: runs git in `dir` and replies with its status, the tail of its
// standard error and its standard output as raw bytes. A client that ends its stream
// first cancels the run (git is killed) and gets nothing. A paired device's run is refused
// unless the repository has every remote its arguments name and every hash names a commit,
// and runs confined. When the
// repository's top level lies above the project folder, the device's listings are kept to
// the run's folder and its changes of the whole tree are refused. The output waits for the
// client counted in `held_output`; a run it has no room for answers "busy".
runtime::Task<void> git_request(const std::filesystem::path& dir, const protocol::WorkspaceRequest::Git& request,
                                const std::optional<DeviceGit>& device, HeldOutput held_output, ByteWriter& writer,
                                BufferedReader& reader);

}  // namespace server::files
