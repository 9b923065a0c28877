/*
 * Derives the window's alerts from state held by the root view, the documents and the terminals,
 * and turns a pressed button back into a change of that state. The region stores no alerts of its
 * own: the base gets alerts() as the function that reads its value, and an alert leaves the list
 * once the state behind it is clear. Saving takes time, so it runs in tasks that share ownership
 * of the documents and don't need the region.
 */
#include "Tolva/Window/Regions/AlertsRegion.h"

#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Window/RootView.h"
#include "TolvaCore/LocalizedText.h"

#include <QPointer>

// The base is built before root_ and models_, which alerts() reads, so the function must not run
// until they are set.
AlertsRegion::AlertsRegion(RootView& root)
    : ValueRegion([this] { return alerts(); }), root_(root), models_(root.models()) {}

QList<WindowAlert> AlertsRegion::alerts() const {
    using Role = AlertButton::Role;
    WindowDocuments& documents = *models_.neighbours.documents;
    const QString question = QStringLiteral("Do you want to save the changes you made to “");
    QList<WindowAlert> list;
    if (const auto& pending = root_.pendingDocumentClose()) {
        const auto document = documents.document(pending);
        // The order of the buttons is a contract with answer(), which gets only the index: 0
        // saves, 1 discards, 2 cancels. A document that is already gone leaves the name in the
        // question empty.
        list << WindowAlert{WindowAlert::Kind::unsavedChanges,
                            question + (document ? document->title() : QString()) + QStringLiteral("”?"),
                            QStringLiteral("Your changes will be lost if you don't save them."),
                            {{QStringLiteral("Save"), Role::plain},
                             {QStringLiteral("Don't Save"), Role::destructive},
                             {QStringLiteral("Cancel"), Role::cancel}}};
    }
    // A document closed meanwhile, elsewhere, has nothing left to save.
    QList<OpenDocument> orphans;
    for (const QUuid& id : root_.orphanedDocuments())
        if (const auto document = documents.document(id)) orphans << *document;
    // A save error holds this question back, so the failure is read first. The ids stay in the
    // root view, and the question returns when the error is cleared.
    if (!orphans.isEmpty() && !documents.saveError()) {
        // A single document is named by its title; three give "Do you want to save the changes you
        // made to 3 files?".
        const QString title =
            orphans.size() == 1
                ? question + orphans.first().title() + QStringLiteral("”?")
                : LocalizedText::counted(orphans.size(),
                                         QStringLiteral("Do you want to save the changes you made to 1 file?"),
                                         QStringLiteral("Do you want to save the changes you made to %1 files?"));
        list << WindowAlert{
            WindowAlert::Kind::orphanedDocuments,
            title,
            QStringLiteral("The tabs were closed with their project. Your changes will be lost if you don't "
                           "save them."),
            {{QStringLiteral("Save"), Role::defaultAction}, {QStringLiteral("Don't Save"), Role::destructive}}};
    }
    if (const auto error = documents.saveError())
        list << WindowAlert{WindowAlert::Kind::saveFailed, *error, {}, {{QStringLiteral("OK"), Role::plain}}};
    if (models_.terminals.earlierLoginTerminals() > 0)
        list << WindowAlert{
            WindowAlert::Kind::earlierLoginTerminals,
            QStringLiteral("Terminals From Before You Logged Out"),
            QStringLiteral("These terminals kept running after you logged out, so programs in them can’t use "
                           "the keyring or the clipboard. Restart them to fix this; agents pick up their "
                           "conversations again."),
            {{QStringLiteral("Restart Terminals"), Role::plain}, {QStringLiteral("Not Now"), Role::cancel}}};
    if (const auto& why = models_.terminals.insideNotice())
        list << WindowAlert{WindowAlert::Kind::terminalsInside,
                            QStringLiteral("Terminals End When Tolva Quits"),
                            *why + QStringLiteral(" Terminals run inside Tolva this time, so the programs in them "
                                                  "stop when you quit it."),
                            {{QStringLiteral("OK"), Role::defaultAction}}};
    return list;
}

