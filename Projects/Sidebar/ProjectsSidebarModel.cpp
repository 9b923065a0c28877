/*
 * Turns an arranged sidebar into one flat list of rows and feeds that list to a Qt view.
 * sidebarListRows walks either the project sections or the agent groups and gives each row a text
 * id and, unless it is a heading or title, the id it selects. setRows then compares those text ids
 * with the rows it holds and reports the difference as removals, moves, insertions and changes.
 * Row ids therefore have to be stable between rebuilds and unique within one list.
 */
#include "Projects/Sidebar/ProjectsSidebarModel.h"

#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarBlocks.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr int sectionGap = 8;
constexpr qreal worktreeIndent = 23;

QString groupTitle(SidebarAgentGroup::Kind kind) {
    switch (kind) {
    case SidebarAgentGroup::Kind::needsYou: return QStringLiteral("Needs You");
    case SidebarAgentGroup::Kind::working: return QStringLiteral("Working");
    case SidebarAgentGroup::Kind::done: return QStringLiteral("Done");
    case SidebarAgentGroup::Kind::idle: return QStringLiteral("Idle");
    case SidebarAgentGroup::Kind::all: return QStringLiteral("Agents");
    }
    return {};
}

// The prefix keeps item rows apart from the headings and group titles in the one id space that
// setRows compares.
SidebarListRow itemRow(const SidebarItem& item, qreal indent, std::optional<SidebarGuide> guide) {
    return {QStringLiteral("item-") + sidebarUuidText(item.id), item.id, SidebarRow{item, indent, guide}};
}

// A guest section is judged by its own items and never offers task creation; for other sections
// the projects model is asked by project id.
SidebarListRow projectRow(const SidebarSection& section, bool isCollapsed, const ProjectsModel& projects) {
    const QUuid& id = section.project.id;
    SidebarProjectRow row{
        section, section.isGuest ? !section.items.isEmpty() : !projects.sessionsInProject(id).isEmpty(), isCollapsed,
        !section.isGuest && projects.canCreateTask(id), !section.isGuest && !section.project.isTerminal()};
    return {section.id(), id, std::move(row)};
}

// Items of a group without a worktree stand alone at indent 0. With a worktree, its row comes
// first and the items follow, indented and joined by guides.
void appendGroups(QList<SidebarListRow>& rows, const SidebarSection& section) {
    for (const SidebarWorktreeGroup& group : section.worktreeGroups()) {
        if (group.worktree) {
            // Ready needs a task that has no state set; a worktree without a task is not ready.
            const bool ready = group.task && !group.task->state;
            rows.append({group.id(), group.workspaceID(),
                         SidebarWorktreeRow{*group.worktree, group.task, !group.items.isEmpty(),
                                            taskProgress(group.items), ready}});
        }
        for (const SidebarItem& item : group.items) {
            if (!group.worktree) {
                rows.append(itemRow(item, 0, std::nullopt));
                continue;
            }
            // Three items get the guides middle, middle, last, and a single item gets last at
            // once.
            const bool last = item.id == group.items.back().id;
            rows.append(itemRow(item, worktreeIndent, last ? SidebarGuide::last : SidebarGuide::middle));
        }
    }
}

}  // namespace

bool sidebarShowsRows(const SidebarSection& section, bool searching, const QSet<QUuid>& collapsed) {
    if (section.items.isEmpty() && section.tasks.isEmpty()) return false;
    // A search opens collapsed sections without touching the set, so they are collapsed again once
    // the query is cleared.
    return searching || !collapsed.contains(section.project.id);
}

