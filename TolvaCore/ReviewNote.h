#pragma once

#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Stores/Store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <utility>

// A comment on a line or a range of lines of a file, to be sent to an agent later.
struct ReviewNote {
    QUuid id;
    // As the caller gave it, normally a full path.
    QString path;
    qint64 startLine = 0;
    qint64 endLine = 0;
    QString body;
    QDateTime createdAt;

    bool operator==(const ReviewNote&) const = default;

    // From the smaller to the larger line, both included.
    std::pair<qint64, qint64> lineRange() const;
    // "Line 12" or "Lines 3-9", translated.
    QString lineLabel() const;

    // The prompt text that hands the notes to an agent, paths relative to the root.
    static QString prompt(const QList<ReviewNote>& notes, const QString& root);
};

size_t qHash(const ReviewNote& note, size_t seed = 0);

void to_json(nlohmann::json& json, const ReviewNote& note);
void from_json(const nlohmann::json& json, ReviewNote& note);

// Each project's notes, in their order.
using ReviewNotesByProject = QHash<QUuid, QList<ReviewNote>>;

using ReviewNoteStore = Store<ReviewNotesByProject>;

// "review-notes.json": version 1 only.
struct ReviewNotesFileFormat {
    static constexpr qint64 currentVersion = 1;
    static StoreResult<ReviewNotesByProject> decode(const JsonStoreFile::Document& document);
    static nlohmann::json encode(const ReviewNotesByProject& notes);
};

using FileReviewNoteStore = FileStore<ReviewNotesByProject, ReviewNotesFileFormat>;
using InMemoryReviewNoteStore = InMemoryStore<ReviewNotesByProject>;
