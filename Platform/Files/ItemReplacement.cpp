/*
 * Swaps an item into place with renames alone, so no contents are copied and the paths must share
 * a file system.
 */
#include "Platform/Files/ItemReplacement.h"

#include "Platform/Files/FileNameBytes.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace Platform {

std::expected<void, int> replaceItem(const QString& item, const QString& destination, const QString& aside) {
    const QByteArray target = encodedFileName(destination);
    const QByteArray kept = encodedFileName(aside);
    struct stat existing{};
    // lstat() also finds a link whose target is gone, so that is moved aside too.
    const bool replacing = ::lstat(target.constData(), &existing) == 0;
    if (replacing && std::rename(target.constData(), kept.constData()) != 0) return std::unexpected(errno);
    if (std::rename(encodedFileName(item).constData(), target.constData()) != 0) {
        // Saved first, since the rename back may overwrite errno.
        const int error = errno;
        if (replacing) std::rename(kept.constData(), target.constData());
        return std::unexpected(error);
    }
    return {};
}

}  // namespace Platform
