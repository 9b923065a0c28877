// A daemon's control lines are a peer's input: any bytes decode to nothing or an event,
// and the layout projects of an event build without fault.

#include "TolvaCore/Daemon/WireConversions.h"
#include "TolvaCore/Daemon/WireEvent.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto event = WireEvent::decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (event && event->projects)
        for (const auto& project : *event->projects) (void)WireConversions::projectInfo(project);
    return 0;
}