namespace {

// The documents' own task, so the document closes once saved even when the window goes meanwhile.
Platform::Task<> saveThenClose(std::shared_ptr<WindowDocuments> documents, QUuid id) {
    // The shared pointer lives in the coroutine's frame and keeps the documents alive across the
    // wait. When the save yields false the document stays open with its changes.
    QFuture<bool> saving = documents->save(id);
    if (co_await Platform::awaitedOrDropped(saving)) documents->close(id);
}

// The documents' own task: the saves end even when the window goes meanwhile; those that
// fail are asked about again.
Platform::Task<> saveOrphans(std::shared_ptr<WindowDocuments> documents, QList<QUuid> orphans,
                             QPointer<RootView> root) {
    // The saves run one after another, and each document closes on its own success, so one failure
    // doesn't hold back the rest.
    QList<QUuid> failed;
    for (const QUuid& id : orphans) {
        QFuture<bool> saving = documents->save(id);
        const bool saved = co_await Platform::awaitedOrDropped(saving);
        if (saved)
            documents->close(id);
        else
            failed << id;
    }
    // Added back together after the last save, so one question covers them all. The root pointer
    // is null if the window went during a wait, and then nothing is asked.
    if (root && !failed.isEmpty()) root->addOrphanedDocuments(failed);
}

}  // namespace

void AlertsRegion::answer(WindowAlert::Kind kind, int button) {
    // The alert has left the screen; one still set is presented again.
    reannounce();
    WindowDocuments& documents = *models_.neighbours.documents;
    const std::shared_ptr<WindowDocuments> held = models_.neighbours.documents;
    switch (kind) {
    case WindowAlert::Kind::unsavedChanges: {
        // Taking the id also clears it, which removes the alert. Cancel therefore needs no branch:
        // the document simply stays open. With nothing pending there is nothing to answer.
        const auto pending = root_.takePendingDocumentClose();
        if (!pending) return;
        if (button == 0) {
            Platform::launch(held.get(), saveThenClose(held, *pending));
        } else if (button == 1) {
            documents.close(*pending);
        }
        return;
    }
    case WindowAlert::Kind::orphanedDocuments: {
        // Emptied before the saves start, so the question isn't asked again while they run; only
        // failures come back.
        const QList<QUuid> orphans = root_.takeOrphanedDocuments();
        if (button == 0) {
            // The documents' own task: the saves end even when the window goes meanwhile.
            Platform::launch(held.get(), saveOrphans(held, orphans, &root_));
        } else {
            // Closing without a save is what drops the changes.
            for (const QUuid& id : orphans) documents.close(id);
        }
        return;
    }
    // This alert has a single button, so its index doesn't matter; the same goes for
    // terminalsInside.
    case WindowAlert::Kind::saveFailed: documents.setSaveError(std::nullopt); return;
    case WindowAlert::Kind::earlierLoginTerminals:
        if (button == 0)
            models_.terminals.restartEarlierLoginTerminals();
        else
            models_.terminals.dismissEarlierLoginTerminals();
        return;
    case WindowAlert::Kind::terminalsInside: models_.terminals.setInsideNotice(std::nullopt); return;
    }
}

void AlertsRegion::dismiss(WindowAlert::Kind kind) {
    // Needed above all for orphaned documents, whose state is left set below: announcing again
    // brings their question back.
    reannounce();
    switch (kind) {
    // The id is taken and dropped, which has the same effect as Cancel.
    case WindowAlert::Kind::unsavedChanges: root_.takePendingDocumentClose(); return;
    // It goes away only through its buttons.
    case WindowAlert::Kind::orphanedDocuments: return;
    case WindowAlert::Kind::saveFailed: models_.neighbours.documents->setSaveError(std::nullopt); return;
    // The same as "Not Now": closing the alert never restarts a terminal.
    case WindowAlert::Kind::earlierLoginTerminals: models_.terminals.dismissEarlierLoginTerminals(); return;
    case WindowAlert::Kind::terminalsInside: models_.terminals.setInsideNotice(std::nullopt); return;
    }
}
