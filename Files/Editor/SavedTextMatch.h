#pragma once

#include "Files/Editor/EditorText.h"

#include <QString>

#include <chrono>
#include <optional>

class QTextDocument;

// Whether an editor's document still holds the text it last saved or loaded, answered
// without building the whole text at each keystroke: what lies before the first edit and
// after the last one since the two last matched is known to match, so only the span
// between them is read for a verdict, and only when the lengths agree; each break there is
// read with the kind the file has for it. What a reading finds equal at either end is known to
// match from then on, and while the lengths differ each end is read on a little at each edit,
// so edits that bring the text back a piece at a time read each piece once, as it comes. No
// reading goes on past a few milliseconds: a long stretch is read over several verdicts.
class SavedTextMatch {
public:
    // Unknown: the reading went as far as its work allowed; asked again, it reads on.
    enum class Verdict { differs, holds, unknown };
    // The most a verdict reads for, past a first piece of text.
    static constexpr std::chrono::milliseconds readWork{4};

    // A new saved text; no part of the document is known to match it yet.
    void reset(const QTextDocument& document, const QString& savedText);
    // The same with the saved text as the document shows it, from EditorText::shownText.
    void reset(std::optional<EditorText::ShownText> shownSavedText);
    // The whole document was found to hold the saved text.
    void matched(const QTextDocument& document);
    // The document, which held the saved text, and the saved text both grew by the tail.
    void appended(const QTextDocument& document, QStringView tail);
    // `newLength` units at `position` replaced what was there.
    void edited(const QTextDocument& document, qsizetype position, qsizetype newLength);
    Verdict compare(const QTextDocument& document, std::chrono::nanoseconds work = readWork);
    // Units of the document not known to match: the most the next verdict reads.
    qsizetype unknown(const QTextDocument& document) const;

private:
    std::optional<EditorText::ShownText> shown_;  // the saved text as the document shows it; none: never held
    qsizetype head_ = 0;                          // leading units known to match
    qsizetype tail_ = 0;                          // trailing units known to match
    qsizetype editedSinceRead_ = 0;               // units put in since the ends were last read
};
