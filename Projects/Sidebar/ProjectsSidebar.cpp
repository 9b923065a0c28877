/*
 * Shows projects, tasks and sessions as a flat list of painted rows and turns clicks, menus, drags
 * and the model's requests into calls on the ProjectsModel. A change of sections, query,
 * arrangement or collapsed projects leads to rebuild, which arranges the search index, replaces
 * the rows and finds the selection again by ID, because row numbers do not survive it. The
 * selection and the collapsed set live here, and edits made here are announced by signals. Dialogs
 * follow the sheet presented by the model. Before sessions close, the selection is worked out anew
 * while the model still holds them.
 */
#include "Projects/Sidebar/ProjectsSidebar.h"

#include "Platform/Bundle.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "TolvaUI/ShowInFiles.h"
#include "Platform/UserDefaults.h"
#include "Projects/Creation/AddProjectView.h"
#include "Projects/Creation/FolderDrop.h"
#include "Projects/Creation/LauncherView.h"
#include "Projects/Creation/NewTaskView.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarChrome.h"
#include "Projects/Sidebar/SidebarDialogs.h"
#include "Projects/Panes/TabReference.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Settings/SettingsPane.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

using ControlPainting::withOpacity;

namespace {

QString bundleID() { return Platform::Bundle::main().identifier().value_or(Platform::Bundle::releaseIdentifier()); }

// The bundle identifier is part of the type, so an app with another identifier does not take these
// drags for its own projects.
QString projectReferenceType() {
    static const QString type = bundleID() + QStringLiteral(".project-reference");
    return type;
}

QString tabReferenceType() {
    static const QString type = TabReference::dataType(bundleID());
    return type;
}

// Gives null when the row holds another kind of content. The pointer leads into the row itself, so
// it must not be kept across a change of the rows.
template <typename Row>
const Row* rowAs(const SidebarListRow& row) {
    return std::get_if<Row>(&row.content);
}

// Used both for starting a drag and for accepting a drop, so guest projects and the Terminals
// project can be neither moved nor used as a target.
bool isReorderable(const SidebarProjectRow& row) { return !row.section.isGuest && !row.section.project.isTerminal(); }

// Whether anything in the rows moves with the clock.
bool animates(const QList<SidebarListRow>& rows) {
    // rebuild takes the viewport off the clock when this gives false, so a new kind of moving row
    // needs its own test here, or it may stand still.
    return std::ranges::any_of(rows, [](const SidebarListRow& row) {
        if (const auto* item = rowAs<SidebarRow>(row))
            return shownStatus(item->item) == AgentStatus::working ||
                   std::ranges::any_of(item->item.subagents, [](const Subagent& subagent) {
                       return subagent.status == AgentStatus::working || subagent.status == AgentStatus::needsInput;
                   });
        if (const auto* worktree = rowAs<SidebarWorktreeRow>(row))
            return worktree->task && worktree->task->state && worktree->task->state->kind == TaskState::Kind::preparing;
        if (const auto* heading = rowAs<SidebarMachineHeading>(row))
            return heading->mark() == SidebarMachineHeading::Mark::spinning;
        // A collapsed project stands for its hidden items, so their work counts here. When it is
        // open, the items' own rows answer for themselves.
        if (const auto* project = rowAs<SidebarProjectRow>(row))
            return project->isCollapsed && std::ranges::any_of(project->section.items, [](const SidebarItem& item) {
                       return item.agent && item.status == AgentStatus::working;
                   });
        return false;
    });
}

// Gives a future that finishes on the executor after the delay. QPromise can only be moved, so a
// shared pointer makes the callback copyable and keeps the promise alive until it runs.
QFuture<void> after(Platform::MainExecutor& executor, std::chrono::milliseconds delay) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    executor.schedule(delay, [promise] { promise->finish(); });
    return future;
}

}  // namespace

// Paints each row from its content; the rows have no look of their own for selection, so
// the delegate lays a quiet rounded fill under a selected one.
class ProjectsSidebar::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(ProjectsSidebar& sidebar) : QStyledItemDelegate(&sidebar), sidebar_(sidebar) {}

    SidebarPaint paintFor() const { return SidebarPaint::of(*sidebar_.viewport(), sidebar_.clock_, sidebar_.desktop_); }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The height includes the gap above the row, which paint and contentRect both take off
        // again: a row 30 high with a gap of 8 leaves 22 for its content.
        return {0, sidebar_.rows().row(index.row()).height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int rowIndex = index.row();
        const SidebarListRow& row = sidebar_.rows().row(rowIndex);
        const SidebarPaint paint = paintFor();
        const QRectF rect = QRectF(option.rect).adjusted(0, row.gapAbove, 0, 0);
        painter->save();
        // A row without a selection ID gets no fill, even if the view marks it as selected.
        if (option.state & QStyle::State_Selected && row.selectionID) {
            painter->setRenderHint(QPainter::Antialiasing);
            ControlPainting::fillRounded(*painter, rect.adjusted(-padding, 1, padding, -1), 6,
                                         withOpacity(paint.ink.primary, 0.1));
        }
        const bool hovering = sidebar_.isHovering(rowIndex);
        const std::optional<QPointF> pointer = sidebar_.hoverPoint(rowIndex);
        // The branch is chosen at compile time by content type. A new type without a branch of its
        // own must offer paint with these three arguments, or the code does not build.
        std::visit(
            [&](const auto& content) {
                using Row = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Row, SidebarProjectRow>) {
                    std::optional<SidebarProjectRow::Button> over;
                    for (const auto& spot : content.buttons(rect))
                        if (pointer && spot.rect.contains(*pointer)) over = spot.button;
                    content.paint(*painter, rect, paint, hovering, over, sidebar_.dropEdge(rowIndex));
                } else if constexpr (std::is_same_v<Row, SidebarWorktreeRow>) {
                    content.paint(*painter, rect, paint, hovering,
                                  pointer && content.newTerminalButton(rect).contains(*pointer));
                } else {
                    content.paint(*painter, rect, paint);
                }
            },
            row.content);
        painter->restore();
    }

    // Buttons are matched by the point within the row, so one row can give several tips. An empty
    // string means no tip, which viewportEvent takes as the order to hide the one showing.
    QString tooltip(int rowIndex, const QRectF& rect, const QPointF& point) const {
        const SidebarListRow& row = sidebar_.rows().row(rowIndex);
        const SidebarPaint paint = paintFor();
        return std::visit(
            [&](const auto& content) -> QString {
                using Row = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Row, SidebarProjectRow>)
                    return content.tooltip(point, rect, paint, sidebar_.isHovering(rowIndex));
                if constexpr (std::is_same_v<Row, SidebarWorktreeRow>) {
                    if (content.newTerminalButton(rect).contains(point)) return QStringLiteral("New Terminal");
                    return content.tooltip();
                }
                if constexpr (std::is_same_v<Row, SidebarRow>) return content.tooltip(point, rect, paint);
                if constexpr (std::is_same_v<Row, SidebarMachineHeading>) return content.tooltip();
                return {};
            },
            row.content);
    }

    static constexpr int padding = 6;

