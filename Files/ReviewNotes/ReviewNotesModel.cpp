/*
 * Holds the notes in memory and brings them to the store and to agents. Edits work on a copy of
 * the map and hand it to setNotes, which signals real changes, then scheduleSave gathers quick
 * edits into one write. Until a first load succeeds nothing is written: added notes wait in memory
 * and are merged after the stored ones. Loads and sends are coroutines, so the notes can change at
 * their awaits, and the code after an await compares against the current state. A failed write is
 * repeated until one succeeds or a newer save replaces it.
 */
#include "Files/ReviewNotes/ReviewNotesModel.h"

#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// Paths and bodies are equal when they read the same, however their accents are composed.
bool sameText(const QString& a, const QString& b) {
    // Normalizing runs only when the plain comparison fails. For example, "é" as one code point
    // equals "e" followed by a combining acute accent, since both have the same composed form.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace

QString ReviewNotesError::title() const {
    switch (kind) {
    case Kind::loadFailed: return QStringLiteral("Unable to Read Your Review Notes");
    case Kind::saveFailed: return QStringLiteral("Unable to Save Your Review Notes");
    }
    // Reached only with a value outside the enum, as both kinds return above.
    return {};
}

QString ReviewNotesError::text() const {
    switch (kind) {
    case Kind::loadFailed:
        return QStringLiteral("New notes can't be added until this is fixed, so the file is not overwritten.");
    case Kind::saveFailed:
        return QStringLiteral("Check that the data folder is writable. Tolva keeps trying; notes not saved by then "
                              "are lost when it quits.");
    }
    return {};
}

ReviewNotesModel::ReviewNotesModel(std::shared_ptr<ReviewNoteStore> store, Platform::MainExecutor& executor,
                                   QObject* parent)
    : QObject(parent), store_(std::move(store)), executor_(executor) {}

void ReviewNotesModel::setReveal(std::optional<ReviewNote> note) {
    if (reveal_ == note) return;
    reveal_ = std::move(note);
    emit revealChanged();
}

void ReviewNotesModel::setError(std::optional<ReviewNotesError> error) {
    // An error equal to the current one emits nothing, so a failure repeated while its alert is
    // still open does not raise a second alert. Once the error is cleared, the same one signals
    // again.
    if (error_ == error) return;
    error_ = std::move(error);
    emit errorChanged();
}

void ReviewNotesModel::setNotes(ReviewNotesByProject notes) {
    // Counted before the comparison, so even a call that leaves the notes equal marks them as
    // touched for a load in progress.
    ++generation_;
    if (notes_ == notes) return;
    notes_ = std::move(notes);
    emit notesChanged();
}

void ReviewNotesModel::setSending(QSet<QUuid> sending) {
    if (sending_ == sending) return;
    sending_ = std::move(sending);
    emit sendingChanged();
}

QFuture<void> ReviewNotesModel::load() { return Platform::launch(this, loadTask()); }

Platform::Task<> ReviewNotesModel::loadTask() {
    if (isWritable_) {
        // What is about to be written must be on disk before it is read back.
        if (saveTask_.isPending() || retryTask_.isPending()) {
            // Both timers are replaced by one immediate write of the current notes, which holds
            // whatever either of them would have saved.
            saveTask_.cancel();
            retryTask_.cancel();
            write(notes_);
        }
        if (!lastWrite_.isFinished()) co_await Platform::awaitedOrDropped(lastWrite_);
    }
    const quint64 began = generation_;
    const QFuture<StoreResult<ReviewNotesByProject>> reading = store_->load();
    const StoreResult<ReviewNotesByProject> loaded = co_await Platform::awaitedOrDropped(reading);
    if (!loaded) {
        qCCritical(TolvaLog::files()).noquote() << QStringLiteral("审阅意见读不出来：%1").arg(describe(loaded.error()));
        // After an earlier success a failed read is only logged: the notes in memory stay and
        // saving goes on. Before one, the flag makes add() refuse notes.
        if (!isWritable_) {
            loadFailed_ = true;
            setError(ReviewNotesError{ReviewNotesError::Kind::loadFailed});
        }
        co_return;
    }
    if (isWritable_) {
        // Changes made while this read ran are newer than the file, and on their way to it.
        if (generation_ == began) setNotes(*loaded);
        co_return;
    }
    // The first success merges by id, with the stored notes in front. Stored A, B and in-memory B,
    // C give A, B, C, where B keeps its stored body. Only C counts as appended, and without such a
    // note no save is needed.
    ReviewNotesByProject merged = *loaded;
    bool appended = false;
    for (auto entry = notes_.cbegin(); entry != notes_.cend(); ++entry) {
        QList<ReviewNote>& list = merged[entry.key()];
        for (const ReviewNote& note : entry.value()) {
            const bool stored =
                std::any_of(list.cbegin(), list.cend(), [&](const ReviewNote& other) { return other.id == note.id; });
            if (stored) continue;
            list.append(note);
            appended = true;
        }
    }
    setNotes(std::move(merged));
    // Set before scheduleSave below, which does nothing while the model is not writable.
    isWritable_ = true;
    loadFailed_ = false;
    if (appended) scheduleSave();
}

// An unknown project gives an empty list.
QList<ReviewNote> ReviewNotesModel::notes(const QUuid& project) const { return notes_.value(project); }

QList<ReviewNote> ReviewNotesModel::notes(const QUuid& project, const QString& path) const {
    QList<ReviewNote> found;
    for (const ReviewNote& note : notes_.value(project))
        if (sameText(note.path, path)) found.append(note);
    return found;
}

bool ReviewNotesModel::add(const ReviewNote& note, const QUuid& project) {
    if (loadFailed_) {
        // The file may have been mended since: the next note may find it readable.
        setError(ReviewNotesError{ReviewNotesError::Kind::loadFailed});
        load();
        return false;
    }
    // Also reached before the first load has ended. The note then stays in memory, scheduleSave
    // does nothing, and the merge in loadTask writes it later. The edit is made on a copy because
    // setNotes compares it with the current notes to decide whether to signal.
    ReviewNotesByProject notes = notes_;
    notes[project].append(note);
    setNotes(std::move(notes));
    scheduleSave();
    return true;
}

void ReviewNotesModel::update(const QUuid& note, const QString& body, const QUuid& project) {
    const auto entry = notes_.constFind(project);
    if (entry == notes_.cend()) return;
    const auto found =
        std::find_if(entry->cbegin(), entry->cend(), [&](const ReviewNote& each) { return each.id == note; });
    // An unknown id, or a body that reads the same, leaves the notes alone and starts no save.
    if (found == entry->cend() || sameText(found->body, body)) return;
    ReviewNotesByProject notes = notes_;
    // The position found in the current notes also holds in the copy, which has the same order.
    notes[project][found - entry->cbegin()].body = body;
    setNotes(std::move(notes));
    scheduleSave();
}

void ReviewNotesModel::remove(const QUuid& note, const QUuid& project) {
    // Checked first because operator[] on the copy would insert an empty list for an unknown
    // project. A project whose last note is removed keeps its key with an empty list.
    if (notes_.contains(project)) {
        ReviewNotesByProject notes = notes_;
        notes[project].removeIf([&](const ReviewNote& each) { return each.id == note; });
        setNotes(std::move(notes));
    }
    scheduleSave();
}

void ReviewNotesModel::clear(const QUuid& project, const std::optional<QString>& path) {
    if (notes_.contains(project)) {
        ReviewNotesByProject notes = notes_;
        // Without a path every note of the project goes, otherwise just those on that path.
        notes[project].removeIf([&](const ReviewNote& each) { return !path || sameText(each.path, *path); });
        setNotes(std::move(notes));
    }
    scheduleSave();
}

void ReviewNotesModel::prune(const QSet<QUuid>& keeping) {
    ReviewNotesByProject notes = notes_;
    // Drops whole projects by key, so an empty set removes the notes of all of them.
    const qsizetype removed = notes.removeIf([&](const auto& entry) { return !keeping.contains(entry.key()); });
    if (removed == 0) return;
    setNotes(std::move(notes));
    scheduleSave();
}

QFuture<std::optional<QString>> ReviewNotesModel::send(QList<ReviewNote> notes, QUuid project, QString root,
                                                       Delivery delivery) {
    return Platform::launch(this, sendTask(notes, project, root, delivery));
}

Platform::Task<std::optional<QString>> ReviewNotesModel::sendTask(QList<ReviewNote> notes, QUuid project, QString root,
                                                                  Delivery delivery) {
    QList<ReviewNote> kept;
    // Notes already being delivered are left out, so a second send during the first does not
    // deliver them twice. With A on its way, sending A and B delivers B alone.
    for (const ReviewNote& note : notes)
        if (!sending_.contains(note.id)) kept.append(note);
    if (kept.isEmpty()) co_return QCoreApplication::translate("ReviewNotes", "There are no notes to send.");
    QSet<QUuid> ids;
    for (const ReviewNote& note : kept) ids.insert(note.id);
    // Marked before the await below, so that a send started meanwhile sees these ids.
    setSending(sending_ | ids);

    // Non-trivial temporaries stay out of co_await expressions: g++ 12 destroys them twice.
    const QFuture<std::optional<QString>> delivered = delivery(ReviewNote::prompt(kept, root));
    const std::optional<QString> failure = co_await Platform::awaitedOrDropped(delivered);
    if (!failure) {
        // The bodies as they were sent. A note edited during the delivery no longer matches its
        // entry and stays, as the agent got the older text. Notes added meanwhile have no entry
        // and stay too.
        QHash<QUuid, QString> sent;
        for (const ReviewNote& note : kept) sent.insert(note.id, note.body);
        if (notes_.contains(project)) {
            ReviewNotesByProject remaining = notes_;
            remaining[project].removeIf([&](const ReviewNote& note) {
                const auto body = sent.constFind(note.id);
                return body != sent.cend() && sameText(*body, note.body);
            });
            setNotes(std::move(remaining));
        }
        scheduleSave();
    }
    // Runs after a failure as well, so the notes can be sent again. Only this send's ids are taken
    // out, since other sends may still be running.
    setSending(sending_ - ids);
    co_return failure;
}

void ReviewNotesModel::scheduleSave() {
    if (!isWritable_) return;
    // Each change restarts the delay. Changes at 0, 200 and 400 ms lead to a single write at about
    // 700 ms, with the notes as of the last change.
    saveTask_.cancel();
    retryTask_.cancel();
    saveTask_ = executor_.schedule(saveDelay, [self = QPointer(this), snapshot = notes_] {
        if (self) self->write(snapshot);
    });
}

void ReviewNotesModel::write(const ReviewNotesByProject& snapshot, bool isRetry) {
    // Kept so that loadTask can wait for this write before it reads the store.
    lastWrite_ = store_->save(snapshot);
    Platform::whenFinished(lastWrite_, this, [this, isRetry](const StoreResult<void>& result) {
        if (result) return;
        qCCritical(TolvaLog::files()).noquote() << QStringLiteral("审阅意见存不下来：%1").arg(describe(result.error()));
        if (!isRetry) setError(ReviewNotesError{ReviewNotesError::Kind::saveFailed});
        // A newer save on its way takes the retry's place.
        if (saveTask_.isPending() || retryTask_.isPending()) return;
        // The retry writes the notes as they are when it fires, not the snapshot that failed. If
        // it fails too, this handler schedules the next one, until a write succeeds or
        // scheduleSave cancels the timer.
        retryTask_ = executor_.schedule(retryDelay, [self = QPointer(this)] {
            if (self) self->write(self->notes_, true);
        });
    });
}
