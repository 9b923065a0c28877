#include "server/protocol/workspace.h"

namespace protocol {

Decoded<WorkspaceRequest> WorkspaceRequest::deserialize(std::string_view text) {
    return decode_line<WorkspaceRequest>(text);
}
std::string WorkspaceRequest::serialize() const { return encode_line(*this); }

Decoded<WorkspaceReply> WorkspaceReply::deserialize(std::string_view line) {
    return decode_document<WorkspaceReply>(line);
}
std::string WorkspaceReply::serialize() const { return encode_document(*this, false); }

}  // namespace protocol
