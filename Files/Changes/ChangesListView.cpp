/*
 * Shows one project's changes as a stack of four pages and turns gestures into calls on the list
 * model it owns. The pages are built once; after that refresh() picks one from the model's state
 * and hands the child widgets their data. Clicks, keys, check marks and menus go to list_, whose
 * changed signal leads back to refresh(), while its onOpen requests pass through open() to the
 * caller's FileActions. The monitor's signal feeds new states into list_. The content of the page
 * outside a repository and the operation banner are instead made anew when what they stand for
 * changes.
 */
#include "Files/Changes/ChangesListView.h"

#include "Files/Changes/BranchHeader.h"
#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesMonitor.h"
#include "Files/Changes/CommitArea.h"
#include "Files/Changes/FailureDetails.h"
#include "Files/Changes/NotesSection.h"
#include "Files/Changes/OperationBanner.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Controls/SeeThroughScroll.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr double calloutPoints = 12;
constexpr double captionPoints = 10;
constexpr int spinnerSide = 16;
constexpr int toolbarPadding = 8;
constexpr int toolbarDividerHeight = 14;
constexpr int listHorizontalPadding = 8;
constexpr int listVerticalPadding = 4;
constexpr int emptyPadding = 16;
constexpr int truncationHorizontalPadding = 6;

// The parent owns the line, so a caller that only places it in a layout need not keep the pointer.
QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    InkTint::apply(*line, InkLevel::tertiary);
    return line;
}

QLabel* secondaryLabel(const QString& text, double points, QWidget* parent) {
    return new InkLabel(text, InkLevel::secondary, points, QFont::Normal, parent);
}

}  // namespace