private:
    ProjectsSidebar& sidebar_;
};

ProjectsSidebar::ProjectsSidebar(ProjectsModel& model, const Source& source, Platform::UserDefaults& defaults,
                                 IndicatorClock& clock, Platform::DesktopSettings& desktop, QWidget* parent)
    : QTreeView(parent), model_(model), source_(source), defaults_(defaults), clock_(clock), desktop_(desktop),
      executor_(&Platform::MainExecutor::main()), rows_(new ProjectsSidebarModel(this)), delegate_(new Delegate(*this)),
      header_(new SidebarHeader(defaults, this)),
      emptyText_(new QLabel(QStringLiteral("Projects and their agents appear here."), viewport())) {
    // The view owns neither its model nor its delegate through these calls; both were created with
    // the sidebar as parent and go with it.
    setModel(rows_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // Rows differ in height, and uniform heights would give them all the height of one row.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click selects a row without taking the keyboard focus from the pane.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is down, and the row under the pointer
    // would not be known.
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setContentsMargins(0, 0, 0, 0);

    emptyText_->setFont(ControlPainting::designFont(font(), 12));
    emptyText_->setContentsMargins(16, 4, 16, 0);
    emptyText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    emptyText_->setWordWrap(true);
    // The label covers the whole viewport, so it has to let mouse events through to the list.
    emptyText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyText_->hide();

    // The rows are still the same ones, so a new layout is enough. It is delayed, which joins
    // several height changes into one pass.
    connect(rows_, &ProjectsSidebarModel::heightsChanged, this, [this] { scheduleDelayedItemsLayout(); });
    connect(header_, &SidebarHeader::queryChanged, this, [this] { rebuild(); });
    connect(header_, &SidebarHeader::arrangementChanged, this, [this] { rebuild(); });
    connect(header_, &SidebarHeader::submitted, this, &ProjectsSidebar::submitSearch);
    connect(header_, &SidebarHeader::heightChanged, this, &ProjectsSidebar::placeChrome);
    connect(header_, &SidebarHeader::newRequested, this,
            [this] { model_.setPresentedSheet(ProjectsSheet::launcher()); });
    followRequests();
    rebuild();
}

// The clock is only borrowed and may outlive the sidebar, so the viewport is taken off it while it
// still exists.
ProjectsSidebar::~ProjectsSidebar() { clock_.detach(viewport()); }

// Connects the model's changes to the sidebar. The request handlers get no value from the signal;
// they read the model and do nothing when the request has been cleared.
void ProjectsSidebar::followRequests() {
    connect(&model_, &ProjectsModel::searchRequestChanged, this, [this] {
        if (model_.searchRequest()) header_->requestSearch();
    });
    connect(&model_, &ProjectsModel::presentedSheetChanged, this, &ProjectsSidebar::showSheet);
    connect(&model_, &ProjectsModel::renameRequestChanged, this, [this] {
        if (const std::optional<RenameRequest>& request = model_.renameRequest()) renameTerminal(request->sessionID);
    });
    connect(&model_, &ProjectsModel::closeRequestChanged, this, [this] {
        const std::optional<CloseRequest>& request = model_.closeRequest();
        if (!request) return;
        // A confirmed request skips the question about busy sessions; the others go through
        // askClose.
        if (request->isConfirmed)
            closeNow(request->sessionIDs);
        else
            askClose(request->sessionIDs);
    });
    connect(&model_, &ProjectsModel::errorChanged, this, [this] {
        if (const std::optional<ProjectsError>& error = model_.error())
            showAlert(SidebarAlert::error(*error), [this](qsizetype) { model_.setError(std::nullopt); });
    });
    connect(&model_, &ProjectsModel::selectionRequestChanged, this, [this] {
        const std::optional<SelectionRequest>& request = model_.selectionRequest();
        if (!request) return;
        const std::optional<Session> session = model_.session(request->sessionID);
        if (!session) return;
        // A session in a collapsed project has no row to highlight. remove tells whether the
        // project was collapsed, and the rebuild has to come before writeSelection looks for the
        // row.
        if (collapsed_.remove(session->projectID)) {
            emit collapsedEdited(collapsed_);
            rebuild();
        }
        writeSelection(session->id);
    });
    // The sections come through setSections. These signals cover what rebuild reads from the model
    // itself, such as whether it has loaded.
    for (const auto changed : {&ProjectsModel::isLoadedChanged, &ProjectsModel::sessionsChanged,
                               &ProjectsModel::projectsChanged, &ProjectsModel::tasksChanged})
        connect(&model_, changed, this, [this] { rebuild(); });
}

// Brings the dialog in line with the model's presented sheet: the one showing is closed first,
// then the wanted one is opened, if there is one.
void ProjectsSidebar::showSheet() {
    if (QDialog* shown = std::exchange(sheet_, nullptr)) {
        // Disconnected before closing, since the finished handler below would clear the presented
        // sheet and so lose the one just asked for.
        shown->disconnect(this);
        shown->close();
    }
    const std::optional<ProjectsSheet>& wanted = model_.presentedSheet();
    if (!wanted) return;
    QDialog* dialog = nullptr;
    switch (wanted->kind) {
    case ProjectsSheet::Kind::launcher: dialog = new LauncherView(model_, this); break;
    case ProjectsSheet::Kind::newTask: dialog = new NewTaskView(model_, wanted->project, defaults_, this); break;
    case ProjectsSheet::Kind::addProject:
        dialog = new AddProjectView(model_, wanted->directory, wanted->machine, wanted->moving, this);
        break;
    }
    ViewEnvironment::setStandardInk(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Runs when the user ends the dialog. sheet_ is cleared before the model, so when the model's
    // change leads back to showSheet there is no dialog left to close a second time.
    connect(dialog, &QDialog::finished, this, [this] {
        sheet_ = nullptr;
        model_.setPresentedSheet(std::nullopt);
    });
    sheet_ = dialog;
    // open returns at once, unlike exec. The dialog then lives on its own and deletes itself when
    // closed.
    dialog->open();
}

void ProjectsSidebar::setSections(QList<SidebarSection> sections) {
    index_ = SidebarSearchIndex(std::move(sections), index_);
    rebuild();
}

const QList<SidebarSection>& ProjectsSidebar::sections() const { return index_.sections(); }

// Takes a selection from outside and emits nothing. Edits made in the sidebar go through
// writeSelection, which emits selectionEdited, so an owner that sets the value here does not get
// it echoed back.
void ProjectsSidebar::setSelectedID(const std::optional<QUuid>& id) {
    selection_ = id;
    showSelection();
}

void ProjectsSidebar::setCollapsed(QSet<QUuid> collapsed) {
    // An owner that hands back the set it got from collapsedEdited causes no second rebuild.
    if (collapsed == collapsed_) return;
    collapsed_ = std::move(collapsed);
    rebuild();
}

void ProjectsSidebar::setGuestActions(std::optional<GuestSidebarActions> actions) { guest_ = std::move(actions); }

// Kept as a pointer and used by a task deletion after its sessions have closed, so the executor
// has to outlive a deletion under way.
void ProjectsSidebar::setTaskExecutor(Platform::MainExecutor& executor) { executor_ = &executor; }

SidebarArrangement ProjectsSidebar::arrangement() const {
    return SidebarArrangement::stored(defaults_, header_->query());
}

// Makes the whole list anew from the index, the header's query and the collapsed set. The order
// matters: the rows come first, then the selection and the clock that depend on them, then the
// labels, and placeChrome last, because a new label has no geometry yet.
void ProjectsSidebar::rebuild() {
    const SidebarArrangement arrangement = this->arrangement();
    arranged_ = arrangement.arrange(index_);
    rows_->setRows(sidebarListRows(arranged_, arrangement, collapsed_, model_));
    showSelection();
    if (animates(rows_->rows()))
        clock_.attach(viewport());
    else
        clock_.detach(viewport());

    // Waits for the model to have loaded, so a list still being read is not shown as an empty one.
    emptyText_->setVisible(model_.isLoaded() && index_.sections().isEmpty());
    // The label holds the query it was made for, so each rebuild makes a new one when needed.
    // Deleting null does nothing.
    delete noResults_;
    noResults_ = nullptr;
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window is not on screen, and both texts could then be put up together.
    if (emptyText_->isHidden() && arranged_.findsNothing) {
        noResults_ = EmptyState::noResults(header_->query(), viewport());
        noResults_->setAttribute(Qt::WA_TransparentForMouseEvents);
        noResults_->show();
    }
    placeChrome();
    viewport()->update();
}

// At most one of the two labels is up, since rebuild makes noResults_ only while emptyText_ is
// hidden. Null means that the rows are all there is to see.
QWidget* ProjectsSidebar::overlay() const {
    if (!emptyText_->isHidden()) return emptyText_;
    return noResults_;
}

// The header is a child of the view and lies in the viewport's top margin: 40 high in a view of
// 600, it leaves 560 for the rows. The margin is set before the labels take the viewport's size,
// or they would get the old one.
void ProjectsSidebar::placeChrome() {
    const int headerHeight = header_->sizeHint().height();
    header_->setGeometry(0, 0, width(), headerHeight);
    setViewportMargins(0, headerHeight, 0, 0);
    emptyText_->setGeometry(viewport()->rect());
    if (noResults_) noResults_->setGeometry(viewport()->rect());
}

void ProjectsSidebar::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    placeChrome();
}

// Highlights the row of the stored ID. The ID stays stored when no row has it, as in a collapsed
// project or a filtered list, so the highlight comes back together with the row.
void ProjectsSidebar::showSelection() {
    const std::optional<int> row = selection_ ? rows_->rowSelecting(*selection_) : std::nullopt;
    if (!row) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = rows_->index(*row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// The one way an edit made here changes the selection: store, highlight, then tell the owner. The
// signal goes out even when the value is the same as before.
void ProjectsSidebar::writeSelection(const std::optional<QUuid>& selection) {
    selection_ = selection;
    showSelection();
    emit selectionEdited(selection_);
}

// Decides what choosing an ID leads to. It is looked up among the tasks first, then among
// worktrees without a task, and is otherwise taken as it stands. An empty ID clears the selection.
void ProjectsSidebar::select(const std::optional<QUuid>& id) {
    if (!id) {
        writeSelection(std::nullopt);
        return;
    }
    for (const SidebarSection& section : index_.sections()) {
        for (const SidebarTask& task : section.tasks) {
            if (task.task.id != *id) continue;
            // A task still being prepared cannot be selected. The stored selection stays, and
            // showSelection puts the highlight back on it.
            if (task.state && task.state->kind == TaskState::Kind::preparing) {
                showSelection();
                return;
            }
            // The only state left here is failed, so the alert with its choices opens and the
            // selection stays where it was.
            if (task.state) {
                showSelection();
                showFailedTask(task);
                return;
            }
            writeSelection(id);
            return;
        }
    }
    for (const SidebarSection& section : index_.sections()) {
        for (const SidebarWorktreeGroup& group : section.worktreeGroups()) {
            // Groups with a task were dealt with in the loop above, so only plain worktrees are
            // matched here.
            if (!group.worktree || group.task || group.workspaceID() != *id) continue;
            // A worktree with sessions hands the selection to its first one; only an empty
            // worktree is selected itself.
            writeSelection(group.items.isEmpty() ? *id : group.items.front().id);
            return;
        }
    }
    writeSelection(id);
}

void ProjectsSidebar::submitSearch() {
    // The target was worked out by the last rebuild for the current query. Without one, submitting
    // leaves the selection alone.
    if (arranged_.submitTarget) writeSelection(arranged_.submitTarget);
}

void ProjectsSidebar::reorder(const QUuid& dragged, const QUuid& target, bool above) {
    // After the drop handler has returned, since the move rebuilds the rows under the drag.
    QMetaObject::invokeMethod(
        &model_,
        [model = QPointer(&model_), dragged, target, above] {
            if (model) model->reorderProject(dragged, target, above);
        },
        Qt::QueuedConnection);
}

void ProjectsSidebar::toggleCollapse(const QUuid& project) {
    // remove gives false when the project was not collapsed, and only then is it inserted, so one
    // call flips the state either way.
    if (!collapsed_.remove(project)) collapsed_.insert(project);
    emit collapsedEdited(collapsed_);
    rebuild();
}

// The row's rectangle in viewport coordinates without the gap above it. Hit tests and drop edges
// are measured from this top.
QRectF ProjectsSidebar::contentRect(int row) const {
    const QRect rect = visualRect(rows_->index(row, 0));
    return QRectF(rect).adjusted(0, rows_->row(row).gapAbove, 0, 0);
}

std::optional<QPointF> ProjectsSidebar::hoverPoint(int row) const {
    if (!hovered_ || hovered_->row != row) return std::nullopt;
    return hovered_->point;
}

// Repaints the row left and the row entered. When both are the same it is still repainted, since
// the button under the pointer may have changed.
void ProjectsSidebar::setHovered(std::optional<int> row, const QPointF& point) {
    const std::optional<int> before = hovered_ ? std::optional(hovered_->row) : std::nullopt;
    hovered_ = row ? std::optional(Hover{*row, point}) : std::nullopt;
    // The earlier row may lie past the end once a rebuild has shortened the list, so it is checked
    // against the count.
    for (const std::optional<int>& changed : {before, row})
        if (changed && *changed < rows_->rowCount()) viewport()->update(visualRect(rows_->index(*changed, 0)));
}

// Carries out a press at a point in a row. Buttons come first and end the handling, so pressing
// one does not select the row as well.
void ProjectsSidebar::press(int row, const QPointF& point) {
    const SidebarListRow& pressed = rows_->row(row);
    const QRectF rect = contentRect(row);
    if (const auto* project = rowAs<SidebarProjectRow>(pressed)) {
        // Copied, because the actions below can rebuild the rows and leave `project` pointing at
        // nothing.
        const Project target = project->section.project;
        for (const SidebarProjectRow::ButtonSpot& spot : project->buttons(rect)) {
            // Buttons react only in the hovered row. mousePressEvent sets the hover before calling
            // here, so a press with no move before it works too.
            if (!isHovering(row) || !spot.rect.contains(point)) continue;
            switch (spot.button) {
            case SidebarProjectRow::Button::newTask: model_.setPresentedSheet(ProjectsSheet::newTask(target.id)); break;
            case SidebarProjectRow::Button::newTerminal:
                // A guest project's sessions are not made by the model, so the request goes to the
                // guest actions, and nothing happens when there are none.
                if (!project->section.isGuest)
                    model_.newTerminal(target.id);
                else if (guest_ && guest_->newSession)
                    guest_->newSession(target.id, std::nullopt);
                break;
            case SidebarProjectRow::Button::close: confirmClose(target); break;
            case SidebarProjectRow::Button::toggle: toggleCollapse(target.id); break;
            }
            return;
        }
    }
    if (const auto* worktree = rowAs<SidebarWorktreeRow>(pressed);
        worktree && isHovering(row) && worktree->newTerminalButton(rect).contains(point)) {
        model_.newTerminal(worktree->task->task.id);
        return;
    }
    // Rows without a selection ID ignore the press.
    if (pressed.selectionID) select(pressed.selectionID);
}

// The base class is not called, so its own selecting and dragging do not run and select alone
// decides. Other buttons are ignored, so a right click opens a menu without moving the selection.
void ProjectsSidebar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    setHovered(index.row(), event->position());
    // By identity: the press itself may rebuild the rows.
    pressed_ = std::pair(rows_->row(index.row()).id, event->position().toPoint());
    press(index.row(), event->position());
}

// The second click of a pair counts as a press of its own: a double click on a project's toggle
// collapses and opens it again.
void ProjectsSidebar::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ProjectsSidebar::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? std::optional(index.row()) : std::nullopt, event->position());
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // A small slip of the hand is no drag. With a drag distance of 10, moving by 6 and 3 adds up
    // to 9 and does nothing, while 6 and 4 starts the drag.
    if ((event->position().toPoint() - pressed_->second).manhattanLength() < QApplication::startDragDistance()) return;
    // The press may have rebuilt the rows, so the number is looked up anew. If the row has gone,
    // no drag starts.
    const std::optional<int> row = rows_->rowOf(pressed_->first);
    // Cleared before the drag begins, so the moves that follow cannot start a second one from the
    // same press.
    pressed_.reset();
    if (row) dragRow(*row);
}

