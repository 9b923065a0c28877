// git's status output is read as it comes: any bytes give entries or nothing.

#include "TolvaCore/Git/GitOutput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)GitOutput::status(bytes);
    (void)GitOutput::branchStatus(bytes);
    return 0;
}
