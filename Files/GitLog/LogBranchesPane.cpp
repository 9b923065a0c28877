/*
 * Fills a list with the log's branch filters and keeps its selected row in step with the
 * controller's filter. The controller's branches become rows that carry a tag; the tag of a row
 * the user selects is turned back into a filter and set on the controller, whose filterChanged
 * signal marks the matching row again. While the code itself changes the rows or the selection,
 * isShowing_ is set, so that this doesn't come back as a choice of the user's. The context menu
 * finds its branch through the same tags.
 */
#include "Files/GitLog/LogBranchesPane.h"

#include "Files/GitDialogs/GitBranchActions.h"
#include "Files/GitLog/GitLogStyle.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>

namespace {

// These share one string space with the ref names, so branch() tests for them before it searches
// the lists.
const QString allTag = QStringLiteral("all");
const QString headTag = QStringLiteral("head");

}  // namespace

LogBranchesPane::LogBranchesPane(std::shared_ptr<GitLogController> controller, std::optional<Project> project,
                                 SourceControlModel& sourceControl, QWidget* parent)
    : QListWidget(parent), controller_(std::move(controller)), project_(std::move(project)),
      sourceControl_(sourceControl) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(14, 14));
    viewport()->setAutoFillBackground(false);
    setFont(ControlPainting::designFont(font(), GitLogStyle::calloutPoints));
    // The controller is shared and may outlive the pane. With the pane as context the connections
    // end with it, and the guarded pointer reads null once it is gone.
    const QPointer<LogBranchesPane> self(this);
    connect(controller_.get(), &GitLogController::branchesChanged, this, [self] {
        if (self) self->rebuild();
    });
    connect(controller_.get(), &GitLogController::filterChanged, this, [self] {
        if (self) self->showSelection();
    });
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { selectionMoved(); });
    rebuild();
}

// showSelection() compares this text with the rows' tags, so a ref filter is marked only when its
// revision equals a listed refname.
QString LogBranchesPane::tag(const GitLogFilter::Branch& branch) {
    if (const auto* ref = std::get_if<GitLogFilter::Ref>(&branch)) return ref->revision;
    return std::holds_alternative<GitLogFilter::All>(branch) ? allTag : headTag;
}

std::optional<GitLogFilter::Branch> LogBranchesPane::branch(const std::optional<QString>& tag,
                                                            const GitBranchList& branches) {
    if (!tag) return std::nullopt;
    if (*tag == allTag) return GitLogFilter::All{};
    if (*tag == headTag) return GitLogFilter::Head{};
    for (const auto* list : {&branches.local, &branches.remote})
        for (const GitBranchList::Branch& branch : *list)
            if (branch.refname == *tag) return GitLogFilter::Ref{*tag, branch.name};
    // A ref in neither list, such as a branch that has gone since the rows were built, still gives
    // a filter, with the ref itself as its name.
    return GitLogFilter::Ref{*tag, *tag};
}

bool LogBranchesPane::event(QEvent* event) {
    // The rows' symbols are drawn in the ink: again whenever it changes.
    if (event->type() == ViewEnvironment::changeEvent()) rebuild();
    return QListWidget::event(event);
}

