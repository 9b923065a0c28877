#pragma once

#include "TolvaCore/Chat/MarkdownBlock.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatRichText.h"

#include <memory>
#include <vector>

// A markdown table of a chat message: a semibold header row and a thin rule before every
// body row in a rounded box, columns as wide as their widest cell and aligned as the
// delimiter row says. The whole table is one text, so that a long reply with many tables
// makes one view per table rather than one per cell. A table wider than the chat scrolls
// sideways on its own.
class ChatTable final : public ChatRichText {
    Q_OBJECT
public:
    // The cells' runs come from the message's conversions, or the table's own without them.
    ChatTable(const MarkdownBlock::Table& table, QWidget* parent = nullptr,
              std::shared_ptr<ChatInlineMarkdown::Converted> converted = {});

    // A column the delimiter row gave no alignment is leading.
    static Qt::Alignment columnAlignment(const std::vector<MarkdownAlignment>& alignments, qsizetype column);
    // The row's cells for as many columns as the header has, missing ones empty.
    static QStringList cellsOf(const QStringList& row, qsizetype columns);
    // The texts of the cells shown, the header's first, row by row.
    static QStringList shownCells(const MarkdownBlock::Table& table);

protected:
    void build(QTextDocument& document) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    MarkdownBlock::Table table_;
    std::shared_ptr<ChatInlineMarkdown::Converted> converted_;
};
