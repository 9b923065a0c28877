#pragma once

#include "TolvaCore/Git/GitRecords.h"
#include "TolvaUI/Controls/IdentifiedRowsModel.h"

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

// A row of a list of branches (the branches popover's, the log's branch menu): a project
// action or the divider after them (widgets of their own, a handful), a section's title, a
// branch, a plain entry titled with its text or its branch's name, the text in place of
// branches, or the progress while they are read. Only branches and entries can be chosen.
struct BranchListRow {
    enum class Kind { action, actionsEnd, header, branch, entry, message, progress };
    Kind kind;
    // The title of an action, a section, an entry without a branch or the message.
    QString text;
    // Into the list as read, which outlives the rows.
    const GitBranchList::Branch* branch = nullptr;

    QString identity() const;
};

// The rows, kept in step by identity so the popover's action rows and their widgets stay
// while the branches below them change.
class BranchRowsModel final : public IdentifiedRowsModel<BranchListRow> {
    Q_OBJECT
public:
    using IdentifiedRowsModel::IdentifiedRowsModel;

    void show(QList<BranchListRow> rows);
    // The branch shown at a row; none for the other rows.
    const GitBranchList::Branch* branch(const QModelIndex& index) const;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// Paints the sections' titles, the branches, the entries and the message as the popover lays
// them out, the current row of a focused list lit; the rows with widgets of their own take
// their widgets' heights.
class BranchRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit BranchRowDelegate(QWidget& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintBranch(QPainter& painter, const QRect& rect, const GitBranchList::Branch& branch,
                     const QString& name) const;
    void paintEntry(QPainter& painter, const QRect& rect, const QString& title) const;
    // A symbol at a size in points, centred in the icon's cell at x; rendered once per colour.
    void paintSymbol(QPainter& painter, const QRect& row, const QString& symbol, double size, const QColor& color,
                     int x) const;

    QWidget& view_;
    mutable QHash<QString, QImage> symbols_;
};
