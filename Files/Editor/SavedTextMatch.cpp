#include "Files/Editor/SavedTextMatch.h"

#include "Files/Editor/EditorText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

qsizetype lengthOf(const QTextDocument& document) { return document.characterCount() - 1; }

// Units each end is read on by at an edit that leaves the lengths apart, beside twice what the
// edits since the last reading put in: the reading catches up with what they brought back.
constexpr qsizetype readAhead = 4096;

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

// The same read backwards with the two texts' ends aligned: where document[from, to) last
// differs from the saved text, plus one; `from` when it holds. What follows `to` is known to
// match, so the block at `to` is the saved text's line as far from its end.
qsizetype lastDifference(const QTextDocument& document, const EditorText::ShownText& saved, qsizetype from,
                         qsizetype to) {
    const QString& text = saved.text;
    const qsizetype shift = text.size() - lengthOf(document);
    const qsizetype lineShift = qsizetype(saved.breaks.size()) + 1 - document.blockCount();
    const quint8 firstBreak = EditorText::firstBreak(document);
    qsizetype at = to;
    for (QTextBlock block = document.findBlock(int(std::max<qsizetype>(to - 1, 0))); block.isValid() && at > from;
         block = block.previous()) {
        const QString shown = block.text();
        const qsizetype start = block.position();
        if (at > start + shown.size()) {
            // The break after this block.
            const qsizetype line = block.blockNumber() + lineShift;
            if (text.at(at - 1 + shift) != u'\n' || line < 0 ||
                saved.breaks[size_t(line)] != EditorText::breakAfter(block, firstBreak))
                return at;
            --at;
        }
        const qsizetype begin = std::max(start, from);
        if (at > begin) {
            const QStringView mine = QStringView(shown).mid(begin - start, at - begin);
            const QStringView theirs = QStringView(text).mid(begin + shift, at - begin);
            if (mine != theirs) {
                qsizetype same = 0;
                while (mine[mine.size() - 1 - same] == theirs[theirs.size() - 1 - same]) ++same;
                return at - same;
            }
            at = begin;
        }
    }
    return std::max(at, from);
}

}  // namespace

void SavedTextMatch::reset(const QTextDocument& document, const QString& savedText) {
    reset(EditorText::shownText(document, savedText));
}

void SavedTextMatch::reset(std::optional<EditorText::ShownText> shownSavedText) {
    shown_ = std::move(shownSavedText);
    head_ = 0;
    tail_ = 0;
    editedSinceRead_ = 0;
}

void SavedTextMatch::matched(const QTextDocument& document) {
    head_ = lengthOf(document);
    tail_ = head_;
    editedSinceRead_ = 0;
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
    editedSinceRead_ += newLength;
    head_ = std::min(head_, position);
    tail_ = std::min(tail_, lengthOf(document) - position - newLength);
}

SavedTextMatch::Verdict SavedTextMatch::compare(const QTextDocument& document) {
    if (!shown_) return Verdict::differs;
    const qsizetype length = lengthOf(document);
    const qsizetype common = std::min(length, shown_->text.size());
    const qsizetype from = std::min(head_, common);
    const qsizetype to = length - std::min(tail_, common);
    if (shown_->text.size() == length) {
        const qsizetype end = std::max(from, to);
        const qsizetype differs = firstDifference(document, *shown_, from, end);
        if (differs >= end) return Verdict::holds;
        head_ = differs;
        return Verdict::differs;
    }
    // The lengths differ, and so does the text; but each end is read on as far as it matches,
    // within a bound that keeps pace with the edits, so that the edit that brings the lengths
    // together again (an undo's last step) finds little left to read.
    const qsizetype reach = readAhead + 2 * std::exchange(editedSinceRead_, 0);
    head_ = firstDifference(document, *shown_, from, std::min(common, from + reach));
    tail_ = length - lastDifference(document, *shown_, std::max(length - common, to - reach), to);
    return Verdict::differs;
}

qsizetype SavedTextMatch::unknown(const QTextDocument& document) const {
    return std::max<qsizetype>(0, lengthOf(document) - head_ - tail_);
}
