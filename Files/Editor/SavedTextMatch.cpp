#include "Files/Editor/SavedTextMatch.h"

#include "Files/Editor/EditorText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

qsizetype lengthOf(const QTextDocument& document) { return document.characterCount() - 1; }

// Whether document[from, to) reads as text[from, to), a block break as a line feed; unsure
// when they match across a break, whose kind the document keeps apart.
SavedTextMatch::Verdict compareSpan(const QTextDocument& document, const QString& text, qsizetype from, qsizetype to) {
    using Verdict = SavedTextMatch::Verdict;
    Verdict verdict = Verdict::holds;
    qsizetype at = from;
    for (QTextBlock block = document.findBlock(int(from)); block.isValid() && at < to; block = block.next()) {
        const QString line = block.text();
        const qsizetype offset = at - block.position();
        const qsizetype count = std::min(line.size() - offset, to - at);
        if (count > 0 && QStringView(line).mid(offset, count) != QStringView(text).mid(at, count))
            return Verdict::differs;
        at += std::max<qsizetype>(count, 0);
        if (at < to) {
            if (text.at(at) != u'\n') return Verdict::differs;
            verdict = Verdict::unsure;
            ++at;
        }
    }
    return at >= to ? verdict : Verdict::differs;
}

}  // namespace

void SavedTextMatch::reset(const QTextDocument& document, const QString& savedText) {
    reset(EditorText::shownText(document, savedText));
}

void SavedTextMatch::reset(std::optional<QString> shownSavedText) {
    shown_ = std::move(shownSavedText);
    head_ = 0;
    tail_ = 0;
}

void SavedTextMatch::matched(const QTextDocument& document) {
    head_ = lengthOf(document);
    tail_ = head_;
}

void SavedTextMatch::appended(const QTextDocument& document, QStringView tail) {
    if (shown_) *shown_ += EditorText::shownBreaks(tail);
    matched(document);
}

void SavedTextMatch::edited(const QTextDocument& document, qsizetype position, qsizetype newLength) {
    head_ = std::min(head_, position);
    tail_ = std::min(tail_, lengthOf(document) - position - newLength);
}

SavedTextMatch::Verdict SavedTextMatch::compare(const QTextDocument& document) const {
    const qsizetype length = lengthOf(document);
    if (!shown_ || shown_->size() != length) return Verdict::differs;
    const qsizetype from = std::min(head_, length);
    const qsizetype to = std::max(from, length - tail_);
    return compareSpan(document, *shown_, from, to);
}
