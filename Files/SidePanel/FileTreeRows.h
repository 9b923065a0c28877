#pragma once

#include "FileIcons/FileIconView.h"
#include "Files/SidePanel/FileTreeDisplay.h"
#include "Files/SidePanel/PanelStyle.h"
#include "TolvaUI/Controls/IdentifiedRowsModel.h"

#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class InlineNameField;

// A row as the tree shows it: the entry, or the new entry's row, with its marks.
struct FileTreeShownRow {
    FileTreeDisplayRow display;
    std::optional<GitFileChange::Kind> status;
    bool isDropTarget = false;
    // Renamed in place: its field covers it.
    bool isEditing = false;
    bool operator==(const FileTreeShownRow&) const = default;
};

// The rows of the tree, kept in step by identity; the filter's terms are marked in the names.
// The selection is asked for as rows are painted, so selecting costs nothing per row.
class FileTreeRowsModel final : public IdentifiedRowsModel<FileTreeShownRow> {
    Q_OBJECT
public:
    explicit FileTreeRowsModel(QObject* parent = nullptr);

    void show(QList<FileTreeShownRow> rows, QStringList highlights);
    void select(QSet<QString> selection);
    bool isSelected(const FileTreeShownRow& row) const;
    const QStringList& highlights() const { return highlights_; }
    const FileTreeShownRow* row(int index) const;
    // The model's row of an identity; -1 when not listed.
    int indexOf(const QString& identity) const;

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList highlights_;
    QSet<QString> selection_;
};

// Where the parts of an entry's row lie, in the row's rectangle.
struct FileTreeRowGeometry {
    QRect chevron;
    QRect icon;
    QRect name;
    // The status letter, or the folder's spinner or warning; empty without one.
    QRect trailing;

    static FileTreeRowGeometry make(const QRect& row, const FileTreeShownRow& shown);
};

// Paints the entries' rows: the chevron, the icon, the name with its marked ranges (dropped
// once the name is elided, where their positions no longer hold) and the status letter, or the
// spinner or warning of a folder loading or unreadable; on the inspector's row background.
class FileTreeRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    FileTreeRowDelegate(const FileTreeRowsModel& rows, QWidget& view);

    // The rows lie this far in from the list's sides.
    static constexpr int listPadding = 8;
    static QRect rowRect(const QRect& item) { return item.adjusted(listPadding, 0, -listPadding, 0); }
    static QFont nameFont(const QFont& base, bool isItalic);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const FileTreeRowsModel& rows_;
    QWidget& view_;
};

// Creating and renaming share this row, so both commit and cancel alike.
class FileTreeEditRow final : public QWidget {
    Q_OBJECT
public:
    FileTreeEditRow(int depth, FileIconView::Kind icon, const QString& initial, bool selectsStem,
                    std::function<void(const QString&)> commit, std::function<void()> cancel,
                    QWidget* parent = nullptr);
    InlineNameField& field() const { return *field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InlineNameField* field_;
};
