#pragma once

// The writers that put a reply on a connection: one JSON line, or raw bytes, each piece
// within the write stall limit.

#include "server/core/stream.h"
#include "server/protocol/hello.h"
#include "server/protocol/workspace.h"

#include <string>
#include <string_view>

namespace server {

// Writes `bytes` in pieces; false when a write fails or the peer takes no piece within the
// write stall limit, as it would hold them for good.
runtime::Task<bool> write_within_stall_limit(ByteWriter& writer, std::string_view bytes);
runtime::Task<bool> write_reply_line(ByteWriter& writer, const protocol::WorkspaceReply& reply);
runtime::Task<bool> write_attach_reply_line(ByteWriter& writer, const protocol::AttachReply& reply);
runtime::Task<bool> send_attach_error(ByteWriter& writer, std::string message);

}  // namespace server
