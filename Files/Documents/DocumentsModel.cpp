/*
 * Keeps the list of open documents and, beside it, state keyed by document id: editor sessions,
 * unsaved marks and reveals waiting for an editor. Opening goes through preview, which finds,
 * retargets or appends a document, and then pins it. Marking a document unsaved pins it too, so
 * that a later preview can't replace it. Saves and links run as coroutines, and a link that leads
 * outside the project opens a tab only through a confirmation.
 */
#include "Files/Documents/DocumentsModel.h"

#include "Files/Documents/OutsidePlace.h"
#include "Files/Documents/PreviewCopies.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"

#include <QPointer>

namespace {

// Paths compare as Unicode text under canonical equivalence, letter case counting.
QString canonical(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

}  // namespace

DocumentsModel::DocumentsModel(LinkActions actions, QObject* parent)
    : WindowDocuments(parent), actions_(std::move(actions)) {}

qsizetype DocumentsModel::indexOf(const QUuid& document) const {
    for (qsizetype i = 0; i < documents_.size(); ++i)
        if (documents_[i].id == document) return i;
    return -1;
}

void DocumentsModel::setSaveError(std::optional<QString> error) {
    // A repeated failure with the same text emits nothing unless the error was cleared in between.
    if (saveError_ == error) return;
    saveError_ = std::move(error);
    emit saveErrorChanged();
}

OpenDocument DocumentsModel::preview(const DocumentTarget& target, const QUuid& workspace) {
    // A match, pinned or not, is returned as it stands and without a signal. The workspace counts,
    // so the same target can be open once in each of two workspaces.
    for (const OpenDocument& document : std::as_const(documents_))
        if (document.workspace == workspace && document.target == target) return document;
    // A new preview is appended only when this loop finds none, which keeps at most one preview
    // document per workspace.
    for (OpenDocument& document : documents_)
        if (document.workspace == workspace && document.isPreview) {
            // The old file's session and its copy from another machine go with its target.
            editors_.remove(document.id);
            PreviewCopies::remove(document.id);
            document.target = target;
            // Copied before the signal, because a slot that changes the list could leave the
            // reference dangling.
            const OpenDocument retargeted = document;
            emit documentsChanged();
            return retargeted;
        }
    documents_ << OpenDocument{QUuid::createUuid(), workspace, target, true};
    emit documentsChanged();
    return documents_.back();
}

OpenDocument DocumentsModel::open(const DocumentTarget& target, const QUuid& workspace) {
    // Goes through the preview step even for a lasting tab, so it takes over the workspace's
    // current preview document instead of adding a tab beside it.
    const OpenDocument shown = preview(target, workspace);
    pin(shown.id);
    // Read again from the list, since the copy above may still be marked as a preview.
    return documents_[indexOf(shown.id)];
}

void DocumentsModel::pin(const QUuid& document) {
    const qsizetype index = indexOf(document);
    if (index < 0 || !documents_[index].isPreview) return;
    documents_[index].isPreview = false;
    emit documentsChanged();
}

void DocumentsModel::select(const OpenDocument& document) {
    selectionRequest_ = DocumentSelectionRequest{QUuid::createUuid(), document};
    emit selectionRequestChanged();
}

// Doesn't ask about unsaved text, so a caller that cares must check first, as closeDocuments does.
// The session goes before the list entry, so slots of documentsChanged no longer find an editor
// for this id.
void DocumentsModel::close(const QUuid& document) {
    pendingReveals_.remove(document);
    editors_.remove(document);
    PreviewCopies::remove(document);
    if (unsaved_.remove(document)) emit unsavedChanged();
    if (documents_.removeIf([&](const OpenDocument& open) { return open.id == document; }) > 0) emit documentsChanged();
}

QList<OpenDocument> DocumentsModel::closeDocuments(const QSet<QUuid>& workspaces) {
    QList<OpenDocument> kept;
    // Walks a copy, because close() removes entries from the member list.
    for (const OpenDocument& document : QList(documents_)) {
        if (workspaces.contains(document.workspace)) continue;
        if (unsaved_.contains(document.id))
            kept << document;
        else
            close(document.id);
    }
    return kept;
}

void DocumentsModel::moveDocuments(const std::optional<QUuid>& machine, const QString& root, const QString& from,
                                   const QString& to) {
    const QString oldPath = canonical(from);
    bool moved = false;
    for (OpenDocument& document : documents_) {
        DocumentTarget& target = document.target;
        // The machine must match as well, since the same root on another machine is another tree.
        // Diffs and logs keep their paths.
        if (target.kind != DocumentTarget::Kind::file || target.machine != machine ||
            canonical(target.root) != canonical(root))
            continue;
        // Moving "src" to "lib" turns "src/a.cpp" into "lib" plus the text from 3 on, "/a.cpp".
        // The slash in the prefix test keeps "src2/a.cpp" out. Both paths are normalized first, so
        // the length of the old one is a valid offset into the other.
        const QString path = canonical(target.path);
        if (path == oldPath)
            target.path = to;
        else if (path.startsWith(oldPath + u'/'))
            target.path = to + path.mid(oldPath.size());
        else
            continue;
        moved = true;
        // The open editor goes on writing to the new place.
        if (EditorSession* session = editor(document.id)) session->setTarget(target);
    }
    if (moved) emit documentsChanged();
}

void DocumentsModel::reveal(const TextLocation& location, const QUuid& document, bool focus) {
    EditorSession* session = editor(document);
    const qsizetype index = indexOf(document);
    // A session still on another target than its document would scroll the wrong file, so the
    // request is stored instead. A later request for the same document replaces the stored one.
    if (session && index >= 0 && session->target() == documents_[index].target) {
        session->reveal({location.line, location.column, location.length, focus});
        return;
    }
    pendingReveals_.insert(document, {location, focus});
}

// The pointer is borrowed from the shared one in the table, and null when the document has no
// session.
EditorSession* DocumentsModel::editor(const QUuid& document) const { return editors_.value(document).get(); }

void DocumentsModel::setEditor(const QUuid& document, std::shared_ptr<EditorSession> session) {
    editors_.insert(document, std::move(session));
}

std::optional<WindowDocuments::PendingReveal> DocumentsModel::takePendingReveal(const QUuid& document) {
    const auto found = pendingReveals_.constFind(document);
    if (found == pendingReveals_.constEnd()) return std::nullopt;
    // Copied out before the erase invalidates the iterator; removing the entry makes a reveal take
    // effect once.
    const PendingReveal reveal = *found;
    pendingReveals_.erase(found);
    return reveal;
}

void DocumentsModel::setUnsaved(bool isUnsaved, const QUuid& document) {
    if (isUnsaved) {
        // The signal is sent only on a change, but pinning below is tried each time and does
        // nothing for a document already pinned.
        if (!unsaved_.contains(document)) {
            unsaved_.insert(document);
            emit unsavedChanged();
        }
        pin(document);
    } else if (unsaved_.remove(document)) {
        emit unsavedChanged();
    }
}

QList<OpenDocument> DocumentsModel::unsavedDocuments() const {
    QList<OpenDocument> found;
    // Walks the list rather than the set, so the result follows the order of the open documents.
    for (const OpenDocument& document : documents_)
        if (unsaved_.contains(document.id)) found << document;
    return found;
}

QFuture<bool> DocumentsModel::save(QUuid document) { return Platform::launch(this, saving(document)); }

Platform::Task<bool> DocumentsModel::saving(QUuid document) {
    // Only a document whose file is loaded in an editor has anything to write.
    const std::shared_ptr<EditorSession> session = editors_.value(document);
    if (!session) co_return true;
    // The local shared pointer keeps the session alive during the wait even if the document is
    // closed meanwhile, so its failure text can still be read below.
    const bool saved = co_await Platform::awaitedOrDropped(session->save());
    if (saved) co_return saved;
    // The reason follows, so that a full disk, a missing permission and a refusal read apart.
    setSaveError(tr("Couldn't save “%1”.").arg(session->target().fileName()) + u' ' + session->saveFailure());
    co_return false;
}

QFuture<bool> DocumentsModel::saveAll() { return Platform::launch(this, savingAll()); }

Platform::Task<bool> DocumentsModel::savingAll() {
    bool allSaved = true;
    // The await stands left of &&, so an earlier failure doesn't skip the next save: results true,
    // false, true still run all three and end in false. The set is copied because it can change
    // while a save is awaited.
    for (const QUuid& document : QSet(unsaved_)) allSaved = co_await saving(document) && allSaved;
    co_return allSaved;
}

QFuture<void> DocumentsModel::openLink(TextLink link, LinkContext context) {
    return Platform::launch(this, openingLink(std::move(link), std::move(context)));
}

// Link and context are taken by value, so they live in the coroutine across the wait below.
Platform::Task<> DocumentsModel::openingLink(TextLink link, LinkContext context) {
    if (link.kind == TextLink::Kind::external) {
        if (actions_.confirmExternal) actions_.confirmExternal(link.url);
        co_return;
    }
    const std::optional<LinkContext::Resolved> resolved = co_await context.resolve(link.path);
    if (!resolved) {
        if (actions_.beep) actions_.beep();
        co_return;
    }
    if (resolved->isFolder) {
        folderRequest_ = FolderRequest{QUuid::createUuid(), context.workspace, context.machine, resolved->path};
        emit folderRequestChanged();
        co_return;
    }
    // The closing slash keeps a root "/work/app" from matching "/work/apple/x".
    const QString prefix = context.root.endsWith(u'/') ? context.root : context.root + u'/';
    const qsizetype slash = resolved->path.lastIndexOf(u'/');
    // Under the root "/work/app", "/work/app/src/a.cpp" becomes the path "src/a.cpp". Elsewhere
    // the file's own folder serves as root: "/etc/hosts" splits into "/etc" and "hosts". For
    // "/notes.txt" the slash is at 0 and the text before it is empty, so "/" is given explicitly.
    const DocumentTarget target =
        resolved->path.startsWith(prefix)
            ? DocumentTarget::file(context.root, resolved->path.mid(prefix.size()), context.machine)
            : DocumentTarget::file(slash == 0 ? QStringLiteral("/") : resolved->path.left(slash),
                                   resolved->path.mid(slash + 1), context.machine);
    // Shown later, on the user's word.
    const auto show = [self = QPointer(this), target, location = link.location, workspace = context.workspace] {
        // The confirmation can be answered after the model is gone; the call then does nothing.
        if (!self) return;
        const OpenDocument opened = self->open(target, workspace);
        // Asked for before selecting; if the editor isn't there yet, the place waits in the
        // pending reveals.
        if (location) self->reveal(*location, opened.id, true);
        self->select(opened);
    };
    // A link's words may name another file than it leads to, and a file in the project may
    // be a link out of it: one elsewhere opens only once its real place was shown and agreed to.
    const std::optional<QString> elsewhere = OutsidePlace::of(target);
    if (resolved->path.startsWith(prefix) && !elsewhere) {
        show();
        co_return;
    }
    confirmOutside(elsewhere.value_or(resolved->path), show);
}

void DocumentsModel::confirmOutside(const QString& path, std::function<void()> open) {
    // Without a callback `open` is never called, so the file stays closed.
    if (actions_.confirmOutside) actions_.confirmOutside(path, std::move(open));
}
