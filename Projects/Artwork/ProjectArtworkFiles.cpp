/*
 * Keeps reads within a project folder: containedPath resolves links and compares real paths, and
 * the two readers open the path it returns, not the one given.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/Files/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace ProjectArtworkFinder {

std::optional<QString> containedPath(const QString& file, const QString& folder) {
    const QString real = QFileInfo(file).canonicalFilePath();
    const QString inside = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps "/a/project-old" from passing as part of "/a/project".
    if (real.isEmpty() || inside.isEmpty() || !real.startsWith(inside + u'/')) return std::nullopt;
    return real;
}

std::optional<QByteArray> readInside(const QString& file, const QString& folder, qint64 limit) {
    const auto real = containedPath(file, folder);
    QFile handle;
    if (!real || !Platform::openRegularFile(handle, *real)) return std::nullopt;
    QByteArray bytes = handle.read(limit);
    if (handle.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readWholeInside(const QString& file, const QString& folder, qint64 limit) {
    // The one extra byte tells a file of exactly the limit from a longer one.
    auto bytes = readInside(file, folder, limit + 1);
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return bytes;
}

}  // namespace ProjectArtworkFinder