void ProjectsSidebar::mouseReleaseEvent(QMouseEvent*) { pressed_.reset(); }

void ProjectsSidebar::leaveEvent(QEvent* event) {
    setHovered(std::nullopt, {});
    QTreeView::leaveEvent(event);
}

// Starts a drag for a project that can be reordered or for a session; other rows carry no data and
// stay put. The two use different types, and the sidebar itself takes drops of the project type
// only.
void ProjectsSidebar::dragRow(int row) {
    const SidebarListRow& dragged = rows_->row(row);
    QMimeData* data = nullptr;
    if (const auto* project = rowAs<SidebarProjectRow>(dragged); project && isReorderable(*project))
        data = projectMimeData(project->section.project.id);
    else if (const auto* item = rowAs<SidebarRow>(dragged)) {
        data = new QMimeData;
        data->setData(tabReferenceType(), TabReference{item->item.id}.encoded());
    }
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const auto* project = rowAs<SidebarProjectRow>(dragged);
    // A project draws its own preview, while a session's is a picture of its row as it looks now.
    drag->setPixmap(project ? project->dragPreview(delegate_->paintFor())
                            : viewport()->grab(visualRect(rows_->index(row, 0))));
    // exec runs an event loop until the drop, and the rows can change meanwhile, so `dragged` and
    // `project` must not be used after it.
    drag->exec(Qt::MoveAction);
}

