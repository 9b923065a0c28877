/*
 * Holds the target and text of the one open draft and signals only when a value differs from the
 * stored one. That check lets a listener write the same text back without starting a loop.
 */
#include "Files/ReviewNotes/NoteDraft.h"

#include "TolvaCore/ReviewNote.h"

#include <algorithm>

void NoteDraft::setTarget(std::optional<Target> target) {
    if (target_ == target) return;
    target_ = std::move(target);
    emit targetChanged();
}

void NoteDraft::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
}

void NoteDraft::begin(const Target& target) {
    // The edited note's text is cleared before the target changes, so targetChanged listeners
    // don't find it under the new note.
    if (target_ && std::holds_alternative<QUuid>(*target_)) setText(QString());
    setTarget(target);
}

void NoteDraft::edit(const QUuid& note, const QString& body) {
    // Listeners to targetChanged still see the previous text here; the body follows with
    // textChanged if it differs.
    setTarget(Target(note));
    setText(body);
}

void NoteDraft::reset() {
    setTarget(std::nullopt);
    setText(QString());
}

QString NoteDraft::title(std::pair<qint64, qint64> lines) {
    ReviewNote note;
    note.startLine = std::min(lines.first, lines.second);
    note.endLine = std::max(lines.first, lines.second);
    return note.lineLabel();
}
