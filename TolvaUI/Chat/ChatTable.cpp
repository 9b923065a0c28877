#include "TolvaUI/Chat/ChatTable.h"

#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <array>
#include <optional>

namespace TableStyle = ChatStyle::Table;

Qt::Alignment ChatTable::columnAlignment(const std::vector<MarkdownAlignment>& alignments, qsizetype column) {
    const MarkdownAlignment alignment =
        column < qsizetype(alignments.size()) ? alignments[size_t(column)] : MarkdownAlignment::leading;
    switch (alignment) {
    case MarkdownAlignment::center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case MarkdownAlignment::trailing: return Qt::AlignRight | Qt::AlignVCenter;
    case MarkdownAlignment::leading: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QStringList ChatTable::cellsOf(const QStringList& row, qsizetype columns) {
    QStringList cells = row.mid(0, columns);
    while (cells.size() < columns) cells.append(QString());
    return cells;
}

QStringList ChatTable::shownCells(const MarkdownBlock::Table& table) {
    QStringList cells = table.header;
    for (const QStringList& row : table.rows) cells += cellsOf(row, table.header.size());
    return cells;
}

ChatTable::ChatTable(const MarkdownBlock::Table& table, QWidget* parent,
                     std::shared_ptr<ChatInlineMarkdown::Converted> converted)
    : ChatRichText(Wrapping::scrollsSideways, parent), table_(table),
      converted_(converted ? std::move(converted)
                           : std::make_shared<ChatInlineMarkdown::Converted>(shownCells(table))) {
    // As wide as its columns, never wider; narrower only when the chat is.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    refresh();
}

void ChatTable::build(QTextDocument& document) const {
    QTextFrameFormat margins = document.rootFrame()->frameFormat();
    margins.setMargin(0);
    margins.setLeftMargin(TableStyle::horizontalPadding);
    margins.setRightMargin(TableStyle::horizontalPadding);
    margins.setTopMargin(TableStyle::verticalPadding);
    margins.setBottomMargin(TableStyle::verticalPadding);
    document.rootFrame()->setFrameFormat(margins);
    const qsizetype columns = table_.header.size();
    if (columns == 0) return;
    const int rows = 1 + int(table_.rows.size());
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    // Cell borders only draw in the collapsed model; they are the rules before body rows.
    format.setBorderCollapse(true);
    QTextCursor cursor(&document);
    QTextTable* grid = cursor.insertTable(rows, int(columns), format);
    const ChatPalette palette = ChatPalette::of(*this);
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(TableStyle::textSize));
    const auto rowBase = [&](bool header) {
        QTextCharFormat base;
        font.setWeight(header ? QFont::DemiBold : QFont::Normal);
        base.setFont(font);
        base.setForeground(header ? palette.secondary : palette.text);
        return base;
    };
    const QTextCharFormat headerBase = rowBase(true), bodyBase = rowBase(false);
    ChatInlineMarkdown::Formats headerFormats(headerBase, palette.raised, linkColor());
    ChatInlineMarkdown::Formats bodyFormats(bodyBase, palette.raised, linkColor());
    std::vector<QTextBlockFormat> alignments;
    for (int column = 0; column < int(columns); ++column) {
        QTextBlockFormat alignment;
        alignment.setAlignment(columnAlignment(table_.alignments, column) & Qt::AlignHorizontal_Mask);
        alignments.push_back(alignment);
    }
    // A cell's look depends only on whether it is in the header or the last row and whether it
    // starts or ends its row: each made once.
    std::array<std::optional<QTextTableCellFormat>, 16> looks;
    const auto lookOf = [&](int row, int column) -> const QTextTableCellFormat& {
        const bool first = column == 0, last = column + 1 == columns, header = row == 0, bottom = row + 1 == rows;
        std::optional<QTextTableCellFormat>& look = looks[size_t(first | last << 1 | header << 2 | bottom << 3)];
        if (look) return *look;
        look.emplace();
        look->setVerticalAlignment(QTextCharFormat::AlignMiddle);
        // Spacing between columns and rows is padding, so a rule runs under the gaps too. A cell
        // without padding on a side takes the table's, none: the fewer properties a cell has, the
        // less each of the many times the table's layout reads its format costs.
        if (!first) look->setLeftPadding(TableStyle::columnSpacing / 2.0);
        if (!last) look->setRightPadding(TableStyle::columnSpacing / 2.0);
        if (!header) look->setTopPadding(TableStyle::rowSpacing);
        if (!bottom) look->setBottomPadding(TableStyle::rowSpacing);
        if (!header) {
            look->setTopBorder(TableStyle::ruleHeight);
            look->setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            look->setTopBorderBrush(palette.border);
        }
        return *look;
    };
    for (int row = 0; row < rows; ++row) {
        const QStringList cells = row == 0 ? table_.header : cellsOf(table_.rows[size_t(row - 1)], columns);
        const QTextCharFormat& base = row == 0 ? headerBase : bodyBase;
        ChatInlineMarkdown::Formats& formats = row == 0 ? headerFormats : bodyFormats;
        for (int column = 0; column < int(columns); ++column) {
            QTextTableCell cell = grid->cellAt(row, column);
            cell.setFormat(lookOf(row, column));
            QTextCursor text = cell.firstCursorPosition();
            text.setBlockFormat(alignments[size_t(column)]);
            text.setCharFormat(base);
            formats.append(text, converted_->runs(cells[column]));
        }
    }
}

void ChatTable::paintEvent(QPaintEvent* event) {
    {
        // The box is as wide as the table, and scrolls with it.
        QPainter painter(this);
        ChatPalette::of(*this).paintBox(painter, QRect(-sidewaysOffset(), 0, sizeHint().width(), height()),
                                        TableStyle::cornerRadius, TableStyle::borderWidth);
    }
    ChatRichText::paintEvent(event);
}
