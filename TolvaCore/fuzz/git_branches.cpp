// git's branch listing is read as it comes.

#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitOutput.h"

#include <cstddef>
#include <cstdint>

// Parses any bytes as a branch listing, then builds checkout arguments for each remote branch
// found, so odd names reach that step too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GitBranchList list =
        GitOutput::branchList(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const GitBranchList::Branch& branch : list.remote) (void)GitOperations::checkoutArguments(branch, {});
    return 0;
}
