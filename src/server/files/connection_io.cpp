/*
 * Builds workspace replies, sends a final one and then ends the stream, and offers a watch on the
 * client's side that can be raced against a transfer.
 */
#include "server/files/connection_io.h"

#include <array>

#include "server/core/replies.h"

namespace server::files {

protocol::WorkspaceReply error_reply(std::string word, std::optional<std::string> message) {
    protocol::WorkspaceReply reply;
    reply.error = std::move(word);
    reply.message = std::move(message);
    return reply;
}

protocol::WorkspaceReply reply_of(const Failure& failure) { return error_reply(failure.error, failure.message); }

runtime::Task<void> finish(ByteWriter& writer, const protocol::WorkspaceReply& reply) {
    co_await write_reply_line(writer, reply);
    writer.shutdown();
}

runtime::Task<void> watch_client_close(BufferedReader& reader) {
    std::array<char, 256> discard;
    for (;;) {
        const ReadResult read = co_await reader.read_some(discard);
        // Bytes that do arrive only restart the loop; they do not count as a close.
        if (read.error || read.count == 0) co_return;
    }
}

}  // namespace server::files
