// A daemon's network status is a peer's input: any bytes decode to nothing or a status
// whose reachability can be asked.

#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = JsonCoding::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!json) return 0;
    if (const auto status = JsonCoding::decode<MachineNetworkStatus>(*json)) (void)status->reachability();
    return 0;
}
