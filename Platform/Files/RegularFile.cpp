/*
 * Passes paths, turned back into their bytes, to the base library's opening and reading, and hands
 * the results over as Qt types.
 */
#include "Platform/Files/RegularFile.h"

#include "Platform/Files/FileNameBytes.h"

namespace Platform {

bool openRegularFile(QFile& file, const QString& path, base::Links links) {
    base::Fd fd = base::open_regular_file(encodedFileName(path).constData(), links);
    if (!fd.valid() || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
    // The QFile now closes the descriptor itself; keeping it here too would close it twice.
    fd.release();
    return true;
}

std::expected<QByteArray, int> readRegularFile(const QString& path, const base::ReadBound& bound) {
    auto text = base::read_regular_file(encodedFileName(path).constData(), bound);
    if (!text) return std::unexpected(text.error());
    return QByteArray::fromStdString(*text);
}

}  // namespace Platform
