#include "Platform/Files/TreeRemoval.h"

#include <cstdio>
#include <ftw.h>

namespace Platform {

void removeTree(const QByteArray& path) {
    const auto removeOne = [](const char* entry, const struct stat*, int, FTW*) { return std::remove(entry); };
    ::nftw(path.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace Platform
