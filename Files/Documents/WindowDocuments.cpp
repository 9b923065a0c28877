#include "Files/Documents/WindowDocuments.h"

std::optional<OpenDocument> WindowDocuments::document(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const OpenDocument& document : documents())
        if (document.id == *id) return document;
    return std::nullopt;
}

QList<OpenDocument> WindowDocuments::documents(const QUuid& workspace) const {
    QList<OpenDocument> found;
    for (const OpenDocument& document : documents())
        if (document.workspace == workspace) found << document;
    return found;
}

bool WindowDocuments::isFileDocument(const std::optional<QUuid>& id) const {
    const auto found = document(id);
    return found && found->target.kind == DocumentTarget::Kind::file;
}
