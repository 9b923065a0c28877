/*
 * Shows the loaded commits as a table that keeps its selection, column widths and scroll position
 * steady while the history grows or is loaded again. Values enter through the table's setValues,
 * which updates the model, lays the columns out if the row or lane count changed, and then
 * restores the selection by commit hash. The user's selecting, scrolling, double clicking and
 * right clicking leave through the optional callbacks in actions_. Two flags separate the code's
 * own changes from the user's: isApplyingSelection_ keeps selection updates from being reported
 * back, and isLayingOut_ keeps computed widths from being stored as preferred ones.
 */
#include "Files/GitLog/GitLogTable.h"

#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitLog/CommitSubjectCell.h"
#include "Files/GitLog/GitLogStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

QString dateText(const QDateTime& date) {
    const QLocale locale;
    // Both days are taken in local time, so a commit stored as 23:30 UTC reads as the next day for
    // a user two hours ahead.
    const QDate day = date.toLocalTime().date(), today = QDate::currentDate();
    const QString time = locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    if (day == today) return QCoreApplication::translate("GitLogTable", "Today") + QStringLiteral(", ") + time;
    if (day == today.addDays(-1))
        return QCoreApplication::translate("GitLogTable", "Yesterday") + QStringLiteral(", ") + time;
    return locale.toString(day, QLocale::ShortFormat) + QStringLiteral(", ") + time;
}

// The widest row decides, and the result is at least 1, so an empty graph still has room for one
// lane.
int laneCount(const std::vector<CommitGraphRow>& graph) {
    int lanes = 1;
    for (const CommitGraphRow& row : graph) lanes = std::max(lanes, row.width);
    return lanes;
}

// The author, date and hash cells: secondary text inset 6 points on the leading side and 4 on
// the trailing one, the hash in the code font.
class LogTextCell final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem inset = option;
        // The style adds its own text margin on both sides, so it is subtracted here. With a
        // margin of 3 the left edge moves in by 3 and the right edge by 1, which puts the text 6
        // and 4 points from the cell's edges.
        inset.rect.adjust(6 - textMargin(option), 0, textMargin(option) - 4, 0);
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The panel is drawn over the full cell without text first; otherwise a selected row's
        // background would show gaps at the insets.
        background.text.clear();
        option.widget->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
        // Selection works by whole rows, so no focus frame is drawn around a single cell.
        inset.state &= ~QStyle::State_HasFocus;
        inset.backgroundBrush = Qt::NoBrush;
        QStyledItemDelegate::paint(painter, inset, index);
    }

protected:
    // Runs for the background and again inside the base class's paint, so ink and font are the
    // same in both passes.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->widget)
            option->palette.setColor(QPalette::Text, ViewEnvironment::ink(*option->widget, InkLevel::secondary));
        if (index.column() == GitLogColumns::hash)
            option->font = MonoFont::font(option->font.pointSizeF(), QFont::Normal);
        // The metrics must follow the font set above, or the hash would be measured with the
        // metrics of the old one.
        option->fontMetrics = QFontMetrics(option->font);
    }

private:
    // The same sum Qt's common style uses for the horizontal margin of item text; the inset in
    // paint relies on the two agreeing.
    static int textMargin(const QStyleOptionViewItem& option) {
        const QWidget* widget = option.widget;
        return widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }
};

// The column titles in the surrounding ink over whatever lies behind the table, with hairlines
// between the columns and below; the style's own header would paint the system's button face.
class LogTableHeader final : public QHeaderView {
public:
    explicit LogTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        viewport()->setAutoFillBackground(false);
    }

protected:
    // The base class is not called, so whatever a section should show, such as a sort arrow, has
    // to be drawn here.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const QColor line = ControlPainting::withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.1);
        // The line sits on the section's last pixel column and stops 3 points short of the top and
        // the bottom.
        painter->fillRect(QRect(rect.right(), rect.top() + 3, 1, rect.height() - 6), line);
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
        const QRect text = rect.adjusted(6, 0, -4, 0);
        painter->setPen(ViewEnvironment::ink(*this, InkLevel::secondary));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          fontMetrics().elidedText(model()->headerData(logicalIndex, orientation()).toString(),
                                                   Qt::ElideRight, text.width()));
    }
};

// Whether the rows begin with the hashes shown.
bool extendsHashes(const std::vector<GitCommit>& shown, const std::vector<GitCommit>& rows) {
    // The size test comes first because std::equal reads as many rows as are shown. Shown a, b
    // against a, b, c is true; against c, a, b it is false, since a new commit came in on top.
    // Nothing shown is a prefix of anything, so a first load can take the appending path.
    return shown.size() <= rows.size() &&
           std::equal(shown.cbegin(), shown.cend(), rows.cbegin(),
                      [](const GitCommit& x, const GitCommit& y) { return x.hash == y.hash; });
}

