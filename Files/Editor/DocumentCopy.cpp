#include "Files/Editor/DocumentCopy.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

// About how many characters go across in one piece: each piece costs the text system a
// document of its own, so pieces of single short blocks would cost more than the copying.
constexpr int stretch = 2'000;

int start(const QTextFrame::iterator& item) {
    if (const QTextFrame* box = item.currentFrame()) return box->firstPosition() - 1;
    return item.currentBlock().position();
}

int end(const QTextFrame::iterator& item) {
    if (const QTextFrame* box = item.currentFrame()) return box->lastPosition() + 1;
    return item.currentBlock().position() + item.currentBlock().length() - 1;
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

bool DocumentCopy::copyNext() {
    if (next_.atEnd()) return false;
    QTextCursor target(&into_);
    target.movePosition(QTextCursor::End);
    if (!next_.currentFrame()) {
        // A box brings the block after it along; the first block is the document's own.
        const QTextBlock block = next_.currentBlock();
        if (!isFirst_ && !followsBox_) target.insertBlock();
        target.setBlockFormat(block.blockFormat());
        target.setBlockCharFormat(block.charFormat());
    }
    const int from = start(next_);
    int to = from;
    do {
        followsBox_ = next_.currentFrame() != nullptr;
        to = end(next_);
        ++next_;
    } while (!next_.atEnd() && to - from < stretch);
    isFirst_ = false;
    if (to > from) {
        QTextCursor source(const_cast<QTextDocument*>(from_.get()));
        source.setPosition(from);
        source.setPosition(to, QTextCursor::KeepAnchor);
        target.insertFragment(QTextDocumentFragment(source));
    }
    return !next_.atEnd();
}

void DocumentCopy::copyFor(std::chrono::nanoseconds work) {
    QElapsedTimer spent;
    spent.start();
    QTextCursor edit(&into_);
    edit.beginEditBlock();
    while (copyNext() && spent.nsecsElapsed() < work.count()) {}
    edit.endEditBlock();
}
