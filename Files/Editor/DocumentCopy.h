#pragma once

#include <QTextFrame>

#include <chrono>
#include <memory>
#include <optional>

class QTextDocument;
class QTextTable;

// Copies a finished document into another one a stretch of whole top-level blocks and boxes
// at a time (short in characters and in cells of boxes), in the same positions: the text system
// lays out what goes into a shown document as it goes in, so a copy made in short turns never
// lays out the whole at once. A long box of one cell (a code block) goes in a stretch of its
// blocks at a time too. The source is kept alive here.
class DocumentCopy {
public:
    // The most one turn's copy puts in, however quick the copying: the text system lays out
    // what went in at the end of the turn, and the reader's height has to grow by a bounded step.
    static constexpr int sliceLength = 65'536;

    DocumentCopy(std::shared_ptr<const QTextDocument> from, QTextDocument& into);
    // Copies onto the end of a document that holds text already: the source's first block stands
    // for the last block there, and goes into it when `intoLast` (that block is empty and made
    // by the structure), else is left out.
    struct Appending {
        bool intoLast = false;
    };
    DocumentCopy(std::shared_ptr<const QTextDocument> from, QTextDocument& into, Appending appending);

    // Copies stretches, at least one, until the work, the laying out of what went in counted,
    // has taken about that long, and at most `sliceLength` characters; as one edit, which the
    // text system files its boxes for once, not once per box.
    void copyFor(std::chrono::nanoseconds work);
    bool isDone() const { return !inBox_ && next_.atEnd(); }
    // The time `copyFor` has taken so far, laying out included: about what laying out all that
    // went in again takes.
    std::chrono::nanoseconds spent() const { return spent_; }
    // Nothing more goes in: the copy is done where it is.
    void stop();

private:
    // Copies the next stretch; false once everything is in.
    bool copyNext();
    bool copyInBox();

    std::shared_ptr<const QTextDocument> from_;
    QTextDocument& into_;
    QTextFrame::iterator next_;
    bool isFirst_ = true;
    bool followsBox_ = false;
    // Characters a nanosecond the last copy went in at, laid out; none before the first.
    double pace_ = 0;
    std::chrono::nanoseconds spent_{0};
    // Within a long box going in a stretch at a time: the next of its blocks, and its copy.
    std::optional<QTextFrame::iterator> inBox_;
    QTextTable* boxInto_ = nullptr;
};