QMimeData* ProjectsSidebar::projectMimeData(const QUuid& project) {
    auto* data = new QMimeData;
    // The payload is a JSON object with the project's ID under "id", which draggedProject reads
    // back.
    data->setData(projectReferenceType(), QByteArray::fromStdString(nlohmann::json{{"id", project}}.dump()));
    return data;
}

// Reads a project's ID from dragged data. Another type, broken JSON, JSON that is no object and a
// missing or unusable ID all give an empty result, so a drop can be dropped from consideration
// without an error.
std::optional<QUuid> ProjectsSidebar::draggedProject(const QMimeData* data) {
    if (!data || !data->hasFormat(projectReferenceType())) return std::nullopt;
    const auto parsed = JsonCoding::parse(data->data(projectReferenceType()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // required throws on a bad field. The exception is caught here, so it does not escape into
    // Qt's event handling.
    try {
        return JsonCoding::required<QUuid>(*parsed, "id");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Finds the row and edge a project would land at. Only the type of the data is checked, since this
// runs for each move of the drag; the payload is read once, at the drop.
std::optional<ProjectsSidebar::DropSpot> ProjectsSidebar::projectDropSpot(const QMimeData* data,
                                                                          const QPoint& point) const {
    if (!data || !data->hasFormat(projectReferenceType())) return std::nullopt;
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return std::nullopt;
    const auto* project = rowAs<SidebarProjectRow>(rows_->row(index.row()));
    if (!project || !isReorderable(*project)) return std::nullopt;
    const QRectF rect = contentRect(index.row());
    // Measured from the top of the content: with the content at 100, a pointer at 108 gives 8. In
    // the gap above the row the value is negative.
    return DropSpot{index.row(), sidebarDropEdge(point.y() - rect.top(), rect.height())};
}

std::optional<SidebarDropEdge> ProjectsSidebar::dropEdge(int row) const {
    if (!dropSpot_ || dropSpot_->row != row) return std::nullopt;
    return dropSpot_->edge;
}

void ProjectsSidebar::setDropSpot(std::optional<DropSpot> spot) {
    // The values are compared only when both spots are set, so neither empty optional is read.
    const bool same = spot.has_value() == dropSpot_.has_value() &&
                      (!spot || (spot->row == dropSpot_->row && spot->edge == dropSpot_->edge));
    // Moves keep coming while the pointer rests on the same edge, and those need no repaint.
    if (same) return;
    dropSpot_ = spot;
    viewport()->update();
}

void ProjectsSidebar::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // Accepted by type alone, even where no drop is possible, because Qt sends move events only
    // after the enter event was accepted. dragMoveEvent then judges each position.
    if (data->hasFormat(projectReferenceType()) || data->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectsSidebar::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* data = event->mimeData();
    // Projects are tested before URLs, so a project drag gets a drop edge and is never taken for a
    // folder.
    if (data->hasFormat(projectReferenceType())) {
        const std::optional<DropSpot> spot = projectDropSpot(data, event->position().toPoint());
        setDropSpot(spot);
        if (!spot) {
            // Refuses only this position; the next move is judged anew.
            event->ignore();
            return;
        }
        // Reordering is a move whatever action the drag proposes, for instance when a modifier key
        // is held.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (data->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectsSidebar::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropSpot(std::nullopt);
    event->accept();
}

void ProjectsSidebar::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Cleared first, so no path through the drop leaves the edge drawn. The spot is then worked
    // out again from the position of the drop itself.
    setDropSpot(std::nullopt);
    if (data->hasFormat(projectReferenceType())) {
        const std::optional<DropSpot> spot = projectDropSpot(data, event->position().toPoint());
        if (!spot) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // A payload that is not a project reference changes nothing.
        if (const std::optional<QUuid> dragged = draggedProject(data))
            reorder(*dragged, rowAs<SidebarProjectRow>(rows_->row(spot->row))->section.project.id,
                    spot->edge == SidebarDropEdge::top);
        return;
    }
    // Takes the drop only when openFolders reports success; otherwise the source is told that
    // nothing was taken.
    if (data->hasUrls() && FolderDrop::openFolders(data->urls(), model_)) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

// Answers tooltip events itself, because tips depend on the point within a row. Returning true
// keeps the base class from showing a tip of its own; other events go on to it.
bool ProjectsSidebar::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip =
            index.isValid() ? delegate_->tooltip(index.row(), contentRect(index.row()), help->pos()) : QString();
        // Hides a tip left over from another spot when there is nothing to say here.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// Replaces the tree's own drawing of a row, so neither its branches nor its selection colour
// appear and the delegate paints everything.
void ProjectsSidebar::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    // Takes 10 off each side. In a row 200 wide the content runs from 10 to 190, and the selection
    // fill, 6 wider on both sides, from 4 to 196.
    row.rect = option.rect.adjusted(Delegate::padding + 4, 0, -(Delegate::padding + 4), 0);
    // The option handed in does not yet tell whether this row is selected, so the delegate would
    // otherwise leave out the fill.
    if (selectionModel()->isSelected(index)) row.state |= QStyle::State_Selected;
    delegate_->paint(painter, row, index);
}

// Shows an alert and passes on the index of the chosen button. The answer may come after the
// sidebar has gone, so it is dropped then; callers rely on this when their callbacks capture
// `this`. A negative index, meaning no button, calls nothing.
void ProjectsSidebar::showAlert(const SidebarAlert& alert, std::function<void(qsizetype button)> chosen) {
    AlertPresenter::current().present(window(), presentable(alert),
                                      [self = QPointer(this), chosen = std::move(chosen)](const AlertAnswer& answer) {
                                          if (self && chosen && answer.button >= 0) chosen(answer.button);
                                      });
}

// Shows an alert with a text field. Only button 0 hands on the text; any other answer leaves the
// name as it was.
void ProjectsSidebar::showRename(const SidebarAlert& alert, const QString& draft,
                                 std::function<void(const QString& name)> renamed) {
    AlertPresenter::current().present(window(), presentable(alert, draft),
                                      [self = QPointer(this), renamed = std::move(renamed)](const AlertAnswer& answer) {
                                          if (self && answer.button == 0) renamed(answer.fieldText);
                                      });
}

void ProjectsSidebar::showFailedTask(const SidebarTask& task) {
    // The indexes follow the order of the buttons in the alert, so the two must change together.
    // The task is copied, since its row may be gone when the answer comes. Deleting from here
    // skips the second question that requestTaskDeletion asks.
    showAlert(SidebarAlert::failedTask(task), [this, task = task.task](qsizetype button) {
        if (button == 0) model_.retryTask(task.id);
        if (button == 1) deleteTask(task);
    });
}

// Chooses the menu by the kind of row. Kinds without one give an empty menu, which
// contextMenuWidget turns into null, so no empty popup opens.
SidebarMenu ProjectsSidebar::contextMenu(int row) const {
    return std::visit(
        [this](const auto& content) -> SidebarMenu {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, SidebarMachineHeading>) {
                return machineHeadingMenu(content.heading, model_.remote != nullptr);
            } else if constexpr (std::is_same_v<Content, SidebarProjectRow>) {
                if (content.section.isGuest) return guestProjectMenu(content.section.project.id);
                return projectMenu(model_, content.section.project);
            } else if constexpr (std::is_same_v<Content, SidebarWorktreeRow>) {
                return taskMenu(content.task);
            } else if constexpr (std::is_same_v<Content, SidebarRow>) {
                const QUuid id = content.item.id;
                // openToTheSide gives a function to call later, or an empty one when that cannot
                // be done. Here only the difference matters, and nothing is opened.
                return sessionRowMenu(model_, id, bool(source_.openToTheSide(id)));
            } else {
                return {};
            }
        },
        rows_->row(row).content);
}

std::unique_ptr<QMenu> ProjectsSidebar::contextMenuWidget(int row) {
    const SidebarMenu entries = contextMenu(row);
    if (entries.isEmpty()) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    fillSidebarMenu(
        *menu, entries,
        [sidebar = QPointer(this)](const SidebarCommand& command) {
            if (sidebar) sidebar->perform(command);
        },
        [this](const SidebarCommand& command) { return canPerform(command); });
    return menu;
}

void ProjectsSidebar::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    // exec returns when the menu has closed, so the pointer keeps the menu alive for just that
    // long.
    if (std::unique_ptr<QMenu> menu = contextMenuWidget(index.row())) menu->exec(event->globalPos());
}

// Tells which commands have what they need. The menu is filled with this answer and perform asks
// again, so a new command that relies on an optional callback needs a case here.
bool ProjectsSidebar::canPerform(const SidebarCommand& command) const {
    using Kind = SidebarCommand::Kind;
    switch (command.kind) {
    case Kind::changeIcon: return bool(pickIcon);
    case Kind::machineSettings: return bool(header_->openSettings);
    case Kind::reconnectGuest: return guest_ && guest_->reconnect;
    case Kind::newGuestSession: return guest_ && guest_->newSession;
    default: return true;
    }
}

void ProjectsSidebar::perform(const SidebarCommand& command) {
    using Kind = SidebarCommand::Kind;
    // This check is what allows pickIcon, openSettings and the members of guest_ to be used below
    // without testing them again.
    if (!canPerform(command)) return;
    switch (command.kind) {
    case Kind::newTerminal: model_.newTerminal(command.id); break;
    case Kind::addSession:
        model_.addSession(folderURL(command.path), command.id, std::nullopt, QUuid::createUuid());
        break;
    case Kind::presentSheet: model_.setPresentedSheet(command.sheet); break;
    case Kind::reveal: ShowInFiles::reveal(command.path); break;
    case Kind::renameProject: renameProject(command.id, command.text); break;
    case Kind::changeIcon: pickIcon(command.id); break;
    case Kind::closeProject:
        // Commands carry IDs, not objects, so the project is looked up when the command runs. One
        // removed while the menu was open leads to nothing; tasks are handled alike.
        if (const std::optional<Project> project = model_.project(command.id)) confirmClose(*project);
        break;
    case Kind::removeProject:
        if (const std::optional<Project> project = model_.project(command.id)) confirmRemoval(*project);
        break;
    case Kind::closeSessions: askClose(command.sessions); break;
    case Kind::renameSession: renameTerminal(command.id); break;
    case Kind::moveSession: model_.moveSession(command.id, command.target); break;
    case Kind::openToTheSide:
        // Asked again, since what was possible when the menu opened may no longer be.
        if (const std::function<void()> open = source_.openToTheSide(command.id)) open();
        break;
    case Kind::retryTask: model_.retryTask(command.id); break;
    case Kind::deleteTask:
        if (const std::optional<ProjectTask> task = model_.task(command.id)) requestTaskDeletion(*task);
        break;
    case Kind::connect:
        if (model_.remote) model_.remote->connectMachine(command.id);
        break;
    case Kind::disconnect:
        if (model_.remote) model_.remote->disconnectMachine(command.id);
        break;
    case Kind::machineSettings:
        // The pane is stored before the settings open, so they can start on it.
        SettingsPanes::select(defaults_, SettingsPane::machines);
        header_->openSettings();
        break;
    case Kind::reconnectGuest: guest_->reconnect(command.id); break;
    case Kind::newGuestSession: guest_->newSession(command.id, command.agent); break;
    }
}

// Works out where the selection goes when these sessions close, and the project or task if one is
// given. It must run before the model closes anything, since the answer is read from the model and
// sections as they still are. An unchanged result emits nothing.
void ProjectsSidebar::reselect(const QSet<QUuid>& closing, const std::optional<QUuid>& removing) {
    const std::optional<QUuid> moved = reselectedID(model_, sections(), collapsed_, selection_, closing, removing);
    if (moved != selection_) writeSelection(moved);
}

void ProjectsSidebar::renameTerminal(const QUuid& id) {
    const std::optional<Session> session = model_.session(id);
    if (!session) return;
    const QString automatic = source_.automaticTitle(id);
    // The field starts with the stored name, or with the automatic title when there is none.
    showRename(SidebarAlert::renameTerminal(), session->name.value_or(automatic), [this, id](const QString& draft) {
        // Read again at the answer, because the name and the automatic title can change while the
        // alert is open. Whether a name is stored goes into the decision on what to save.
        const std::optional<Session> renamed = model_.session(id);
        const bool stored = renamed && renamed->name;
        const QString automatic = source_.automaticTitle(id);
        model_.renameSession(id, renamedTerminalName(draft, stored, automatic));
    });
}

void ProjectsSidebar::renameProject(const QUuid& project, const QString& name) {
    showRename(SidebarAlert::renameProject(), name,
               [this, project](const QString& draft) { model_.renameProject(project, draft); });
}

// Asks only when at least one session is busy. With none busy, or with an empty set, closing goes
// ahead at once.
void ProjectsSidebar::askClose(const QSet<QUuid>& sessions) {
    if (std::ranges::none_of(sessions, [this](const QUuid& session) { return source_.isBusy(session); })) {
        closeNow(sessions);
        return;
    }
    showAlert(SidebarAlert::closeTerminals(sessions.size()), [this, sessions](qsizetype button) {
        if (button == 0) closeNow(sessions);
    });
}

void ProjectsSidebar::closeNow(const QSet<QUuid>& sessions) {
    // The selection moves first, while the sessions are still in the model.
    reselect(sessions, std::nullopt);
    model_.closeSessions(sessions);
}

namespace {

// What closing a project would end: its sessions, and whether one of them is busy.
struct ProjectClosing {
    QSet<QUuid> sessions;
    bool isBusy = false;
};

ProjectClosing closing(const ProjectsModel& model, const Project& project, const ProjectsSidebar::Source& source) {
    ProjectClosing result;
    for (const Session& session : model.sessionsInProject(project.id)) {
        result.sessions.insert(session.id);
        // Once a busy session is found, the others are not asked, but their IDs are still
        // collected.
        result.isBusy = result.isBusy || source.isBusy(session.id);
    }
    return result;
}

}  // namespace

// Asks each time, busy or not, unlike askClose. The project's sessions are gathered when the alert
// opens, and the ID is copied because the Project reference may not last until the answer.
void ProjectsSidebar::confirmClose(const Project& project) {
    const ProjectClosing ending = closing(model_, project, source_);
    showAlert(SidebarAlert::closeProject(project.name, ending.isBusy),
              [this, ending, id = project.id](qsizetype button) {
                  if (button != 0) return;
                  reselect(ending.sessions, id);
                  model_.closeProject(id);
              });
}

// Works like confirmClose but ends in removeProject. The alert is also told whether the project
// has sessions at all.
void ProjectsSidebar::confirmRemoval(const Project& project) {
    const ProjectClosing ending = closing(model_, project, source_);
    showAlert(SidebarAlert::removeProject(project.name, !ending.sessions.isEmpty(), ending.isBusy),
              [this, ending, id = project.id](qsizetype button) {
                  if (button != 0) return;
                  reselect(ending.sessions, id);
                  model_.removeProject(id);
              });
}

namespace {

// Asks the worktree for uncommitted changes before the confirmation opens; the sidebar's own.
Platform::Task<> askTaskDeletion(ProjectsModel* model, ProjectTask task, bool isBusy,
                                 std::function<void(const TaskDeletionRequest&)> confirm) {
    // The task is a parameter by value, so it lives in the coroutine across the wait and can go
    // into the request afterwards.
    QFuture<std::optional<bool>> asking = model->taskHasChanges(task.id);
    const std::optional<bool> hasChanges = co_await Platform::awaitedOrDropped(asking);
    confirm(TaskDeletionRequest{task, hasChanges.value_or(false), isBusy});
}

// Closes the task's terminals, gives their programs a moment to end, then deletes the task; the
// model's own, so the deletion ends even when the sidebar goes meanwhile.
Platform::Task<> runTaskDeletion(QPointer<ProjectsSidebar> sidebar, ProjectsModel* model,
                                 Platform::MainExecutor* executor, ProjectTask task, QSet<QUuid> ids,
                                 std::function<void(const QString& branch)> keptBranch) {
    // A task without sessions has nothing to wait for, so its deletion starts without the pause of
    // half a second.
    if (!ids.isEmpty()) {
        QFuture<void> closing = model->closeSessions(ids);
        co_await Platform::awaitedOrDropped(closing);
        QFuture<void> pause = after(*executor, std::chrono::milliseconds(500));
        co_await Platform::awaitedOrDropped(pause);
    }
    QFuture<TaskDeletion> deleting = model->deleteTask(task.id);
    const TaskDeletion deletion = co_await Platform::awaitedOrDropped(deleting);
    // This check has to stay after the last wait: keptBranch captures the sidebar, which may have
    // gone during any of them. By now the deletion itself has ended either way.
    if (!sidebar) co_return;
    switch (deletion.kind) {
    case TaskDeletion::Kind::branchKept: keptBranch(deletion.text); break;
    case TaskDeletion::Kind::failed: model->setError(ProjectsError::taskDeletionFailed(deletion.text)); break;
    case TaskDeletion::Kind::deleted: break;
    }
}

}  // namespace

// Deletion takes three steps: ask the worktree for changes, ask the user, then call deleteTask.
// Whether a session is busy is found out before the first wait and shown in the question.
void ProjectsSidebar::requestTaskDeletion(const ProjectTask& task) {
    const QList<Session> sessions = model_.sessionsInTask(task.id);
    const bool busy =
        std::ranges::any_of(sessions, [this](const Session& session) { return source_.isBusy(session.id); });
    Platform::Task<> asking = askTaskDeletion(&model_, task, busy, [this](const TaskDeletionRequest& request) {
        // The task comes from the request, a copy of its own, because the reference passed in may
        // be gone when the user answers.
        showAlert(SidebarAlert::deleteTask(request), [this, task = request.task](qsizetype button) {
            if (button == 0) deleteTask(task);
        });
    });
    Platform::launch(this, std::move(asking));
}

void ProjectsSidebar::deleteTask(const ProjectTask& task) {
    QSet<QUuid> ids;
    for (const Session& session : model_.sessionsInTask(task.id)) ids.insert(session.id);
    // Moves the selection off the sessions before the coroutine starts closing them. The task's
    // own ID is passed too, as the task can be selected itself.
    reselect(ids, task.id);
    // Launched on the model, not on the sidebar, whose end would otherwise cut the work short. The
    // sidebar goes along as a guarded pointer, which is what makes the check before keptBranch
    // possible.
    Platform::launch(&model_, runTaskDeletion(this, &model_, executor_, task, ids, [this](const QString& branch) {
        showAlert(SidebarAlert::keptBranch(branch));
    }));
}
