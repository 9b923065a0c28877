#include "server/protocol/network_records.h"

namespace protocol {

Decoded<DeviceHello> DeviceHello::deserialize(std::string_view text) { return decode_document<DeviceHello>(text); }

}  // namespace protocol
