#include "Files/Editor/SavedTextMatch.h"

#include "Files/Editor/EditorText.h"

#include <QTextBlock>
#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

qsizetype lengthOf(const QTextDocument& document) { return document.characterCount() - 1; }

// Units each end is read on by at an edit that leaves the lengths apart, beside twice what the
// edits since the last reading put in: the reading catches up with what they brought back.
constexpr qsizetype readAhead = 4096;

// A reading's bound: past a first piece, it stops once its work is spent.
class Bound {
public:
    explicit Bound(std::chrono::nanoseconds work) : work_(work) { spent_.start(); }
    // After reading `units` more.
    bool isReached(qsizetype units) {
        read_ += units;
        return read_ > firstPiece && ++checks_ % 64 == 0 && spent_.nsecsElapsed() > work_.count();
    }

private:
    static constexpr qsizetype firstPiece = 1 << 16;
    std::chrono::nanoseconds work_;
    QElapsedTimer spent_;
    qsizetype read_ = 0;
    int checks_ = 0;
};

// How far a reading went: to the difference it found, or as far as it read.
struct Reading {
    qsizetype at = 0;
    bool found = false;
};

// Where document[from, to) first differs from the saved text, a block break read as a line
// feed and the break the file has there; else how far it read, `to` when the bound allowed.
// [0, from) is known to match, so the block at `from` is the saved text's line of the same number.
Reading firstDifference(const QTextDocument& document, const EditorText::ShownText& saved, qsizetype from, qsizetype to,
                        Bound& bound) {
    const QString& text = saved.text;
    const quint8 firstBreak = EditorText::firstBreak(document);
    qsizetype at = from;
    QTextBlock block = document.findBlock(int(from));
    // Each block after the first starts where the one before ended.
    qsizetype offset = at - block.position();
    for (size_t line = size_t(std::max(0, block.blockNumber())); block.isValid() && at < to;
         block = block.next(), ++line, offset = 0) {
        const QString shown = block.text();
        const qsizetype count = std::min(shown.size() - offset, to - at);
        if (count > 0) {
            const QStringView mine = QStringView(shown).mid(offset, count);
            const QStringView theirs = QStringView(text).mid(at, count);
            if (mine != theirs) {
                qsizetype same = 0;
                while (mine[same] == theirs[same]) ++same;
                return {at + same, true};
            }
        }
        at += std::max<qsizetype>(count, 0);
        if (at >= to) break;
        if (text.at(at) != u'\n' || line >= saved.breaks.size() ||
            saved.breaks[line] != EditorText::breakAfter(block, firstBreak))
            return {at, true};
        ++at;
        if (bound.isReached(count + 1)) break;
    }
    return {std::min(at, to), false};
}

// The same read backwards with the two texts' ends aligned: where document[from, to) last
// differs from the saved text, plus one; else how far back it read, `from` when the bound
// allowed. What follows `to` is known to match, so the block at `to` is the saved text's line
// as far from its end.
qsizetype lastDifference(const QTextDocument& document, const EditorText::ShownText& saved, qsizetype from,
                         qsizetype to, Bound& bound) {
    const QString& text = saved.text;
    const qsizetype shift = text.size() - lengthOf(document);
    const qsizetype lineShift = qsizetype(saved.breaks.size()) + 1 - document.blockCount();
    const quint8 firstBreak = EditorText::firstBreak(document);
    qsizetype at = to;
    QTextBlock block = document.findBlock(int(std::max<qsizetype>(to - 1, 0)));
    // Each block before the last read ends where the one after started.
    for (qsizetype start = block.position(); block.isValid() && at > from;
         block = block.previous(), start -= block.length()) {
        const QString shown = block.text();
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
            if (bound.isReached(at - begin + 1)) return begin;
            at = begin;
        }
    }
    return std::max(at, from);
}

}  // namespace

void SavedTextMatch::reset(const QTextDocument& document, const QString& savedText) {
    reset(EditorText::shownText(EditorText::hasByteOrderMark(document), savedText));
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

SavedTextMatch::Verdict SavedTextMatch::compare(const QTextDocument& document, std::chrono::nanoseconds work) {
    if (!shown_) return Verdict::differs;
    Bound bound(work);
    const qsizetype length = lengthOf(document);
    const qsizetype common = std::min(length, shown_->text.size());
    const qsizetype from = std::min(head_, common);
    const qsizetype to = length - std::min(tail_, common);
    if (shown_->text.size() == length) {
        const qsizetype end = std::max(from, to);
        const Reading reading = firstDifference(document, *shown_, from, end, bound);
        if (!reading.found && reading.at >= end) return Verdict::holds;
        head_ = reading.at;
        return reading.found ? Verdict::differs : Verdict::unknown;
    }
    // The lengths differ, and so does the text; but each end is read on as far as it matches,
    // within a bound that keeps pace with the edits, so that the edit that brings the lengths
    // together again (an undo's last step) finds little left to read.
    const qsizetype reach = readAhead + 2 * std::exchange(editedSinceRead_, 0);
    head_ = firstDifference(document, *shown_, from, std::min(common, from + reach), bound).at;
    tail_ = length - lastDifference(document, *shown_, std::max(length - common, to - reach), to, bound);
    return Verdict::differs;
}

qsizetype SavedTextMatch::unknown(const QTextDocument& document) const {
    return std::max<qsizetype>(0, lengthOf(document) - head_ - tail_);
}