// list_ is built from the members of environment_, so environment_ has to stay declared before it
// in the class: members are initialized in declaration order, whatever the order written here.
ChangesListView::ChangesListView(ChangesEnvironment environment, LoginShellEnvironment& loginShell,
                                 const std::optional<Project>& project, FileActions actions, QWidget* parent)
    : QWidget(parent), environment_(environment), actions_(std::move(actions)),
      list_(environment_.sourceControl, environment_.monitor, environment_.notes, environment_.defaults) {
    connect(&list_, &ChangesList::onOpen, this, [this](const ChangesList::Opening& opening) { open(opening); });
    pages_ = new QStackedLayout(this);
    // The first page added to a stacked layout becomes the current one, so the blank page shows
    // until refresh() picks another.
    nothing_ = new QWidget(this);
    pages_->addWidget(nothing_);

    loading_ = new QWidget(this);
    auto* spinning = new QVBoxLayout(loading_);
    auto* spinner =
        new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), loading_);
    spinner->setFixedSize(spinnerSide, spinnerSide);
    spinning->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(loading_);

    // Only an empty host with a layout: refreshNotRepository() puts the message and its buttons in
    // and replaces them as a whole.
    notRepositoryPage_ = new QWidget(this);
    auto* notRepository = new QVBoxLayout(notRepositoryPage_);
    notRepository->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(notRepositoryPage_);

    column_ = new QWidget(this);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    // Paths in an opening are relative to the project folder, so the empty path with isFolder set
    // asks for the history of the whole project.
    header_ = new BranchHeader(
        environment_, [this] { open({ChangesList::OpeningKind::openAllChanges, std::nullopt, {}, false}); },
        [this] { open({ChangesList::OpeningKind::showHistory, std::nullopt, {}, true}); }, column_);
    columnLayout_->addWidget(header_);
    toolbar_ = makeToolbar();
    columnLayout_->addWidget(toolbar_);
    columnLayout_->addWidget(divider(QFrame::HLine, column_));

    scroll_ = new QScrollArea(column_);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar switched off there would
    // be no bar to reach anything wider.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made inside the window, so its parts take the window's ink as they are built.
    auto* content = new QWidget(scroll_->viewport());
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(listHorizontalPadding, listVerticalPadding, listHorizontalPadding, listVerticalPadding);
    stack->setSpacing(0);
    notes_ = new NotesSection(environment_, content);
    stack->addWidget(notes_);
    empty_ = secondaryLabel(tr("No Local Changes"), calloutPoints, content);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, emptyPadding, 0, emptyPadding);
    stack->addWidget(empty_);
    // The view passes itself as the rows' Owner, which is how keys pressed in the rows arrive at
    // handleKey().
    rows_ = new ChangeRowsView(environment_.style, *this, content);
    stack->addWidget(rows_);
    // The text is fixed here, as the limit is a constant; refresh() only shows or hides the label.
    truncated_ = secondaryLabel(tr("Only the first %1 changes are listed.").arg(GitChanges::changeLimit), captionPoints,
                                content);
    truncated_->setContentsMargins(truncationHorizontalPadding, Style::Spacing::small, truncationHorizontalPadding,
                                   Style::Spacing::small);
    stack->addWidget(truncated_);
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // viewport.
    stack->addStretch(1);
    SeeThroughScroll::setContent(*scroll_, content);
    columnLayout_->addWidget(scroll_, 1);
    columnLayout_->addWidget(divider(QFrame::HLine, column_));
    commitArea_ = new CommitArea(environment_, loginShell, column_);
    columnLayout_->addWidget(commitArea_);
    pages_->addWidget(column_);

    connect(rows_, &ChangeRowsView::rowClicked, this,
            [this](const QString& id, Qt::KeyboardModifiers modifiers) { list_.click(id, modifiers); });
    connect(rows_, &ChangeRowsView::rowDoubleClicked, this, [this](const QString& id) { list_.doubleClick(id); });
    connect(rows_, &ChangeRowsView::expansionToggled, this, [this](const QString& id) { list_.toggleExpansion(id); });
    // The rows view knows rows by id, while the model wants the row itself. The id is looked up in
    // the model's present rows, and one that is no longer listed is ignored.
    connect(rows_, &ChangeRowsView::checkRequested, this, [this](const QString& id, bool checked) {
        const auto& rows = list_.rows();
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const auto& each) { return each.id == id; });
        if (row != rows.cend()) list_.setChecked(*row, checked);
    });
    connect(rows_, &ChangeRowsView::menuRequested, this, &ChangesListView::showMenu);
    connect(&list_, &ChangesList::changed, this, &ChangesListView::refresh);
    connect(&environment_.notes, &ReviewNotesModel::notesChanged, this, &ChangesListView::refresh);
    connect(&environment_.sourceControl, &SourceControlModel::failuresChanged, this,
            &ChangesListView::refreshNotRepository);
    // The page outside a repository is rebuilt too, because its Initialize button is disabled
    // while git init runs for the project.
    connect(&environment_.sourceControl, &SourceControlModel::runningChanged, this, [this] {
        refreshNotRepository();
        refresh();
    });
    // The signal names no project, so the current one is read again from the monitor. Nothing is
    // redrawn here directly: that is left to the list's changed signal.
    connect(&environment_.monitor, &ChangesMonitor::changesChanged, this,
            [this] { list_.setInputs(monitored(list_.project()), list_.project()); });
    // Has to come last: the refresh it ends in uses the widgets and layouts made above. actions_
    // is passed as a copy, which setInputs() then moves back into the member.
    setInputs(project, actions_);
}

// The project is compared before the list takes the new one, since afterwards both would be equal.
// The closing refresh() does not wait for a signal from the list, because new actions are not
// among the inputs the list is given, yet the notes section needs them.
void ChangesListView::setInputs(const std::optional<Project>& project, FileActions actions) {
    actions_ = std::move(actions);
    list_.offersHistory = bool(actions_.showHistory);
    const bool projectChanged = project != list_.project();
    list_.setInputs(monitored(project), project);
    if (projectChanged) refreshNotRepository();
    refresh();
}

// Without a project the kind is unavailable, the same as for a folder outside a repository.
// refresh() tells the two apart by testing the project first.
ChangesState ChangesListView::monitored(const std::optional<Project>& project) const {
    if (!project) return {ChangesState::Kind::unavailable, std::nullopt};
    return environment_.monitor.state(project->id);
}

QWidget* ChangesListView::currentPage() const { return pages_->currentWidget(); }