QList<SidebarListRow> sidebarListRows(const ArrangedSidebar& arranged, const SidebarArrangement& arrangement,
                                      const QSet<QUuid>& collapsed, const ProjectsModel& projects) {
    QList<SidebarListRow> rows;
    // Gives the gap to the first row appended since firstRow, so it has to run after the rows are
    // in. The row at 0 gets none, and if nothing was appended firstRow equals rows.size() and no
    // row is touched.
    const auto startSection = [&](qsizetype firstRow) {
        if (firstRow > 0 && firstRow < rows.size()) rows[firstRow].gapAbove = sectionGap;
    };
    const bool searching = !arrangement.searchWords().isEmpty();
    if (arrangement.grouping == SidebarGrouping::project) {
        const QList<SidebarBlock> blocks = sidebarBlocks(arranged.sections, [&](const SidebarSection& section) {
            return sidebarShowsRows(section, searching, collapsed);
        });
        for (const SidebarBlock& block : blocks) {
            const qsizetype first = rows.size();
            if (block.heading)
                rows.append(
                    {QStringLiteral("heading-") + block.id(), std::nullopt, SidebarMachineHeading{*block.heading}});
            for (const SidebarSection& section : block.sections) {
                // Uses the same rule as sidebarShowsRows, so a row is not drawn as collapsed while
                // a search lists its contents.
                const bool isCollapsed = !searching && collapsed.contains(section.project.id);
                rows.append(projectRow(section, isCollapsed, projects));
                if (!isCollapsed) appendGroups(rows, section);
            }
            startSection(first);
        }
        return rows;
    }
    for (const SidebarAgentGroup& group : arranged.groups) {
        const qsizetype first = rows.size();
        rows.append({QStringLiteral("group-") + group.id(), std::nullopt, SidebarGroupTitle{groupTitle(group.kind)}});
        for (const SidebarItem& item : group.items) rows.append(itemRow(item, 0, std::nullopt));
        startSection(first);
    }
    if (!arranged.projects.isEmpty()) {
        const qsizetype first = rows.size();
        rows.append({QStringLiteral("group-projects"), std::nullopt, SidebarGroupTitle{QStringLiteral("Projects")}});
        // These sections come from projectList with items and tasks already cleared, so there is
        // nothing to expand below them.
        for (const SidebarSection& section : arranged.projects) rows.append(projectRow(section, false, projects));
        startSection(first);
    }
    return rows;
}

int SidebarListRow::height() const {
    const int own = std::visit(
        [](const auto& row) {
            using Row = std::decay_t<decltype(row)>;
            // Only a worktree row works out its height per object; the others have it as a member
            // of the type, so the two forms need separate compile-time branches.
            if constexpr (std::is_same_v<Row, SidebarWorktreeRow>)
                return row.height();
            else
                return Row::height;
        },
        content);
    return own + gapAbove;
}

std::optional<int> ProjectsSidebarModel::rowOf(const QString& id) const {
    const auto found = std::ranges::find(rows_, id, &SidebarListRow::id);
    if (found == rows_.end()) return std::nullopt;
    return int(found - rows_.begin());
}

std::optional<int> ProjectsSidebarModel::rowSelecting(const QUuid& id) const {
    // The id is wrapped so that it is compared as an optional: rows without a selection id never
    // match, not even for a null id.
    const auto found = std::ranges::find(rows_, std::optional(id), &SidebarListRow::selectionID);
    if (found == rows_.end()) return std::nullopt;
    return int(found - rows_.begin());
}