// Takes the values that differ, so that an unchanged row costs a comparison and not a copy.
template <typename Value>
void assignChanged(std::vector<Value>& values, const std::vector<Value>& from) {
    // Walks the length of values, so from must be at least as long; what it has beyond that is
    // left to append.
    for (std::size_t index = 0; index < values.size(); ++index)
        if (!(values[index] == from[index])) values[index] = from[index];
}

}  // namespace

// Chooses the cheapest update that is still right. The same list number means the shown rows are
// taken as unchanged and only the new tail is added. Otherwise the hashes are compared: if the
// shown ones are still the beginning, rows are updated in place and the tail appended, and if not,
// the model is reset. Only the reset makes the view drop its selection and other row state.
void GitLogTableModel::setValues(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph,
                                 const QSet<QString>& unpushed, std::optional<quint64> list) {
    const std::size_t shown = commits_.size();
    const bool consistent = graph.size() == commits.size();
    const bool sameList = consistent && list && list == list_ && commits.size() >= shown;
    // A list whose graph does not match its commits is not remembered, so the next call cannot
    // take the shortcut and has to compare hashes.
    list_ = consistent ? list : std::nullopt;
    if (sameList) {
        // The pushed state can change while the commits stay the same, after a push for example,
        // so the shown rows are announced as changed for this alone.
        if (unpushed != unpushed_) {
            unpushed_ = unpushed;
            if (shown) emit dataChanged(index(0, 0), index(int(shown) - 1, GitLogColumns::count - 1));
        }
        append(commits, graph);
        return;
    }
    if (!consistent || !extendsHashes(commits_, commits)) {
        beginResetModel();
        commits_ = commits;
        graph_ = graph;
        unpushed_ = unpushed;
        rows_.clear();
        lanes_ = laneCount(graph_);
        indexFrom(0);
        endResetModel();
        return;
    }
    // The hashes are equal up to here, so rows_ stays valid; other values, such as the lanes of
    // the graph, may still differ.
    assignChanged(commits_, commits);
    assignChanged(graph_, graph);
    unpushed_ = unpushed;
    // Counted anew over the whole graph, so the lane count can also shrink here, while append can
    // only raise it.
    lanes_ = laneCount(graph);
    // With nothing shown the last row would be -1, which is no valid index.
    if (shown) emit dataChanged(index(0, 0), index(int(shown) - 1, GitLogColumns::count - 1));
    append(commits, graph);
}

void GitLogTableModel::append(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph) {
    // Taken before the inserts, because commits_.size() changes with the first one and the graph
    // must be cut at the same row.
    const std::size_t shown = commits_.size();
    if (commits.size() <= shown) return;
    // Qt expects the last row inclusively: going from 200 to 300 commits announces rows 200 to
    // 299. The vectors may only change between this call and endInsertRows.
    beginInsertRows({}, int(shown), int(commits.size()) - 1);
    commits_.insert(commits_.end(), commits.cbegin() + std::ptrdiff_t(shown), commits.cend());
    graph_.insert(graph_.end(), graph.cbegin() + std::ptrdiff_t(shown), graph.cend());
    for (std::size_t row = shown; row < graph_.size(); ++row) lanes_ = std::max(lanes_, graph_[row].width);
    indexFrom(shown);
    endInsertRows();
}

// Adds the rows from first on to the hash lookup. If a hash occurs twice, the upper row keeps it,
// so rowOf gives the first occurrence.
void GitLogTableModel::indexFrom(std::size_t first) {
    for (std::size_t row = first; row < commits_.size(); ++row)
        if (!rows_.contains(commits_[row].hash)) rows_.insert(commits_[row].hash, int(row));
}

// The pointer leads into graph_ and holds only until the next setValues; a row without a graph
// entry gives null.
const CommitGraphRow* GitLogTableModel::graphRow(int row) const {
    return row >= 0 && std::size_t(row) < graph_.size() ? &graph_[std::size_t(row)] : nullptr;
}

std::optional<int> GitLogTableModel::rowOf(const QString& hash) const {
    const auto found = rows_.constFind(hash);
    return found == rows_.cend() ? std::nullopt : std::optional(*found);
}

bool GitLogTableModel::isUnpushed(int row) const {
    return row >= 0 && std::size_t(row) < commits_.size() && unpushed_.contains(commits_[std::size_t(row)].hash);
}

