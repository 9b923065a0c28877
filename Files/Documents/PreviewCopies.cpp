/*
 * Both functions build on the same per-document directory, so what is written below a path from
 * here is what the removal later deletes; without a temporary folder one gives none and the other
 * does nothing.
 */
#include "Files/Documents/PreviewCopies.h"

#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/Files/TreeRemoval.h"

namespace PreviewCopies {

namespace {

std::optional<QString> folder(const QUuid& document) {
    const auto temporary = Platform::userTemporaryDirectory();
    if (!temporary) return std::nullopt;
    return *temporary + QStringLiteral("/tolva-preview/") + document.toString(QUuid::WithoutBraces);
}

}  // namespace

std::optional<QString> path(const QUuid& document, const QString& fileName) {
    const auto place = folder(document);
    if (!place) return std::nullopt;
    // A separator or a dot name would lead out of the document's own folder, where the removal
    // doesn't reach: "../notes.txt" contains a "/" and becomes "file".
    const bool isFileName = !fileName.isEmpty() && fileName != u"." && fileName != u".." && !fileName.contains(u'/');
    return *place + u'/' + (isFileName ? fileName : QStringLiteral("file"));
}

void remove(const QUuid& document) {
    if (const auto place = folder(document)) Platform::removeTree(Platform::encodedFileName(*place));
}

}  // namespace PreviewCopies
