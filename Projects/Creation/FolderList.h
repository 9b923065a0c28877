#pragma once

#include "Projects/Creation/FolderInput.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The rows of the add-project sheet's folder list. A new list of rows changes the old one in
// place where one holds the other in order in a few runs (typing a letter, deleting one), so the
// rows that stay keep their identity; a change in many runs or of another folder starts over,
// which costs no more than laying out the rows in sight.
class FolderListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { boldLengthRole = Qt::UserRole, isParentRole, isHighlightedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<FolderSuggestion>& rows() const { return rows_; }
    // The rows, and the typed start of a name that shows in bold.
    void setRows(QList<FolderSuggestion> rows, const QString& partial);
    const std::optional<int>& highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<int> row);

private:
    struct Run {
        qsizetype start = 0;
        qsizetype count = 0;
    };
    // Where `longer` holds `shorter` in order, the runs of `longer` that `shorter` lacks; none
    // when it does not, or in more runs than are worth changing one by one.
    static std::optional<QList<Run>> missingRuns(const QList<FolderSuggestion>& shorter,
                                                 const QList<FolderSuggestion>& longer);

    QList<FolderSuggestion> rows_;
    QString partial_;
    std::optional<int> highlighted_;
};

// Paints one row: the symbol, the name with its typed start in bold, and the highlight or hover fill.
class FolderRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QImage symbol(const QString& name, const QColor& color, qreal scale) const;

    mutable QHash<QString, QImage> symbols_;
};

// The list under the folder field: only the rows in sight are laid out and painted, and a long
// list is laid out a batch at a time, so the first rows show at once. One click chooses a row.
class FolderList final : public QListView {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    FolderListModel& rows() { return model_; }
    void showRows(QList<FolderSuggestion> rows, const QString& partial, std::optional<int> highlighted);

signals:
    void onChoose(const FolderSuggestion& row);

private:
    FolderListModel model_;
    FolderRowDelegate delegate_;
};
