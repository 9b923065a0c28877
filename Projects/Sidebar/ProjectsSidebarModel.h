#pragma once

#include "Projects/Sidebar/SidebarArrangement.h"
#include "Projects/Sidebar/SidebarProjectRow.h"
#include "Projects/Sidebar/SidebarRow.h"

#include <QAbstractItemModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

class ProjectsModel;

// One row of the sidebar's list: a heading, a project, a worktree or an item.
struct SidebarListRow {
    using Content =
        std::variant<SidebarMachineHeading, SidebarGroupTitle, SidebarProjectRow, SidebarWorktreeRow, SidebarRow>;

    QString id;                        // the same row keeps it across rebuilds
    std::optional<QUuid> selectionID;  // what selecting the row selects; none for headings
    Content content;
    int gapAbove = 0;  // space that opens a new list section

    int height() const;
    bool operator==(const SidebarListRow&) const = default;
};

// The list's rows for an arrangement: machine blocks of projects with their worktree and
// item rows, or the status groups and the projects under them. The projects model tells
// which projects have terminals and can make tasks.
QList<SidebarListRow> sidebarListRows(const ArrangedSidebar& arranged, const SidebarArrangement& arrangement,
                                      const QSet<QUuid>& collapsed, const ProjectsModel& projects);

// Whether a section shows its rows: it has any, and a search is active or it is expanded.
bool sidebarShowsRows(const SidebarSection& section, bool searching, const QSet<QUuid>& collapsed);

// The rows as one flat list model. A new set of rows is applied as removals, moves,
// insertions and changes of the rows with the same identity, never as a reset, so the
// view keeps its selection and scroll position.
class ProjectsSidebarModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1 };

    using QAbstractItemModel::QAbstractItemModel;

    const QList<SidebarListRow>& rows() const { return rows_; }
    const SidebarListRow& row(int index) const { return rows_[index]; }
    std::optional<int> rowOf(const QString& id) const;
    // The first selectable row that selects the id.
    std::optional<int> rowSelecting(const QUuid& id) const;
    void setRows(const QList<SidebarListRow>& rows);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Rows whose height changed, after the change.
    void heightsChanged();

private:
    bool holds(const QModelIndex& index) const;
    QList<SidebarListRow> rows_;
};
