/*
 * Derives the window's alerts from current state and turns the chosen button back into action. The
 * list isn't stored: the pending close, the orphaned documents, the save error and the count of
 * terminals are read again at each call. Answering or dismissing an alert changes that state, so a
 * later list comes out without it. Buttons are reported by position, so their order in alerts()
 * and the numbers tested in answer() have to change together.
 */
#include "Tolva/Window/RootView.h"

#include "Terminal/Surface/TerminalSessions.h"
#include "TolvaCore/LocalizedText.h"

#include <QPointer>

// MARK: alerts

QList<RootView::Alert> RootView::alerts() const {
    using Role = AlertButton::Role;
    WindowDocuments& documents = *models_.neighbours.documents;
    const QString question = QStringLiteral("Do you want to save the changes you made to “");
    QList<Alert> list;
    if (pendingDocumentClose_) {
        // If no document has this id any more, the alert is still listed, with nothing between the
        // quotes.
        const auto document = documents.document(pendingDocumentClose_);
        list << Alert{Alert::Kind::unsavedChanges, question + (document ? document->title() : QString()) + QStringLiteral("”?"),
                      QStringLiteral("Your changes will be lost if you don't save them."),
                      {{QStringLiteral("Save"), Role::plain},
                       {QStringLiteral("Don't Save"), Role::destructive},
                       {QStringLiteral("Cancel"), Role::cancel}}};
    }
    // A document closed meanwhile, elsewhere, has nothing left to save.
    QList<OpenDocument> orphans;
    for (const QUuid& id : orphanedDocuments_)
        if (const auto document = documents.document(id)) orphans << *document;
    // A save error holds this question back. Orphans whose save failed return through
    // saveOrphans(), and they are asked about again once the error has been cleared.
    if (!orphans.isEmpty() && !documents.saveError()) {
        const QString title =
            orphans.size() == 1 ? question + orphans.first().title() + QStringLiteral("”?")
                   : LocalizedText::counted(orphans.size(),
                                            QStringLiteral("Do you want to save the changes you made to 1 file?"),
                                            QStringLiteral("Do you want to save the changes you made to %1 files?"));
        list << Alert{Alert::Kind::orphanedDocuments, title,
                      QStringLiteral("The tabs were closed with their project. Your changes will be lost if you don't "
                                     "save them."),
                      {{QStringLiteral("Save"), Role::defaultAction}, {QStringLiteral("Don't Save"), Role::destructive}}};
    }
    if (const auto error = documents.saveError())
        list << Alert{Alert::Kind::saveFailed, *error, {}, {{QStringLiteral("OK"), Role::plain}}};
    if (models_.terminals.earlierLoginTerminals() > 0)
        list << Alert{Alert::Kind::earlierLoginTerminals, QStringLiteral("Terminals From Before You Logged Out"),
                      QStringLiteral("These terminals kept running after you logged out, so programs in them can’t use "
                                     "the keyring or the clipboard. Restart them to fix this; agents pick up their "
                                     "conversations again."),
                      {{QStringLiteral("Restart Terminals"), Role::plain}, {QStringLiteral("Not Now"), Role::cancel}}};
    return list;
}

namespace {

// The documents' own task, so the document closes once saved even when the window goes meanwhile.
Platform::Task<> saveThenClose(std::shared_ptr<WindowDocuments> documents, QUuid id) {
    // The shared pointer is a by-value parameter, so the coroutine keeps the documents alive while
    // it waits. A save that yields false leaves the document open.
    QFuture<bool> saving = documents->save(id);
    if (co_await Platform::awaitedOrDropped(saving)) documents->close(id);
}

}  // namespace

void RootView::answer(Alert::Kind kind, int button) {
    // The alert has left the screen; one still set is presented again.
    alertsRegion_.reannounce();
    WindowDocuments& documents = *models_.neighbours.documents;
    const std::shared_ptr<WindowDocuments> held = models_.neighbours.documents;
    switch (kind) {
    case Alert::Kind::unsavedChanges: {
        // Taken out before acting, so the next list no longer holds this alert, whichever button
        // was used. Button 2, Cancel, then does nothing more and the document stays open.
        const auto pending = std::exchange(pendingDocumentClose_, std::nullopt);
        scheduleUpdate();
        if (!pending) return;
        if (button == 0) {
            Platform::launch(held.get(), saveThenClose(held, *pending));
        } else if (button == 1) {
            documents.close(*pending);
        }
        return;
    }
    case Alert::Kind::orphanedDocuments: {
        // Emptied before the saves start, so the question isn't listed again while they run.
        const QList<QUuid> orphans = std::exchange(orphanedDocuments_, {});
        scheduleUpdate();
        if (button == 0) {
            // The documents' own task: the saves end even when the window goes meanwhile.
            Platform::launch(held.get(), saveOrphans(orphans));
        } else {
            for (const QUuid& id : orphans) documents.close(id);
        }
        return;
    }
    case Alert::Kind::saveFailed: documents.setSaveError(std::nullopt); return;
    case Alert::Kind::earlierLoginTerminals:
        if (button == 0)
            models_.terminals.restartEarlierLoginTerminals();
        else
            models_.terminals.dismissEarlierLoginTerminals();
        return;
    }
}

// Saves the documents one after another and closes each one whose save succeeded. If the second of
// three fails, the first and third are closed and the second goes back to orphanedDocuments_.
Platform::Task<> RootView::saveOrphans(QList<QUuid> orphans) {
    // The window can be destroyed during a wait, so after the loop it is reached only through this
    // pointer, and the loop itself uses the local documents.
    QPointer<RootView> self = this;
    const std::shared_ptr<WindowDocuments> documents = models_.neighbours.documents;
    QList<QUuid> failed;
    for (const QUuid& id : orphans) {
        QFuture<bool> saving = documents->save(id);
        const bool saved = co_await Platform::awaitedOrDropped(saving);
        if (saved)
            documents->close(id);
        else
            failed << id;
    }
    if (!self || failed.isEmpty()) co_return;
    // Appended, not assigned, to keep ids that were put there during the waits.
    self->orphanedDocuments_ += failed;
    self->scheduleUpdate();
}

// Leaving an alert without a button counts as Cancel for unsaved changes, OK for a failed save and
// Not Now for the terminals.
void RootView::dismiss(Alert::Kind kind) {
    alertsRegion_.reannounce();
    switch (kind) {
    case Alert::Kind::unsavedChanges:
        pendingDocumentClose_.reset();
        scheduleUpdate();
        return;
    // It goes away only through its buttons.
    case Alert::Kind::orphanedDocuments: return;
    case Alert::Kind::saveFailed: models_.neighbours.documents->setSaveError(std::nullopt); return;
    case Alert::Kind::earlierLoginTerminals: models_.terminals.dismissEarlierLoginTerminals(); return;
    }
}
