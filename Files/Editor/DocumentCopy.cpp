#include "Files/Editor/DocumentCopy.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>

namespace {

// About how many characters go across in one piece: each piece costs the text system a
// document of its own, so pieces of single short blocks would cost more than the copying.
constexpr int stretch = 2'000;
// And about how many cells of boxes: the text system lays each box out whole as it goes in, and
// a cell of a box costs it about as much as a paragraph, however short.
constexpr int cellsInStretch = 64;

int cellsOf(const QTextFrame::iterator& item) {
    const auto* box = qobject_cast<const QTextTable*>(item.currentFrame());
    return box ? box->rows() * box->columns() : 0;
}

int start(const QTextFrame::iterator& item) {
    if (const QTextFrame* box = item.currentFrame()) return box->firstPosition() - 1;
    return item.currentBlock().position();
}

int end(const QTextFrame::iterator& item) {
    if (const QTextFrame* box = item.currentFrame()) return box->lastPosition() + 1;
    return item.currentBlock().position() + item.currentBlock().length() - 1;
}

// A box of one cell holding only blocks and longer than a stretch: a code block of thousands
// of lines, which would otherwise go in, and be laid out, in one turn.
const QTextTable* longBox(const QTextFrame::iterator& item) {
    const auto* box = qobject_cast<const QTextTable*>(item.currentFrame());
    if (!box || box->rows() != 1 || box->columns() != 1 || !box->childFrames().isEmpty()) return nullptr;
    return box->lastPosition() - box->firstPosition() > stretch ? box : nullptr;
}

void copyRange(const QTextDocument& from, int start, int end, QTextCursor& target) {
    if (end <= start) return;
    QTextCursor source(const_cast<QTextDocument*>(&from));
    source.setPosition(start);
    source.setPosition(end, QTextCursor::KeepAnchor);
    target.insertFragment(QTextDocumentFragment(source));
}

}  // namespace

DocumentCopy::DocumentCopy(std::shared_ptr<const QTextDocument> from, QTextDocument& into)
    : from_(std::move(from)), into_(into), next_(from_->rootFrame()->begin()) {
    into_.setDocumentMargin(from_->documentMargin());
    into_.setDefaultFont(from_->defaultFont());
    into_.setDefaultTextOption(from_->defaultTextOption());
    into_.setIndentWidth(from_->indentWidth());
    into_.setUndoRedoEnabled(false);
    into_.rootFrame()->setFrameFormat(from_->rootFrame()->frameFormat());
}

DocumentCopy::DocumentCopy(std::shared_ptr<const QTextDocument> from, QTextDocument& into, Appending appending)
    : from_(std::move(from)), into_(into), next_(from_->rootFrame()->begin()), isFirst_(appending.intoLast) {
    if (!appending.intoLast) ++next_;
}

bool DocumentCopy::copyNext() {
    if (inBox_) return copyInBox();
    if (next_.atEnd()) return false;
    QTextCursor target(&into_);
    target.movePosition(QTextCursor::End);
    if (const QTextTable* box = longBox(next_)) {
        boxInto_ = target.insertTable(1, 1, box->format());
        boxInto_->cellAt(0, 0).setFormat(box->cellAt(0, 0).format());
        inBox_ = box->begin();
        return copyInBox();
    }
    if (!next_.currentFrame()) {
        // A box brings the block after it along; the first block is the document's own.
        const QTextBlock block = next_.currentBlock();
        if (!isFirst_ && !followsBox_) target.insertBlock();
        target.setBlockFormat(block.blockFormat());
        target.setBlockCharFormat(block.charFormat());
    }
    const int from = start(next_);
    int to = from;
    int cells = 0;
    do {
        followsBox_ = next_.currentFrame() != nullptr;
        to = end(next_);
        cells += cellsOf(next_);
        ++next_;
    } while (!next_.atEnd() && to - from < stretch && cells < cellsInStretch && !longBox(next_));
    isFirst_ = false;
    copyRange(*from_, from, to, target);
    return !next_.atEnd();
}

bool DocumentCopy::copyInBox() {
    QTextFrame::iterator& next = *inBox_;
    QTextCursor target = boxInto_->cellAt(0, 0).lastCursorPosition();
    const QTextBlock first = next.currentBlock();
    // The cell's first block is there already.
    if (first.position() != next.parentFrame()->firstPosition()) target.insertBlock();
    target.setBlockFormat(first.blockFormat());
    target.setBlockCharFormat(first.charFormat());
    const int from = first.position();
    int to = from;
    do {
        to = end(next);
        ++next;
    } while (!next.atEnd() && to - from < stretch);
    copyRange(*from_, from, to, target);
    if (next.atEnd()) {
        inBox_.reset();
        boxInto_ = nullptr;
        isFirst_ = false;
        followsBox_ = true;
        ++next_;
    }
    return !isDone();
}

void DocumentCopy::stop() {
    inBox_.reset();
    boxInto_ = nullptr;
    next_ = from_->rootFrame()->end();
}

void DocumentCopy::copyFor(std::chrono::nanoseconds work) {
    QElapsedTimer spent;
    spent.start();
    const int startLength = into_.characterCount();
    // The text system lays out what went in as the edit ends, past the loop's own clock: the
    // pace of the last turn, that counted, bounds the length of this one.
    const int longest = int(std::clamp(pace_ * double(work.count()), 1.0, double(sliceLength)));
    QTextCursor edit(&into_);
    edit.beginEditBlock();
    while (copyNext() && spent.nsecsElapsed() < work.count() && into_.characterCount() - startLength < longest) {}
    edit.endEditBlock();
    const qint64 took = std::max<qint64>(spent.nsecsElapsed(), 1);
    pace_ = double(into_.characterCount() - startLength) / double(took);
    spent_ += std::chrono::nanoseconds(took);
}
