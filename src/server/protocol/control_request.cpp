#include "server/protocol/control_request.h"

namespace protocol {

Decoded<ControlRequest> ControlRequest::deserialize(std::string_view line) {
    return decode_line<ControlRequest>(line);
}
std::string ControlRequest::serialize() const { return encode_line(*this); }

}  // namespace protocol