void LogBranchesPane::rebuild() {
    // Set before clear(), which drops the selection: selectionMoved() would otherwise answer that
    // in the middle of the rebuild.
    isShowing_ = true;
    clear();
    const QColor ink = ViewEnvironment::ink(*this, InkLevel::secondary);
    const qreal ratio = devicePixelRatioF();
    // A handful of symbols for any number of rows: each drawn once and shared.
    QHash<QString, QIcon> icons;
    const auto icon = [&](const QString& symbol) {
        auto found = icons.find(symbol);
        if (found == icons.end()) {
            // Drawn in device pixels and then marked with the ratio: at a ratio of 2 the image is
            // 28 by 28 and still takes 14 by 14 in the row.
            QPixmap pixmap = QPixmap::fromImage(Platform::SymbolImage::render(symbol, QSize(14, 14) * ratio, ink));
            pixmap.setDevicePixelRatio(ratio);
            found = icons.insert(symbol, QIcon(pixmap));
        }
        return *found;
    };
    const auto row = [&](const QString& title, const QString& symbol, const QString& rowTag) {
        auto* item = new QListWidgetItem(icon(symbol), title, this);
        item->setData(tagRole, rowTag);
        // Only the height counts here. With a width of 0 a long name doesn't widen the list but is
        // elided.
        item->setSizeHint(QSize(0, GitLogStyle::rowHeight));
        return item;
    };
    const auto header = [&](const QString& title) {
        auto* item = new QListWidgetItem(title, this);
        // Without flags a header can be neither selected nor enabled, and showSelection() tells
        // headers from rows by this.
        item->setFlags(Qt::NoItemFlags);
        QFont font = item->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        font.setWeight(QFont::DemiBold);
        item->setFont(font);
        item->setSizeHint(QSize(0, GitLogStyle::rowHeight + 4));
    };
    row(tr("All Branches"), QStringLiteral("square.stack.3d.up"), allTag);
    row(tr("HEAD (Current Branch)"), QStringLiteral("scope"), headTag);
    const GitBranchList& branches = controller_->branches();
    if (!branches.local.empty()) {
        header(tr("Local"));
        for (const GitBranchList::Branch& branch : branches.local) {
            QListWidgetItem* item = row(visibleName(branch.name),
                                        branch.isCurrent ? QStringLiteral("checkmark.circle.fill")
                                                         : QStringLiteral("arrow.triangle.branch"),
                                        branch.refname);
            if (branch.isCurrent) {
                QFont font = item->font();
                font.setWeight(QFont::DemiBold);
                item->setFont(font);
            }
            // For a branch "main" that follows "origin/main" the tip reads "main → origin/main".
            const QString tip = branch.upstream ? branch.name + QStringLiteral(" → ") + *branch.upstream : branch.name;
            item->setToolTip(plainToolTip(visibleName(tip)));
        }
    }
    if (!branches.remote.empty()) {
        header(tr("Remote"));
        for (const GitBranchList::Branch& branch : branches.remote)
            row(visibleName(branch.name), QStringLiteral("cloud"), branch.refname);
    }
    isShowing_ = false;
    // clear() dropped the selection, so the row of the current filter has to be marked anew.
    showSelection();
}

// Marks the row of the controller's filter, or none when no row has its tag. The flag keeps
// selectionMoved() from taking the change for a click. It ends up false whatever it was before, so
// rebuild() calls this only after its own work is done.
void LogBranchesPane::showSelection() {
    isShowing_ = true;
    const QString wanted = tag(controller_->filter().branch);
    QListWidgetItem* shown = nullptr;
    for (int index = 0; index < count(); ++index)
        if (item(index)->data(tagRole).toString() == wanted && item(index)->flags() != Qt::NoItemFlags)
            shown = item(index);
    if (shown)
        setCurrentItem(shown, QItemSelectionModel::ClearAndSelect);
    else
        clearSelection();
    isShowing_ = false;
}

void LogBranchesPane::selectionMoved() {
    if (isShowing_) return;
    const QList<QListWidgetItem*> selected = selectedItems();
    const std::optional<QString> chosen =
        selected.isEmpty() ? std::nullopt : std::optional(selected.front()->data(tagRole).toString());
    const std::optional<GitLogFilter::Branch> branch = LogBranchesPane::branch(chosen, controller_->branches());
    if (!branch) {
        // A click on empty space keeps the filter, and its row stays marked.
        showSelection();
        return;
    }
    // Starts from a copy of the current filter, so that only the branch changes and its other
    // settings stay.
    GitLogFilter filter = controller_->filter();
    filter.branch = *branch;
    controller_->setFilter(std::move(filter));
}

// Gives null for no item, for a header, which has no tag, and for the two fixed rows, whose tags
// aren't ref names. The pointer leads into the controller's own lists, so use it at once and don't
// keep it past a change of branches.
const GitBranchList::Branch* LogBranchesPane::branchAt(QListWidgetItem* item) const {
    if (!item) return nullptr;
    const QString rowTag = item->data(tagRole).toString();
    for (const auto* list : {&controller_->branches().local, &controller_->branches().remote})
        for (const GitBranchList::Branch& branch : *list)
            if (branch.refname == rowTag) return &branch;
    return nullptr;
}

std::unique_ptr<QMenu> LogBranchesPane::menuAt(int row) {
    const GitBranchList::Branch* branch = branchAt(item(row));
    if (!branch || !project_) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // The last argument runs the action it is handed straight away, with nothing before or after
    // it.
    GitBranchActions::addItems(*menu, *branch, controller_->branches(), *project_, sourceControl_,
                               [](const std::function<void()>& action) { action(); });
    return menu;
}

void LogBranchesPane::contextMenuEvent(QContextMenuEvent* event) {
    // On empty space itemAt() gives null, its row is -1 and item(-1) is null again, so menuAt()
    // returns no menu.
    const std::unique_ptr<QMenu> menu = menuAt(row(itemAt(event->pos())));
    if (menu && !menu->isEmpty()) menu->exec(event->globalPos());
}
