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

// The review notes of every project and worktree task, kept on disk with a delayed save and
// sent to agents as one prompt. Keyed by the id of the workspace whose files they are on: a
// project's, a task's, or the derived project's of a git worktree. Main thread only.
class ReviewNotesModel : public QObject {
    Q_OBJECT
public:
    // Takes the prompt; answers none when it was delivered, else the sentence for the user.
    using Delivery = std::function<QFuture<std::optional<QString>>(const QString& prompt)>;

    static constexpr auto saveDelay = std::chrono::milliseconds(300);

    explicit ReviewNotesModel(std::shared_ptr<ReviewNoteStore> store,
                              Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                              QObject* parent = nullptr);

    // Observed.
    const ReviewNotesByProject& notes() const { return notes_; }
    const QSet<QUuid>& sending() const { return sending_; }
    const std::optional<ReviewNote>& reveal() const { return reveal_; }
    void setReveal(std::optional<ReviewNote> note);

    bool isWritable() const { return isWritable_; }

    // Reads the stored notes. The first success makes the model writable, keeping the notes
    // added before it after the stored ones; a later load first waits for the pending save.
    QFuture<void> load();

    QList<ReviewNote> notes(const QUuid& project) const;
    QList<ReviewNote> notes(const QUuid& project, const QString& path) const;
    QList<ReviewNote> unsentNotes(const QUuid& project) const;

    void add(const ReviewNote& note, const QUuid& project);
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

private:
    Platform::Task<> loadTask();
    Platform::Task<std::optional<QString>> sendTask(QList<ReviewNote> notes, QUuid project, QString root,
                                                    Delivery delivery);
    void setNotes(ReviewNotesByProject notes);
    void setSending(QSet<QUuid> sending);
    void scheduleSave();
    void write(const ReviewNotesByProject& snapshot);

    std::shared_ptr<ReviewNoteStore> store_;
    Platform::MainExecutor& executor_;
    ReviewNotesByProject notes_;
    QSet<QUuid> sending_;
    std::optional<ReviewNote> reveal_;
    bool isWritable_ = false;
    Platform::ScheduledAction saveTask_;
    QFuture<StoreResult<void>> lastWrite_;
    // Counts changes, so a load knows whether the notes moved on while it read.
    quint64 generation_ = 0;
};
