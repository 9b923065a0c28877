#include "Files/Editor/SavedTextMatch.h"

#include "Files/Editor/EditorText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

qsizetype lengthOf(const QTextDocument& document) { return document.characterCount() - 1; }

// Where document[from, to) first differs from the saved text, a block break read as a line
// feed and the break the file has there; `to` when it holds. [0, from) is known to match, so
// the block at `from` is the saved text's line of the same number.
qsizetype firstDifference(const QTextDocument& document, const EditorText::ShownText& saved, qsizetype from,
                          qsizetype to) {
    const QString& text = saved.text;
    const quint8 firstBreak = EditorText::firstBreak(document);
    qsizetype at = from;
    QTextBlock block = document.findBlock(int(from));
    for (size_t line = size_t(std::max(0, block.blockNumber())); block.isValid() && at < to;
         block = block.next(), ++line) {
        const QString shown = block.text();
        const qsizetype offset = at - block.position();
        const qsizetype count = std::min(shown.size() - offset, to - at);
        if (count > 0) {
            const QStringView mine = QStringView(shown).mid(offset, count);
            const QStringView theirs = QStringView(text).mid(at, count);
            if (mine != theirs) {
                qsizetype same = 0;
                while (mine[same] == theirs[same]) ++same;
                return at + same;
            }
        }
        at += std::max<qsizetype>(count, 0);
        if (at >= to) break;
        if (text.at(at) != u'\n' || line >= saved.breaks.size() ||
            saved.breaks[line] != EditorText::breakAfter(block, firstBreak))
            return at;
        ++at;
    }
    return std::min(at, to);
}

}  // namespace

void SavedTextMatch::reset(const QTextDocument& document, const QString& savedText) {
    reset(EditorText::shownText(document, savedText));
}

void SavedTextMatch::reset(std::optional<EditorText::ShownText> shownSavedText) {
    shown_ = std::move(shownSavedText);
    head_ = 0;
    tail_ = 0;
}

void SavedTextMatch::matched(const QTextDocument& document) {
    head_ = lengthOf(document);
    tail_ = head_;
}

void SavedTextMatch::appended(const QTextDocument& document, QStringView tail) {
    if (shown_) {
        const EditorText::ShownText more = EditorText::shownBreaks(tail);
        shown_->text += more.text;
        shown_->breaks.insert(shown_->breaks.end(), more.breaks.begin(), more.breaks.end());
    }
    matched(document);
}

void SavedTextMatch::edited(const QTextDocument& document, qsizetype position, qsizetype newLength) {
    head_ = std::min(head_, position);
    tail_ = std::min(tail_, lengthOf(document) - position - newLength);
}

SavedTextMatch::Verdict SavedTextMatch::compare(const QTextDocument& document) {
    const qsizetype length = lengthOf(document);
    if (!shown_ || shown_->text.size() != length) return Verdict::differs;
    const qsizetype from = std::min(head_, length);
    const qsizetype to = std::max(from, length - tail_);
    const qsizetype differs = firstDifference(document, *shown_, from, to);
    if (differs >= to) return Verdict::holds;
    head_ = differs;
    return Verdict::differs;
}
