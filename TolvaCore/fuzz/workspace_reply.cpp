// A workspace reply header is a peer's input: any bytes decode to nothing or a reply.

#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)DaemonWorkspaceHost::decodeReply(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
