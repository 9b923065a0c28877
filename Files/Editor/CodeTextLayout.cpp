/*
 * Gives the rows of a plain-text document their own height by moving the laid-out lines inside
 * their block and reporting the block's new height. A block's fixed height comes before the height
 * set for the whole document; without either, Qt's result stands.
 */
#include "Files/Editor/CodeTextLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

CodeTextLayout::CodeTextLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void CodeTextLayout::setLineHeight(std::optional<double> height) {
    if (height == lineHeight_) return;
    lineHeight_ = height;
    // Every block takes the new rows at its next layout.
    document()->markContentsDirty(0, document()->characterCount());
}

double CodeTextLayout::rowHeight(const QTextBlock& block) const {
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) return format.lineHeight();
    if (lineHeight_) return *lineHeight_;
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
}

QRectF CodeTextLayout::blockBoundingRect(const QTextBlock& block) const {
    // Qt's call comes first: it lays the block out if needed, and the lines read below exist only
    // after it.
    QRectF bounds = QPlainTextDocumentLayout::blockBoundingRect(block);
    QTextLayout* layout = block.layout();
    if (!block.isVisible() || !layout || layout->lineCount() == 0) return bounds;
    const bool fixed = block.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight;
    if (!lineHeight_ && !fixed) return bounds;
    const double row = rowHeight(block);
    double top = 0;
    for (int index = 0; index < layout->lineCount(); ++index) {
        QTextLine line = layout->lineAt(index);
        const double natural = line.height();
        // A card row keeps its text where an ordinary row would hold it.
        const double ordinary = lineHeight_.value_or(natural);
        // With rows of 20, a natural height of 17 puts the text 1.5 down; in a card row of 60 it
        // is still 1.5 down, while the next line starts at 60.
        line.setPosition(QPointF(line.position().x(), top + (ordinary - natural) / 2));
        top += row;
    }
    const double margin = block.next().isValid() ? 0 : document()->documentMargin();
    bounds.setHeight(top + margin);
    return bounds;
}
