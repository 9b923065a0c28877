#include "Projects/Artwork/ProjectArtworkFinder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace ProjectArtworkFinder {

std::optional<QString> containedPath(const QString& file, const QString& folder) {
    const QString real = QFileInfo(file).canonicalFilePath();
    const QString inside = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || inside.isEmpty() || !real.startsWith(inside + u'/')) return std::nullopt;
    return real;
}

std::optional<QByteArray> readInside(const QString& file, const QString& folder, qint64 limit) {
    const auto real = containedPath(file, folder);
    // A device or a pipe would hand out endless bytes or block; only plain files are read.
    if (!real || !QFileInfo(*real).isFile()) return std::nullopt;
    QFile handle(*real);
    if (!handle.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = handle.read(limit);
    if (handle.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readWholeInside(const QString& file, const QString& folder, qint64 limit) {
    auto bytes = readInside(file, folder, limit + 1);
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return bytes;
}

bool namesOutsideResources(const QByteArray& svg) {
    // QtSvg loads what an image element names; only pictures carried inside the file are allowed.
    static const QRegularExpression reference(QStringLiteral(R"re(href\s*=\s*(?:"([^"]*)"|'([^']*)'))re"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(svg);
    for (auto match = reference.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString target = (found.capturedStart(1) >= 0 ? found.captured(1) : found.captured(2)).trimmed();
        if (!target.startsWith(u'#') && !target.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool isSvgData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format == "svg" || format == "svgz";
}

}  // namespace ProjectArtworkFinder