// Finds a button by its translated tooltip, or gives null. The grouping button's tooltip changes
// with its mode: it answers to "Group by Folder" while the list is flat and to "Show as List"
// while it is grouped.
QuietIconButton* ChangesListView::toolbarButton(const QString& title) const {
    for (auto* button : toolbar_->findChildren<QuietIconButton*>())
        if (button->toolTip() == title) return button;
    return nullptr;
}

// Needs column_ to exist, as the bar's parent. The rollback and grouping buttons are kept in
// members because refresh() updates them; the others never change after this.
QWidget* ChangesListView::makeToolbar() {
    auto* bar = new QWidget(column_);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(toolbarPadding, 0, toolbarPadding, Style::Spacing::xxSmall);
    row->setSpacing(0);
    rollback_ = InspectorIconButton::make(
        tr("Rollback…"), QStringLiteral("arrow.uturn.backward"), [this] { list_.rollback(); }, bar);
    row->addWidget(rollback_);
    row->addWidget(
        InspectorIconButton::make(tr("Show Diff"), QStringLiteral("plusminus"), [this] { list_.showDiff(); }, bar));
    row->addSpacing(Style::Spacing::xSmall);
    QFrame* gap = divider(QFrame::VLine, bar);
    gap->setFixedHeight(toolbarDividerHeight);
    row->addWidget(gap);
    row->addSpacing(Style::Spacing::xSmall);
    // Made without a title: refresh() sets the tooltip, the accessible name and the symbol. The
    // click reads the mode at that moment and flips it, so the button holds no state of its own.
    grouping_ = InspectorIconButton::make(
        QString(), QStringLiteral("folder"), [this] { list_.setGroupsByFolder(!list_.groupsByFolder()); }, bar);
    row->addWidget(grouping_);
    row->addWidget(InspectorIconButton::make(
        tr("Expand All"), QStringLiteral("rectangle.expand.vertical"), [this] { list_.expandAll(); }, bar));
    row->addWidget(InspectorIconButton::make(
        tr("Collapse All"), QStringLiteral("rectangle.compress.vertical"), [this] { list_.collapseAll(); }, bar));
    row->addStretch(1);
    row->addWidget(
        InspectorIconButton::make(tr("Refresh"), QStringLiteral("arrow.clockwise"), [this] { list_.refresh(); }, bar));
    return bar;
}

bool ChangesListView::handleKey(int key, Qt::KeyboardModifiers modifiers) { return list_.handleKey(key, modifiers); }

// Every action is optional, and a request whose action is not set is dropped silently. The two
// change kinds also need the change itself, as it is dereferenced for the call.
void ChangesListView::open(const ChangesList::Opening& opening) {
    // The name is the part after the last slash: "src/app/main.cpp" gives "main.cpp", and a path
    // without a slash is its own name.
    const auto node = [](const QString& path) { return FileNode{path, path.section(u'/', -1), false}; };
    switch (opening.kind) {
    case ChangesList::OpeningKind::previewChange:
        if (actions_.previewChange && opening.change) actions_.previewChange(*opening.change);
        break;
    case ChangesList::OpeningKind::openChange:
        if (actions_.openChange && opening.change) actions_.openChange(*opening.change);
        break;
    case ChangesList::OpeningKind::previewFile:
        if (actions_.preview) actions_.preview(node(opening.path));
        break;
    case ChangesList::OpeningKind::openFile:
        if (actions_.open) actions_.open(node(opening.path));
        break;
    case ChangesList::OpeningKind::openAllChanges:
        if (actions_.openAllChanges) actions_.openAllChanges();
        break;
    case ChangesList::OpeningKind::showHistory:
        if (actions_.showHistory) actions_.showHistory(opening.path, opening.isFolder);
        break;
    case ChangesList::OpeningKind::newTerminal:
        if (actions_.newTerminal) actions_.newTerminal(opening.path);
        break;
    }
}

