#pragma once

#include "TolvaCore/Chat/MarkdownBlock.h"

#include <QScrollArea>

#include <vector>

// A markdown table of a chat message: a semibold header row and a thin rule before every
// body row in a rounded box, columns as wide as their widest cell and aligned as the
// delimiter row says. A table wider than the chat scrolls sideways on its own.
class ChatTable final : public QScrollArea {
    Q_OBJECT
public:
    ChatTable(const MarkdownBlock::Table& table, QWidget* parent = nullptr);

    // A column the delimiter row gave no alignment is leading.
    static Qt::Alignment columnAlignment(const std::vector<MarkdownAlignment>& alignments, qsizetype column);
    // The row's cells for as many columns as the header has, missing ones empty.
    static QStringList cellsOf(const QStringList& row, qsizetype columns);

    QSize sizeHint() const override;
};
