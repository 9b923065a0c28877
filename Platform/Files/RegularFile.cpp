#include "Platform/Files/RegularFile.h"

#include "Platform/Files/FileNameBytes.h"

namespace Platform {

bool openRegularFile(QFile& file, const QString& path, server::Links links) {
    server::Fd fd = server::open_regular_file(encodedFileName(path).constData(), links);
    if (!fd.valid() || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
    fd.release();
    return true;
}

std::expected<QByteArray, int> readRegularFile(const QString& path, const server::ReadBound& bound) {
    auto text = server::read_regular_file(encodedFileName(path).constData(), bound);
    if (!text) return std::unexpected(text.error());
    return QByteArray::fromStdString(*text);
}

}  // namespace Platform
