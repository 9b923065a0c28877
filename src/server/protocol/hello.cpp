/*
 * Hands both messages to the line codec, so their text form follows the field and tag tables
 * declared with the types.
 */
#include "server/protocol/hello.h"

namespace protocol {

Decoded<Hello> Hello::deserialize(std::string_view line) { return decode_line<Hello>(line); }
std::string Hello::serialize() const { return encode_line(*this); }

Decoded<AttachReply> AttachReply::deserialize(std::string_view line) { return decode_line<AttachReply>(line); }
std::string AttachReply::serialize() const { return encode_line(*this); }

}  // namespace protocol
