#include "server/core/replies.h"

#include "server/runtime/runtime.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace server {

using namespace boost::asio::experimental::awaitable_operators;
using runtime::Task;

namespace {

template <typename Record>
Task<bool> write_line(ByteWriter& writer, const Record& record) {
    std::string line;
    try {
        line = record.serialize();
    } catch (const std::exception&) {
        co_return false;
    }
    line.push_back('\n');
    co_return co_await write_within_stall_limit(writer, line);
}

}  // namespace

Task<bool> write_within_stall_limit(ByteWriter& writer, std::string_view bytes) {
    constexpr std::size_t piece = 1 << 16;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto written = co_await (writer.write_all(bytes.substr(at, piece)) || runtime::sleep_for(write_stall_limit));
        if (written.index() != 0 || !std::get<0>(written)) co_return false;
    }
    co_return true;
}

Task<bool> write_reply_line(ByteWriter& writer, const protocol::WorkspaceReply& reply) {
    return write_line(writer, reply);
}
Task<bool> write_attach_reply_line(ByteWriter& writer, const protocol::AttachReply& reply) {
    return write_line(writer, reply);
}
Task<bool> send_attach_error(ByteWriter& writer, std::string message) {
    const protocol::AttachReply reply{protocol::AttachReply::Error{std::move(message)}};
    co_return co_await write_attach_reply_line(writer, reply);
}

}  // namespace server
