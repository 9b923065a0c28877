#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/ReviewNote.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Why the notes are not on disk: an alert with a title and the text under it, one "OK" button.
struct ReviewNotesError {
    enum class Kind { loadFailed, saveFailed };
    Kind kind = Kind::loadFailed;

    QString title() const;
    QString text() const;
    bool operator==(const ReviewNotesError&) const = default;
};

// The review notes of every project and worktree task, kept on disk with a delayed save and
// sent to agents as one prompt. A save that fails is tried again until one succeeds; while the
// stored notes can't be read no note is taken, since none could be kept. Keyed by the id of the workspace whose files
// they are on: a project's, a task's, or the derived project's of a git worktree. Main thread only.
class ReviewNotesModel : public QObject {
    Q_OBJECT
public:
    // Takes the prompt; answers none when it was delivered, else the sentence for the user.
    using Delivery = std::function<QFuture<std::optional<QString>>(const QString& prompt)>;

    static constexpr auto saveDelay = std::chrono::milliseconds(300);
    static constexpr auto retryDelay = std::chrono::seconds(5);

    explicit ReviewNotesModel(std::shared_ptr<ReviewNoteStore> store,
                              Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                              QObject* parent = nullptr);

    // Observed.
    const ReviewNotesByProject& notes() const { return notes_; }
    const QSet<QUuid>& sending() const { return sending_; }
    const std::optional<ReviewNote>& reveal() const { return reveal_; }
    void setReveal(std::optional<ReviewNote> note);

    bool isWritable() const { return isWritable_; }
    // Observed: set when a load or a save the user's change started fails; the alert's
    // dismissal sets none.
    const std::optional<ReviewNotesError>& error() const { return error_; }
    void setError(std::optional<ReviewNotesError> error);

    // Reads the stored notes. The first success makes the model writable, keeping the notes
    // added before it after the stored ones; a later load first waits for the pending save.
    QFuture<void> load();

    QList<ReviewNote> notes(const QUuid& project) const;
    QList<ReviewNote> notes(const QUuid& project, const QString& path) const;

    // False, with the error set and the stored notes read again, when the notes could not be
    // read: the note would never be written.
    bool add(const ReviewNote& note, const QUuid& project);
    void update(const QUuid& note, const QString& body, const QUuid& project);
    void remove(const QUuid& note, const QUuid& project);
    void clear(const QUuid& project, const std::optional<QString>& path = std::nullopt);
    void prune(const QSet<QUuid>& keeping);
    // Delivers the notes not already on their way as one prompt with paths relative to the
    // root; the delivered notes whose body is unchanged are removed. None when delivered.
    QFuture<std::optional<QString>> send(QList<ReviewNote> notes, QUuid project, QString root, Delivery delivery);

signals:
    void notesChanged();
    void sendingChanged();
    void revealChanged();
    void errorChanged();

private:
    Platform::Task<> loadTask();
    Platform::Task<std::optional<QString>> sendTask(QList<ReviewNote> notes, QUuid project, QString root,
                                                    Delivery delivery);
    void setNotes(ReviewNotesByProject notes);
    void setSending(QSet<QUuid> sending);
    void scheduleSave();
    // A retry tells nobody again: the user heard of the failure that started it.
    void write(const ReviewNotesByProject& snapshot, bool isRetry = false);

    std::shared_ptr<ReviewNoteStore> store_;
    Platform::MainExecutor& executor_;
    ReviewNotesByProject notes_;
    QSet<QUuid> sending_;
    std::optional<ReviewNote> reveal_;
    bool isWritable_ = false;
    bool loadFailed_ = false;  // since the last load, none of which succeeded
    std::optional<ReviewNotesError> error_;
    Platform::ScheduledAction saveTask_;
    Platform::ScheduledAction retryTask_;
    QFuture<StoreResult<void>> lastWrite_;
    // Counts changes, so a load knows whether the notes moved on while it read.
    quint64 generation_ = 0;
};