// Brings the whole view in line with the list and may run at any time, so it can be called again
// with nothing new. The early returns leave the changes page as it was last filled; it is updated
// the next time it is shown.
void ChangesListView::refresh() {
    const ChangesState& state = list_.state();
    const std::optional<Project>& project = list_.project();
    if (state.kind == ChangesState::Kind::loading) {
        pages_->setCurrentWidget(loading_);
        return;
    }
    if (!project) {
        pages_->setCurrentWidget(nothing_);
        return;
    }
    // The test for missing changes also guards the dereference below, whatever the kind says.
    if (state.kind == ChangesState::Kind::unavailable || !state.changes) {
        pages_->setCurrentWidget(notRepositoryPage_);
        return;
    }
    pages_->setCurrentWidget(column_);
    const GitChanges& changes = *state.changes;
    header_->setChanges(changes, *project);
    // A banner stands for one operation. When the operation ends, the banner goes; when another
    // takes its place, the old banner goes here and the next block makes the new one in the same
    // pass.
    if (banner_ && (!changes.operation || banner_->operation() != *changes.operation)) {
        // Later: this may run inside one of its buttons' clicks.
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    // Inserted right below the header, which puts it above the toolbar whatever else the column
    // holds.
    if (changes.operation && !banner_) {
        banner_ = new OperationBanner(environment_, *changes.operation, *project, column_);
        columnLayout_->insertWidget(columnLayout_->indexOf(header_) + 1, banner_);
    }
    // A merge fills an empty commit message with the one git prepared.
    const std::pair<QUuid, std::optional<GitRepositoryOperation>> operation{project->id, changes.operation};
    // refresh() runs often, so the message is asked for only when the pair of project and
    // operation changes. Once a merge ends the pair holds no operation, so the next merge in the
    // same project asks again.
    if (mergeMessageFor_ != operation) {
        mergeMessageFor_ = operation;
        if (changes.operation == GitRepositoryOperation::merging) environment_.sourceControl.loadMergeMessage(*project);
    }
    const bool hasNotes = !environment_.notes.notes(project->id).isEmpty();
    notes_->setVisible(hasNotes);
    if (hasNotes)
        notes_->setNotes(project->id, changes, list_.localChanges(), actions_);
    else
        notes_->header().setExpanded(false);  // it comes back collapsed
    const bool hasChanges = !list_.localChanges().empty();
    empty_->setVisible(!hasChanges);
    rows_->setVisible(hasChanges);
    // The rows are handed over even while hidden, so the view does not keep those of an earlier
    // state.
    rows_->rows().show(list_.treeRows(), list_.labels());
    truncated_->setVisible(changes.isTruncated);
    commitArea_->show(*project, list_.localChanges());
    rollback_->setEnabled(list_.canRollback());
    // The title names what a click will do, while the symbol shows the present mode: a grouped
    // list has the filled folder and offers "Show as List".
    const bool grouped = list_.groupsByFolder();
    const QString groupingTitle = grouped ? tr("Show as List") : tr("Group by Folder");
    grouping_->setToolTip(groupingTitle);
    grouping_->setAccessibleName(groupingTitle);
    grouping_->setSymbol(grouped ? QStringLiteral("folder.fill") : QStringLiteral("folder"));
    // Comes after the rows were handed over, because the cursor's rectangle is looked up among
    // them.
    followCursor();
    // The deletion stays set until the alert is answered, and refreshes can come in the meantime;
    // the flag keeps them from presenting a second alert.
    if (list_.deletion() && !asksDeletion_) confirmDeletion();
}

// Scrolls only when the cursor differs from the one last followed, so a refresh caused by new
// changes does not pull back a list the user has scrolled. The cursor is remembered before its row
// is looked up, so one without a row is not tried again at each refresh.
void ChangesListView::followCursor() {
    if (list_.cursor() == followedCursor_) return;
    followedCursor_ = list_.cursor();
    if (!followedCursor_) return;
    const QRect row = rows_->rowRect(*followedCursor_);
    if (row.isNull()) return;
    // The least scrolling that shows the row.
    const QPoint top = rows_->viewport()->mapTo(scroll_->widget(), row.topLeft());
    // The point is the row's middle and the margin half its height, so together they cover the
    // row: with its top at 200 and a height of 24, the point 212 and the margin 12 span 200 to
    // 224.
    scroll_->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2);
}

