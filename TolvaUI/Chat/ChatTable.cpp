#include "TolvaUI/Chat/ChatTable.h"

#include "TolvaUI/Chat/ChatInlineText.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"

#include <QGridLayout>
#include <QPainter>

namespace TableStyle = ChatStyle::Table;

namespace {

// The rounded box behind the grid.
class TableBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ChatPalette::of(*this).paintBox(painter, rect(), TableStyle::cornerRadius, TableStyle::borderWidth);
    }
};

}  // namespace

Qt::Alignment ChatTable::columnAlignment(const std::vector<MarkdownAlignment>& alignments, qsizetype column) {
    const MarkdownAlignment alignment =
        column < qsizetype(alignments.size()) ? alignments[size_t(column)] : MarkdownAlignment::leading;
    switch (alignment) {
    case MarkdownAlignment::center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case MarkdownAlignment::trailing:
        return Qt::AlignRight | Qt::AlignVCenter;
    case MarkdownAlignment::leading:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QStringList ChatTable::cellsOf(const QStringList& row, qsizetype columns) {
    QStringList cells = row.mid(0, columns);
    while (cells.size() < columns) cells.append(QString());
    return cells;
}

ChatTable::ChatTable(const MarkdownBlock::Table& table, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto* box = new TableBox;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(TableStyle::horizontalPadding, TableStyle::verticalPadding, TableStyle::horizontalPadding,
                             TableStyle::verticalPadding);
    grid->setHorizontalSpacing(TableStyle::columnSpacing);
    grid->setVerticalSpacing(TableStyle::rowSpacing);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const qsizetype columns = table.header.size();
    const auto addRow = [&](int gridRow, const QStringList& cells, const ChatInlineText::Look& look) {
        for (qsizetype column = 0; column < columns; ++column)
            grid->addWidget(new ChatInlineText(cells[column], look, ChatRichText::Wrapping::natural, box), gridRow,
                            int(column), columnAlignment(table.alignments, column));
    };
    addRow(0, table.header, {TableStyle::textSize, QFont::DemiBold, &ChatPalette::secondary});
    int gridRow = 1;
    for (const QStringList& row : table.rows) {
        grid->addWidget(new ChatRuleLine(TableStyle::ruleHeight, 0, box), gridRow++, 0, 1, int(std::max<qsizetype>(columns, 1)));
        addRow(gridRow++, cellsOf(row, columns), {TableStyle::textSize, QFont::Normal, &ChatPalette::text});
    }
    setWidget(box);
    box->adjustSize();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(box->height());
}

QSize ChatTable::sizeHint() const {
    return widget()->size();
}
