// git's name-status listing is read as it comes.

#include "TolvaCore/Git/GitOutput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)GitOutput::nameStatus(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
