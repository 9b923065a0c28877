#pragma once

#include "Files/Changes/TreeRow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class InterfaceStyle;

// The rows as an item model, kept in step by row identity: rows that stay keep their place,
// others are removed and inserted; the model is never reset.
class ChangeRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ChangeRowsModel(QObject* parent = nullptr);

    void show(std::vector<TreeRow> rows, TreeRowLabels labels);
    const std::vector<TreeRow>& rows() const { return rows_; }
    const TreeRowLabels& labels() const { return labels_; }
    const TreeRow* row(int index) const;
    // The model's row of an id; -1 when not listed.
    int indexOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TreeRow> rows_;
    TreeRowLabels labels_;
};

// Where the parts of a row lie, in the row's rectangle: indentation, the disclosure column,
// the checkbox, the label, and at the trailing edge the count, notes, line counts and status.
struct TreeRowGeometry {
    QRect disclosure;
    std::optional<QRect> checkbox;
    QRect label;
    std::optional<QRect> notes;

    static TreeRowGeometry make(const QRect& row, const TreeRow& shown, const TreeRowLabels& labels, const QFont& base);
};

// The texts a row shows.
namespace TreeRowText {
QString title(const ChangeTree::Row& row, const TreeRowLabels& labels);
// The group's count, or a file's folder in the flat list; empty otherwise.
QString detail(const ChangeTree::Row& row, const TreeRowLabels& labels);
QString toolTip(const ChangeTree::Row& row, const TreeRowLabels& labels);
QString notesToolTip(int notes);
// The count of a folder row's files.
QString countText(const ChangeTree::Row& row);
}  // namespace TreeRowText

// Paints a row: indentation, chevron, checkbox, the label and the trailing part, on the
// inspector's row background.
class TreeRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    TreeRowDelegate(const ChangeRowsModel& rows, const InterfaceStyle& style, QWidget& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintCheckbox(QPainter& painter, const QRect& frame, CheckState state) const;
    const ChangeRowsModel& rows_;
    const InterfaceStyle& style_;
    QWidget& view_;
};

// The rows of a change tree, as tall as its rows (whoever hosts it scrolls). A press on the
// chevron or the checkbox asks for those; any other press is a click for the owner, who also
// gets double clicks, the keys (not their repeats) and the requests for a row's menu.
class ChangeRowsView final : public QListView {
    Q_OBJECT
public:
    // What the view asks of its owner; the one left out takes no key.
    class Owner {
    public:
        virtual ~Owner() = default;
        // Whether the key was taken; one not taken goes on to the parent.
        virtual bool handleKey(int, Qt::KeyboardModifiers) { return false; }

        static Owner& none();
    };

    // The owner outlives the view.
    explicit ChangeRowsView(const InterfaceStyle& style, Owner& owner = Owner::none(), QWidget* parent = nullptr);

    ChangeRowsModel& rows() const { return *rows_; }
    QRect rowRect(const QString& id) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void expansionToggled(const QString& id);
    void checkRequested(const QString& id, bool checked);
    void rowClicked(const QString& id, Qt::KeyboardModifiers modifiers);
    void rowDoubleClicked(const QString& id);
    void menuRequested(const QString& id, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A press on the chevron or the checkbox; false elsewhere.
    bool pressControl(const TreeRow& row, const QModelIndex& index, const QPoint& at);
    Owner& owner_;
    ChangeRowsModel* rows_;
};
