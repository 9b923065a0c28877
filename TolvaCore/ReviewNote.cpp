/*
 * Turns review notes into the text an agent receives, into a short line label, and into JSON and
 * back. For the agent, prompt builds one block per note and puts the body through quoted, so line
 * breaks in a comment don't break up the block. ReviewNotesFileFormat keeps the lists by project
 * id under a version number and relies on the note conversions for the entries.
 */
#include "TolvaCore/ReviewNote.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

std::pair<qint64, qint64> ReviewNote::lineRange() const {
    return {std::min(startLine, endLine), std::max(startLine, endLine)};
}

QString ReviewNote::lineLabel() const {
    if (startLine == endLine) return QCoreApplication::translate("ReviewNote", "Line %1").arg(startLine);
    return QCoreApplication::translate("ReviewNote", "Lines %1-%2").arg(startLine).arg(endLine);
}

namespace {

QString quoted(const QString& body) {
    QString escaped;
    escaped.reserve(body.size() + 2);
    escaped += u'"';
    // Keeps the body on one line and inside its quotes. The backslash is escaped too, so a typed
    // \n becomes \\n and stays distinct from a real line break, written \n.
    for (const QChar c : body) {
        switch (c.unicode()) {
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        case u'"': escaped += QLatin1String("\\\""); break;
        case u'\\': escaped += QLatin1String("\\\\"); break;
        default: escaped += c;
        }
    }
    return escaped + u'"';
}

}  // namespace

QString ReviewNote::prompt(const QList<ReviewNote>& notes, const QString& root) {
    QStringList blocks;
    for (const ReviewNote& note : notes) {
        QString path = note.path;
        // The "/" is part of the comparison, so root "/work" shortens "/work/src/a.cpp" to
        // "src/a.cpp" but leaves "/work2/a.cpp" whole. The root is expected without a trailing
        // "/".
        if (!root.isEmpty() && path.startsWith(root + u'/')) path = path.mid(root.size() + 1);
        const QString lines = note.startLine == note.endLine
                                  ? QStringLiteral("Line: %1").arg(note.startLine)
                                  : QStringLiteral("Lines: %1-%2").arg(note.startLine).arg(note.endLine);
        // Path and body are joined with + and not put in by arg(), so a "%1" inside them stays
        // plain text.
        blocks.append(QStringLiteral("File: ") + path + u'\n' + lines + QStringLiteral("\nUser comment: ") +
                      quoted(note.body));
    }
    return blocks.join(QLatin1String("\n\n")).trimmed();
}

size_t qHash(const ReviewNote& n, size_t seed) {
    return qHashMulti(seed, n.id, n.path, n.startLine, n.endLine, n.body, n.createdAt);
}

void to_json(nlohmann::json& json, const ReviewNote& note) {
    json = nlohmann::json{{"id", note.id},           {"path", note.path}, {"startLine", note.startLine},
                          {"endLine", note.endLine}, {"body", note.body}, {"createdAt", note.createdAt}};
}

void from_json(const nlohmann::json& json, ReviewNote& note) {
    using namespace JsonCoding;
    expectObject(json, "a review note");
    // Filled by position: startLine and endLine share a type, as do path and body, and would swap
    // unnoticed if the fields were reordered.
    note = ReviewNote{required<QUuid>(json, "id"),         required<QString>(json, "path"),
                      required<qint64>(json, "startLine"), required<qint64>(json, "endLine"),
                      required<QString>(json, "body"),     required<QDateTime>(json, "createdAt")};
}

StoreResult<ReviewNotesByProject> ReviewNotesFileFormat::decode(const JsonStoreFile::Document& document) {
    if (document.version != currentVersion) return std::unexpected(ProjectStoreError{document.version});
    return JsonStoreFile::decoding([&] {
        const nlohmann::json projects = JsonCoding::required<nlohmann::json>(document.json, "projects");
        JsonCoding::expectObject(projects, "\"projects\"");
        ReviewNotesByProject notes;
        for (const auto& [key, list] : projects.items()) {
            // Every list must read, but an entry under a key that names no project is dropped.
            auto decoded = list.get<QList<ReviewNote>>();
            if (const auto id = JsonCoding::parseUuid(QString::fromStdString(key)))
                notes.insert(*id, std::move(decoded));
        }
        return notes;
    });
}

nlohmann::json ReviewNotesFileFormat::encode(const ReviewNotesByProject& notes) {
    // Starts as an object because a default value is null, and decode expects an object even when
    // there are no notes.
    nlohmann::json projects = nlohmann::json::object();
    // Projects with an empty list are left out, so they have no entry after reading back.
    for (auto entry = notes.begin(); entry != notes.end(); ++entry)
        if (!entry.value().isEmpty()) projects[JsonCoding::uuidText(entry.key()).toStdString()] = entry.value();
    return nlohmann::json{{"version", currentVersion}, {"projects", projects}};
}
