/*
 * Builds the set of callbacks by which a side panel opens files, changes, history and search
 * matches as documents. Each action first works out a target, which may be none, and then hands it
 * to one of two shared openers, one for previews and one for documents that are kept. Links that
 * lead outside the project go through a confirmation first. The callbacks own copies of what they
 * need and do nothing with the documents or changes once the window is gone.
 */
#include "Files/SidePanel/FileActions.h"

#include "Files/Changes/WindowChanges.h"
#include "Files/Documents/OutsidePlace.h"
#include "Files/Documents/WindowDocuments.h"

#include <QPointer>

FileActions FileActions::make(QObject& window, WindowDocuments& windowDocuments, WindowChanges& windowChanges,
                              Place place, std::function<void(const OpenDocument&)> bringForward,
                              std::function<void(const QString& folder)> newTerminal) {
    // The guard for the two plain pointers below: they are used only after it is found set, so
    // both objects must live as long as the window.
    const QPointer<QObject> alive = &window;
    WindowDocuments* const documents = &windowDocuments;
    WindowChanges* const changes = &windowChanges;
    const QUuid context = place.context;
    const Project root = place.root;
    const std::optional<QString> folder = place.folder;
    // Makes an opener: with keep it calls open, without it preview. The opener answers the
    // document, or none when nothing was opened right away.
    const auto opening = [alive, documents, context, bringForward](bool keep) {
        return [alive, documents, context, keep,
                bringForward](const DocumentTarget& target) -> std::optional<OpenDocument> {
            // A closure of its own because it may run later, from the confirmation. It checks the
            // window again, which may have closed while the question was up.
            const auto open = [alive, documents, context, keep, bringForward, target]() -> std::optional<OpenDocument> {
                if (!alive) return std::nullopt;
                OpenDocument opened = keep ? documents->open(target, context) : documents->preview(target, context);
                bringForward(opened);
                return opened;
            };
            if (!alive) return std::nullopt;
            // A link in the tree may lead out of the project, where a save would write.
            if (const auto elsewhere = OutsidePlace::of(target)) {
                documents->confirmOutside(*elsewhere, [open] { open(); });
                // The answer is not known yet, so the caller gets none, even if the user then
                // agrees and the document opens.
                return std::nullopt;
            }
            return open();
        };
    };
    const auto fileTarget = [folder, root](const FileNode& node) -> std::optional<DocumentTarget> {
        // A place without a folder has no file targets, so the actions on files do nothing there.
        if (!folder) return std::nullopt;
        return DocumentTarget::file(*folder, node.path, root.machine);
    };
    // The root's changes as last read, none before.
    const auto readChanges = [alive, changes, root]() -> std::optional<GitChanges> {
        if (!alive) return std::nullopt;
        const ChangesState state = changes->state(root);
        // While the changes are in any other state there is no git root to build a target from,
        // and the actions on changes do nothing.
        if (state.kind != ChangesState::Kind::ready) return std::nullopt;
        return state.changes;
    };
    const auto changeTarget = [readChanges, root](const LocalChange& change) -> std::optional<DocumentTarget> {
        const std::optional<GitChanges> read = readChanges();
        if (!read) return std::nullopt;
        return DocumentTarget::workingTree(read->root, change.path, change.originalPath, change.isUntracked(),
                                           root.machine);
    };
    const auto previewing = opening(false);
    const auto keeping = opening(true);
    // Wraps either opener so that the match is revealed once its document is open. A target that
    // waits for confirmation gives none and is opened later without the reveal.
    const auto match = [alive, documents, fileTarget](auto open, bool focus) {
        return [alive, documents, fileTarget, open, focus](const FileNode& node, const TextLocation& location) {
            const auto target = fileTarget(node);
            if (!target) return;
            const auto opened = open(*target);
            // The window is checked once more, since opening ran bringForward, which is the
            // caller's code.
            if (alive && opened) documents->reveal(location, opened->id, focus);
        };
    };
    FileActions actions;
    // Captures by value here and below: the actions outlive this call, so they can't refer to its
    // locals.
    actions.preview = [=](const FileNode& node) {
        if (const auto target = fileTarget(node)) previewing(*target);
    };
    actions.open = [=](const FileNode& node) {
        if (const auto target = fileTarget(node)) keeping(*target);
    };
    actions.newTerminal = std::move(newTerminal);
    actions.previewChange = [=](const LocalChange& change) {
        if (const auto target = changeTarget(change)) previewing(*target);
    };
    actions.openChange = [=](const LocalChange& change) {
        if (const auto target = changeTarget(change)) keeping(*target);
    };
    actions.openAllChanges = [=] {
        if (const std::optional<GitChanges> read = readChanges())
            keeping(DocumentTarget::allChanges(read->root, read->prefix, root.machine));
    };
    actions.previewDocument = [=](const DocumentTarget& target) { previewing(target); };
    actions.openDocument = [=](const DocumentTarget& target) { keeping(target); };
    actions.showHistory = [=](const QString& path, bool isFolder) {
        if (!alive) return;
        // No log target means nothing opens. A history is always kept, never previewed.
        if (const auto target = changes->logTarget(path, !isFolder, root)) keeping(*target);
    };
    // A previewed match passes false for the focus, an opened one true.
    actions.previewMatch = match(previewing, false);
    actions.openMatch = match(keeping, true);
    return actions;
}