// exec() runs an event loop until the menu closes, and the list's rows may change meanwhile. The
// row is therefore used only before it, to build the items.
void ChangesListView::showMenu(const QString& id, const QPoint& globalPosition) {
    const auto& rows = list_.rows();
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const auto& each) { return each.id == id; });
    if (row == rows.cend()) return;
    QMenu menu(this);
    for (const auto& item : list_.menu(*row)) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.isEnabled && bool(item.action));
        // An item without an action is shown disabled and left unconnected, since calling an empty
        // std::function throws. The connection holds its own copy, so the action outlives the list
        // of items.
        if (item.action) connect(action, &QAction::triggered, this, item.action);
    }
    menu.exec(globalPosition);
}

// Builds the page's content from scratch each time, from the project, the running operations and
// the failures. Without a project the page is left empty.
void ChangesListView::refreshNotRepository() {
    const std::optional<Project>& project = list_.project();
    if (notRepository_) {
        // Later: this may run inside its button's click.
        notRepository_->hide();
        notRepository_->deleteLater();
        notRepository_ = nullptr;
    }
    if (!project) return;
    QList<QWidget*> buttons;
    if (SourceControlModel::canInitialize(*project, QDir::homePath())) {
        auto* initialize =
            new PanelButton(tr("Initialize Repository"), PanelButton::Kind::primary, false, environment_.style);
        initialize->setToolTip(tr("Runs git init in this folder. Nothing is committed or uploaded."));
        const auto& running = environment_.sourceControl.running();
        const auto operation = running.constFind(project->id);
        // Disabled only while git init itself runs for this project; no entry, or another
        // operation, leaves it enabled.
        initialize->setEnabled(operation == running.cend() || *operation != GitOperation::initialize);
        // The project is captured by value: the reference above points into the list, which may
        // hold another project by the time of the click.
        connect(initialize, &QAbstractButton::clicked, this,
                [this, target = *project] { environment_.sourceControl.initializeRepository(target); });
        buttons << initialize;
    }
    if (actions_.newTerminal) {
        auto* terminal = new PanelButton(tr("New Terminal"), PanelButton::Kind::secondary, false, environment_.style);
        // The action is tested again at the click, because setInputs() can replace the actions
        // without rebuilding this page.
        connect(terminal, &QAbstractButton::clicked, this, [this, path = project->path] {
            if (actions_.newTerminal) actions_.newTerminal(path);
        });
        buttons << terminal;
    }
    QString description = tr("Changes, history and branches appear once this folder is a Git repository.");
    const auto& failures = environment_.sourceControl.failures();
    // Only a failed git init is told here, with its hint when there is one and its message
    // otherwise. Failures of other operations are left out of this page.
    if (const auto failure = failures.constFind(project->id);
        failure != failures.cend() && failure->operation == GitOperation::initialize)
        description += u'\n' + failure->hint.value_or(failure->message);
    notRepository_ = new EmptyState(QStringLiteral("arrow.triangle.branch"), tr("Not a Git Repository"), description,
                                    buttons, notRepositoryPage_);
    notRepositoryPage_->layout()->addWidget(notRepository_);
}

// Asks about the deletion the list holds and passes the answer back to it. The flag is set before
// presenting, so a refresh in between finds the question already asked.
void ChangesListView::confirmDeletion() {
    asksDeletion_ = true;
    const Alert alert{
        .title = list_.deletionTitle(),
        .message = list_.deletionMessage(),
        .buttons = {{list_.deletionButton(), AlertButton::Role::destructive},
                    {tr("Cancel"), AlertButton::Role::cancel}},
    };
    // The view may be gone when the answer comes, hence the guarded pointer.
    AlertPresenter::current().present(window(), alert, [self = QPointer(this)](const AlertAnswer& answer) {
        if (!self) return;
        // Cleared before the list is told, so that a refresh set off by the answer can ask about a
        // new deletion.
        self->asksDeletion_ = false;
        // The index follows the order of the buttons above: 0 is the delete button, and any other
        // answer cancels.
        if (answer.button == 0)
            self->list_.confirmDeletion();
        else
            self->list_.cancelDeletion();
    });
}
