/*
 * Answers lookups by scanning the list the model supplies, and turns a link clicked in a document
 * into a context for the model's own link handling.
 */
#include "Files/Documents/WindowDocuments.h"

#include <QDir>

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

// A missing id and the id of a document no longer open both give false.
bool WindowDocuments::isFileDocument(const std::optional<QUuid>& id) const {
    const auto found = document(id);
    return found && found->target.kind == DocumentTarget::Kind::file;
}

LinkContext WindowDocuments::linkContext(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host) {
    const DocumentTarget& target = document.target;
    // Cutting at the last slash turns "/src/main.cpp" into "/src"; keeping at least one character
    // turns "/main.cpp" into "/" rather than an empty path.
    QString folder = target.absolutePath();
    // A file's links start beside it; a commit's, a log's and all changes' in their root.
    if (target.kind == DocumentTarget::Kind::workingTree || target.kind == DocumentTarget::Kind::commitFile ||
        target.kind == DocumentTarget::Kind::file)
        folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(u'/'), 1));
    // This computer's home folder means nothing on another machine, so a remote document passes
    // none.
    const std::optional<QString> home = target.machine ? std::nullopt : std::optional(QDir::homePath());
    return {target.machine, std::move(host), document.workspace, target.root, {folder}, home};
}

QFuture<void> WindowDocuments::openLink(TextLink link, const OpenDocument& document,
                                        std::shared_ptr<WorkspaceHost> host) {
    return openLink(std::move(link), linkContext(document, std::move(host)));
}
