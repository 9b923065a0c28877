#pragma once

// What the workspace operations share on their connection: the reply builders, the final
// reply, work on the blocking pool and the watch for the client's end of stream.

#include <filesystem>
#include <string>

#include "server/files/io_error.h"
#include "server/files/text.h"
#include "server/protocol/workspace.h"
#include "server/runtime/runtime.h"
#include "server/core/stream.h"

namespace server::files {

protocol::WorkspaceReply error_reply(std::string word, std::optional<std::string> message = std::nullopt);
protocol::WorkspaceReply reply_of(const Failure& failure);
inline protocol::WorkspaceReply not_allowed() { return error_reply("not-allowed"); }

// The reply line, then the end of the sending side; failures of either are ignored.
runtime::Task<void> finish(ByteWriter& writer, const protocol::WorkspaceReply& reply);

// Completes when the client ends its stream (or reading fails); what it reads is discarded.
runtime::Task<void> watch_client_close(BufferedReader& reader);

// Runs `work` on the blocking pool in `party`'s turn; a task that does not deliver becomes
// {"error":"failed"}. `work` captures by reference only: g++ 12 destroys a coroutine lambda's
// captures twice.
template <typename F>
runtime::Task<protocol::WorkspaceReply> run_blocking(const std::string& party, F work) {
    try {
        co_return co_await runtime::blocking(std::move(work), party);
    } catch (...) {
        co_return error_reply("failed");
    }
}

// The path as text, for replies.
inline std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace server::files