// A valid parent has no rows, as Qt expects of a flat table.
int GitLogTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(commits_.size()); }

int GitLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GitLogColumns::count;
}

QVariant GitLogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= commits_.size()) return {};
    const GitCommit& commit = commits_[std::size_t(index.row())];
    const auto column = GitLogColumns::Column(index.column());
    if (role == Qt::DisplayRole) {
        switch (column) {
        case GitLogColumns::subject: return commit.subject;
        case GitLogColumns::author: return commit.author;
        case GitLogColumns::date: return dateText(commit.date);
        case GitLogColumns::hash: return commit.shortHash();
        }
    }
    if (role == Qt::ToolTipRole) {
        if (column == GitLogColumns::subject)
            return plainToolTip(commit.subject + u'\n' + commit.author + QStringLiteral(" · ") + commit.shortHash());
        if (column == GitLogColumns::author)
            return plainToolTip(commit.author + QStringLiteral(" <") + commit.email + u'>');
    }
    return {};
}

QVariant GitLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < GitLogColumns::count)
        return GitLogColumns::title(GitLogColumns::Column(section));
    return {};
}

GitLogTable::GitLogTable(Actions actions, QWidget* parent) : QTableView(parent), actions_(std::move(actions)) {
    setHorizontalHeader(new LogTableHeader(this));
    setModel(&model_);
    // The subject cell asks for its values by row while it works. They point into the model's own
    // vectors, so they must not be kept across an update; a row out of range gives empty values.
    subjectCell_ = new CommitSubjectCell(
        [this](int row) {
            const auto& commits = model_.commits();
            if (row < 0 || std::size_t(row) >= commits.size()) return CommitSubjectCell::Values{};
            return CommitSubjectCell::Values{&commits[std::size_t(row)], model_.graphRow(row), model_.lanes(),
                                             model_.isUnpushed(row)};
        },
        this);
    setItemDelegateForColumn(GitLogColumns::subject, subjectCell_);
    auto* textCell = new LogTextCell(this);
    for (GitLogColumns::Column column : {GitLogColumns::author, GitLogColumns::date, GitLogColumns::hash})
        setItemDelegateForColumn(column, textCell);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    // The pane's background shows through.
    viewport()->setAutoFillBackground(false);
    // layoutColumns works the widths out from the viewport's width, so sideways scrolling is not
    // offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(GitLogStyle::rowHeight);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(int(GitLogColumns::optionalMinimum));
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(GitLogColumns::subject, 300);
    for (auto width = preferredWidths_.cbegin(); width != preferredWidths_.cend(); ++width)
        setColumnWidth(width.key(), int(*width));
    const QFont text = ControlPainting::designFont(font(), GitLogStyle::subheadlinePoints);
    setFont(text);
    // Connected after the starting widths are set, so those do not arrive in columnResized as if
    // the user had dragged them.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { columnResized(column, width); });
    // The selection model exists only since setModel above, and setting another model would
    // replace it and lose this connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionMoved(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && std::size_t(index.row()) < model_.commits().size() && actions_.open)
            actions_.open(model_.commits()[std::size_t(index.row())]);
    });
}

void GitLogTable::setValues(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph,
                            const QSet<QString>& unpushed, const QStringList& selection, std::optional<quint64> list) {
    const int lanes = model_.lanes();
    const int rows = model_.rowCount();
    // Selection changes that come up while the model is updated are not the user's, so they must
    // not reach actions_.select.
    isApplyingSelection_ = true;
    model_.setValues(commits, graph, unpushed, list);
    isApplyingSelection_ = false;
    // Both counts are compared with those from before the update, so a load that only changes
    // texts or push marks skips the layout.
    if (lanes != model_.lanes() || rows != model_.rowCount()) layoutColumns();
    // Comes last because it looks hashes up in the new rows; it also brings the selection back
    // after a reset.
    selectCommits(selection);
}

void GitLogTable::layoutColumns() {
    const double width = viewport()->width();
    // Before the table has a size there is nothing to divide, and resizeEvent calls again once it
    // does.
    if (width <= 0) return;
    // Hiding a section resizes it to 0 and reports that through sectionResized. Without the flag
    // columnResized would store the 0 as the preferred width and call back into this method.
    isLayingOut_ = true;
    const GitLogColumns::Layout layout = GitLogColumns::layout(width, preferredWidths_);
    for (GitLogColumns::Column column : {GitLogColumns::author, GitLogColumns::date, GitLogColumns::hash}) {
        const bool shown = layout.shown.contains(column);
        setColumnHidden(column, !shown);
        if (shown && preferredWidths_.contains(column)) setColumnWidth(column, int(preferredWidths_.value(column)));
    }
    // The subject's width comes from the layout and is not a stored preference, so it is set for
    // the current viewport at each pass.
    setColumnWidth(GitLogColumns::subject, int(layout.subjectWidth));
    isLayingOut_ = false;
}

