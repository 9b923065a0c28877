#include "server/protocol/workspace.h"

namespace protocol {

Decoded<WorkspaceRequest> WorkspaceRequest::deserialize(std::string_view text) {
    // Decoded as inside a hello: only a malformed text gives a position.
    auto value = read_json(text);
    if (!value) return decode_error(value.error().with_position(text), value.error().consumed);
    return detail::decode_tagged<WorkspaceRequest>(std::move(*value));
}
std::string WorkspaceRequest::serialize() const { return encode_line(*this); }

Decoded<WorkspaceReply> WorkspaceReply::deserialize(std::string_view line) {
    return decode_document<WorkspaceReply>(line);
}
std::string WorkspaceReply::serialize() const { return encode_document(*this, false); }

}  // namespace protocol
