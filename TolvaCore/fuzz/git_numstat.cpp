// git's numstat output is read as it comes: any bytes give counts or nothing.

#include "TolvaCore/Git/GitOutput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)GitOutput::numstat(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