// Keeps the width the user dragged for author, date or hash and lays out again, which recomputes
// the subject's width. A drag of the subject column itself is not stored and lasts only until the
// next layout.
void GitLogTable::columnResized(int column, int width) {
    if (isLayingOut_ || column == GitLogColumns::subject) return;
    preferredWidths_[GitLogColumns::Column(column)] = width;
    layoutColumns();
}

void GitLogTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    layoutColumns();
}

void GitLogTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    const int count = model_.rowCount();
    int last = rowAt(viewport()->height() - 1);
    // rowAt gives -1 when the rows end above the viewport's bottom edge, which means the last row
    // is in view.
    if (last < 0) last = count - 1;
    // If loadMoreDistance were 50, then with 200 rows the call would come once row 149 is visible.
    // It repeats with each further scroll step in that range, so loadMore has to bear being called
    // again while a load is under way.
    if (last + 1 >= count - loadMoreDistance && actions_.loadMore) actions_.loadMore();
}

void GitLogTable::selectionMoved() {
    if (isApplyingSelection_) return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
    // The selection model promises no order, so the rows are sorted and the hashes are reported
    // from top to bottom.
    std::sort(rows.begin(), rows.end());
    QStringList hashes;
    for (int row : rows)
        if (std::size_t(row) < model_.commits().size()) hashes << model_.commits()[std::size_t(row)].hash;
    if (actions_.select) actions_.select(hashes);
}

// Makes the selection match the given hashes without reporting it. Hashes that are not loaded are
// skipped and doubles dropped, so hits on rows 7, 3 and 3 select 3 and 7. If no hash is found, the
// selection is cleared.
void GitLogTable::selectCommits(const QStringList& selection) {
    QList<int> rows;
    for (const QString& hash : selection)
        if (const std::optional<int> row = model_.rowOf(hash)) rows << *row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> current;
    for (const QModelIndex& index : selectionModel()->selectedRows()) current << index.row();
    std::sort(current.begin(), current.end());
    // An unchanged selection returns before the scrolling below; otherwise every update would pull
    // the view back to the selected row.
    if (rows == current) return;
    isApplyingSelection_ = true;
    QItemSelection chosen;
    // Spans all columns, because selectedRows lists a row only if every column of it is selected.
    for (int row : rows) chosen.select(model_.index(row, 0), model_.index(row, GitLogColumns::count - 1));
    selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    isApplyingSelection_ = false;
    if (!rows.isEmpty()) scrollTo(model_.index(rows.front(), 0));
}

// A click on a selected row applies to the whole selection, a click elsewhere to that row alone.
// With rows 2, 4 and 5 selected, row 4 gives three targets in row order and row 3 gives one. No
// value is returned for a click outside the rows or without a menu callback.
std::optional<std::vector<GitLogMenuEntry>> GitLogTable::menuAt(int row) const {
    const auto& commits = model_.commits();
    if (row < 0 || std::size_t(row) >= commits.size() || !actions_.menu) return std::nullopt;
    const GitCommit& clicked = commits[std::size_t(row)];
    std::vector<GitCommit> targets;
    if (selectionModel()->isRowSelected(row, {})) {
        QList<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
        std::sort(rows.begin(), rows.end());
        for (int selected : rows)
            if (std::size_t(selected) < commits.size()) targets.push_back(commits[std::size_t(selected)]);
    } else {
        targets.push_back(clicked);
    }
    return actions_.menu(clicked, targets);
}

void GitLogTable::contextMenuEvent(QContextMenuEvent* event) {
    // Below the last row rowAt gives -1, for which menuAt has no entries, so no menu opens there.
    const std::optional<std::vector<GitLogMenuEntry>> entries = menuAt(rowAt(event->pos().y()));
    if (!entries || entries->empty()) return;
    QMenu menu(this);
    for (const GitLogMenuEntry& entry : *entries) {
        if (entry.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(GitBranchActions::menuText(entry.title));
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, &menu, entry.action);
    }
    // Blocks until the menu closes, so the menu on the stack and the entries live long enough for
    // the chosen action to run.
    menu.exec(event->globalPos());
}
