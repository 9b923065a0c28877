#pragma once

#include <QTextFrame>

#include <chrono>

#include <memory>

class QTextDocument;

// Copies a finished document into another one a stretch of whole top-level blocks and boxes
// at a time, in the same positions: the text system lays out what goes into a shown document
// as it goes in, so a copy made in short turns never lays out the whole at once. The source
// is kept alive here.
class DocumentCopy {
public:
    DocumentCopy(std::shared_ptr<const QTextDocument> from, QTextDocument& into);

    // Copies the next stretch; false once everything is in.
    bool copyNext();
    // Copies stretches, at least one, until the work has taken that long; as one edit, which
    // the text system files its boxes for once, not once per box.
    void copyFor(std::chrono::nanoseconds work);
    bool isDone() const { return next_.atEnd(); }

private:
    std::shared_ptr<const QTextDocument> from_;
    QTextDocument& into_;
    QTextFrame::iterator next_;
    bool isFirst_ = true;
    bool followsBox_ = false;
};
