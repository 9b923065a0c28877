#pragma once

#include <QString>

#include <optional>

class QTextDocument;

// Whether an editor's document still holds the text it last saved or loaded, answered
// without building the whole text at each keystroke: what lies before the first edit and
// after the last one since the two last matched is known to match, so only the span
// between them is read, and only when the lengths agree. Break kinds and the byte order
// mark are not seen here, so a span holding a line break can only be found unsure.
class SavedTextMatch {
public:
    enum class Verdict { differs, holds, unsure };

    // A new saved text; no part of the document is known to match it yet.
    void reset(const QTextDocument& document, const QString& savedText);
    // The same with the saved text as the document shows it, from EditorText::shownText.
    void reset(std::optional<QString> shownSavedText);
    // The whole document was found to hold the saved text.
    void matched(const QTextDocument& document);
    // The document, which held the saved text, and the saved text both grew by the tail.
    void appended(const QTextDocument& document, QStringView tail);
    // `newLength` units at `position` replaced what was there.
    void edited(const QTextDocument& document, qsizetype position, qsizetype newLength);
    Verdict compare(const QTextDocument& document) const;

private:
    std::optional<QString> shown_;  // the saved text as the document shows it; none: never held
    qsizetype head_ = 0;            // leading units known to match
    qsizetype tail_ = 0;            // trailing units known to match
};
