/*
 * Defines the two line conversions of `ControlEvent`, each a single call into the codec templates.
 */
#include "server/protocol/control_event.h"

namespace protocol {

Decoded<ControlEvent> ControlEvent::deserialize(std::string_view line) { return decode_line<ControlEvent>(line); }
std::string ControlEvent::serialize() const { return encode_line(*this); }

}  // namespace protocol