// Each id may occur only once in the new list, because rowOf finds just the first holder. For
// example, A B C D becoming D A C E removes B, moves D from 2 to 0, leaves A and C alone and
// inserts E at 3.
void ProjectsSidebarModel::setRows(const QList<SidebarListRow>& rows) {
    QSet<QString> incoming;
    incoming.reserve(rows.size());
    for (const SidebarListRow& row : rows) incoming.insert(row.id);

    // Rows that go, in runs from the end so earlier positions stay put.
    for (int end = int(rows_.size()) - 1; end >= 0;) {
        if (incoming.contains(rows_[end].id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !incoming.contains(rows_[start - 1].id)) --start;
        // Qt needs the range announced before the list changes and closed right after. With rows
        // 1, 2 and 4 of six gone, 4 is removed first and then 1 to 2 in one step.
        beginRemoveRows({}, start, end);
        rows_.remove(start, end - start + 1);
        endRemoveRows();
        end = start - 1;
    }

    // Holds the ids now in rows_. Insertions below add to it, so it tells a row that has to move
    // from one that has to be created.
    QSet<QString> present;
    present.reserve(rows_.size());
    for (const SidebarListRow& row : std::as_const(rows_)) present.insert(row.id);
    bool heightChanged = false;
    for (int i = 0; i < rows.size(); ++i) {
        const SidebarListRow& wanted = rows[i];
        const bool inPlace = i < rows_.size() && rows_[i].id == wanted.id;
        if (!inPlace && present.contains(wanted.id)) {
            // A row that moved up: later rows keep their place, so a reordering moves only what changed.
            const int from = *rowOf(wanted.id);
            // Positions before i already hold their wanted rows, so from is always greater than i.
            // For such an upward move Qt's destination row and the list index are the same number;
            // a downward move would differ by one.
            beginMoveRows({}, from, from, {}, i);
            rows_.move(from, i);
            endMoveRows();
        } else if (!inPlace) {
            // Collects neighbouring new rows so that the view is told of one insertion instead of
            // several.
            int count = 1;
            while (i + count < rows.size() && !present.contains(rows[i + count].id)) ++count;
            beginInsertRows({}, i, i + count - 1);
            for (int k = 0; k < count; ++k) {
                rows_.insert(i + k, rows[i + k]);
                present.insert(rows[i + k].id);
            }
            endInsertRows();
            // The loop adds the last step itself: with i at 2 and three rows inserted, i becomes 4
            // and the loop goes on at 5. Inserted rows are exact copies and need no comparison.
            i += count - 1;
            continue;
        }
        // Moved rows arrive here too, since their content may have changed along with their place.
        if (rows_[i] == wanted) continue;
        // The old height has to be read before the row is overwritten. It includes the gap, so a
        // row that starts or stops opening a section counts as well.
        heightChanged = heightChanged || rows_[i].height() != wanted.height();
        rows_[i] = wanted;
        emit dataChanged(index(i, 0), index(i, 0));
    }
    if (heightChanged) emit heightsChanged();
}

// Rejects indexes of other models and rows past the end, so data and flags can use the row number
// directly.
bool ProjectsSidebarModel::holds(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() < rows_.size();
}

QModelIndex ProjectsSidebarModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= rows_.size()) return {};
    return createIndex(row, column);
}

QModelIndex ProjectsSidebarModel::parent(const QModelIndex&) const { return {}; }

// Rows have no children, which is what makes the view treat the model as a flat list.
int ProjectsSidebarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ProjectsSidebarModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ProjectsSidebarModel::data(const QModelIndex& index, int role) const {
    if (!holds(index)) return {};
    const SidebarListRow& row = rows_[index.row()];
    switch (role) {
    case idRole: return row.id;
    case Qt::SizeHintRole: return QSize(0, row.height());
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return std::visit(
            [](const auto& content) -> QString {
                using Row = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Row, SidebarMachineHeading>) return content.heading.name;
                if constexpr (std::is_same_v<Row, SidebarGroupTitle>) return content.title;
                if constexpr (std::is_same_v<Row, SidebarProjectRow>) return content.section.project.name;
                if constexpr (std::is_same_v<Row, SidebarWorktreeRow>) return content.accessibleName();
                if constexpr (std::is_same_v<Row, SidebarRow>) return SidebarRow::label(content.item);
            },
            row.content);
    default: return {};
    }
}

Qt::ItemFlags ProjectsSidebarModel::flags(const QModelIndex& index) const {
    if (!holds(index)) return Qt::NoItemFlags;
    // Headings and group titles stay enabled but cannot be selected.
    if (!rows_[index.row()].selectionID) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
