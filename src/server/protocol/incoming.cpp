#include "server/protocol/incoming.h"

namespace protocol {

Decoded<Incoming> Incoming::deserialize(std::string_view text) { return decode_line<Incoming>(text); }

}  // namespace protocol
