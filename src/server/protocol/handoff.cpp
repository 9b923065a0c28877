#include "server/protocol/handoff.h"

#include <unistd.h>

#include "server/protocol/file_io.h"

namespace protocol {
namespace {

// The file is the daemon's own and as large as its sessions make it: its values are bounded
// by its length alone, as each takes at least one byte of it.
Decoded<Handoff> decode_handoff(std::string_view text) {
    return decode_document<Handoff>(text, ReadLimits{.max_values = text.size()});
}

}  // namespace

server::Result<> write_handoff(const std::string& path, const Handoff& handoff) {
    const std::string text = encode_document(handoff, false);
    // A file the next build could not read would cost every session: the upgrade stops
    // here instead, while the sessions can still go on.
    if (auto decoded = decode_handoff(text); !decoded)
        return server::fail(server::Error(decoded.error().message).context("交接文件认不得"));
    if (auto written = replace_private_file(path, text, false); !written)
        return server::fail(std::move(written.error()).context("写不了 " + path));
    return {};
}

server::Result<Handoff> read_handoff(const std::string& path) {
    auto text = read_own_file(path);
    ::unlink(path.c_str());  // before decoding, so a bad file does not come back at the next start
    if (!text) return server::fail(std::move(text.error()).context("读不了 " + path));
    auto handoff = decode_handoff(*text);
    if (!handoff) return server::fail(server::Error(handoff.error().message).context("交接文件认不得"));
    if (handoff->version != kHandoffVersion)
        return server::fail("交接文件的版本是 " + std::to_string(handoff->version) + "，这个 tolvad 认不得");
    return std::move(*handoff);
}

}  // namespace protocol
