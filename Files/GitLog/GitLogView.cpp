/*
 * Builds the panes of a git log around a shared controller and keeps them in step with it. Signals
 * from the controller, the changes monitor and the source control model lead to refresh steps that
 * read the current state anew instead of taking it from the signal. A load starts either in
 * loadIfDue, when the load key has changed, or in reload, whatever the key; its results return
 * through the controller's signals. Pane widths and the branches switch live in the user defaults,
 * which refreshPanes reads back each time. Opening a commit runs as a coroutine that can outlast
 * the view.
 */
#include "Files/GitLog/GitLogView.h"

#include "Files/Changes/ChangesMonitor.h"
#include "Files/GitLog/GitHistoryModel.h"
#include "Files/GitLog/GitLogFilterBar.h"
#include "Files/GitLog/LogDetailsPane.h"
#include "Files/GitLog/LogFailureBanner.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The keys name no document, so logs that use the same defaults share one branches switch and one
// pair of widths.
const QString showsBranchesKey = QStringLiteral("gitLogShowsBranches");
const QString branchesWidthKey = QStringLiteral("gitLogBranchesWidth");
const QString detailsWidthKey = QStringLiteral("gitLogDetailsWidth");

// A value that does not convert to a number gives the fallback. A stored 0 does convert, so it is
// returned as it is.
double storedWidth(const Platform::UserDefaults& defaults, const QString& key, double fallback) {
    bool ok = false;
    const double width = defaults.value(key).toDouble(&ok);
    return ok ? width : fallback;
}

QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A hairline in the surrounding ink, as the Changes tab draws its own; the frame's own ink
    // is the full text colour.
    InkTint::apply(*line, InkLevel::tertiary);
    return line;
}

// Opens the commit as a document in the workspace, reading its details first unless known.
Platform::Task<> openCommitDocument(GitCommit commit, std::shared_ptr<GitLogController> controller, QString prefix,
                                    std::shared_ptr<WorkspaceHost> host, WindowDocuments* documents, OpenDocument log) {
    // The parameters are values because the coroutine can suspend below and go on after its caller
    // has returned. The shared pointers keep the controller and the host alive until then.
    std::optional<GitCommitDetails> details;
    if (const auto known = controller->details().constFind(commit.hash); known != controller->details().cend())
        details = *known;
    else
        details =
            co_await GitHistoryReader::details(commit, controller->fromFolder(prefix), controller->folder(), host);
    // Details that could not be had end the task without opening a document.
    if (!details) co_return;
    // The hash, author and date come from the listed commit; the parent and the message come from
    // the details, which is why these must be read first.
    const CommitReference reference{commit.hash, details->parent, details->message, commit.author, commit.date};
    const OpenDocument opened = documents->open(
        DocumentTarget::commitOf(controller->root(), prefix, reference, log.target.machine), log.workspace);
    documents->select(opened);
}

}  // namespace

// The controller is asked for with document_, as the parameter has been moved from by then. This
// relies on document_ being declared before controller_, since members are initialised in the
// order of their declaration.
GitLogView::GitLogView(OpenDocument document, std::shared_ptr<WorkspaceHost> host, GitLogModels models,
                       WindowDocuments& documents, Platform::MainExecutor& executor, QWidget* parent)
    : QWidget(parent), document_(std::move(document)), host_(std::move(host)), models_(models), documents_(documents),
      defaults_(models.defaults), controller_(models.history.controller(document_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view passes itself as the bar's source, through which the bar can ask showsBranches. The
    // toggle stores the opposite of the current answer and lets refreshPanes act on it, so no
    // second copy of the switch is kept here.
    filterBar_ = new GitLogFilterBar(controller_, *this,
                                     {.toggleBranches =
                                          [this] {
                                              defaults_.setValue(showsBranchesKey, !showsBranches());
                                              refreshPanes();
                                          },
                                      .refresh = [this] { reload(); }},
                                     executor, this);
    layout->addWidget(filterBar_);
    layout->addWidget(rule(this));
    // The slot keeps the banner's place between the bar and the panes, so that refreshBanner can
    // swap what is in it without touching the outer layout.
    bannerSlot_ = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(bannerSlot_);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bannerSlot_);

    // The side panes give way in a narrow pane (see fit), so the view asks only for the table's room.
    setMinimumWidth(centreMinimum);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    layout->addLayout(panes, 1);
    branches_ = new LogBranchesPane(controller_, project(), models_.sourceControl, this);
    panes->addWidget(branches_);
    // Makes the setter for either divider. A drag writes the width to the defaults and
    // refreshPanes reads it back from there, so the divider and the pane work from the same stored
    // value. The key is copied into the closure, which outlives this constructor.
    const auto widthSetter = [this](const QString& key) {
        return [this, key](double width) {
            defaults_.setValue(key, width);
            refreshPanes();
        };
    };
    branchesDivider_ = new PaneDivider([this] { return storedWidth(defaults_, branchesWidthKey, branchesDefault); },
                                       widthSetter(branchesWidthKey), branchesRange, true, this);
    panes->addWidget(branchesDivider_);
    centreStack_ = new QStackedWidget(this);
    centreStack_->setMinimumWidth(centreMinimum);
    // The pages must be added in the order of the Centre values, because refreshCentre uses the
    // value as the index: notConnected is 0, failed 1, progress 2, table 3 and noCommits 4. A new
    // page needs its enumerator at the same position.
    centreStack_->addWidget(new EmptyState(QStringLiteral("server.rack"), tr("Not Connected"),
                                           tr("Connect to the machine to see the history.")));
    centreStack_->addWidget(
        new EmptyState(QStringLiteral("exclamationmark.triangle"), tr("Can't Read the History"), std::nullopt));
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    auto* spinner =
        new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 1.5, IndicatorClock::shared(), progress);
    spinner->setFixedSize(16, 16);
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    centreStack_->addWidget(progress);
    table_ = new GitLogTable({.loadMore =
                                  [this] {
                                      // The table can ask again while a page is still on its way,
                                      // so a request during a load or past the last page is
                                      // dropped. True asks for a further page, where reload passes
                                      // false for the first.
                                      if (host_ && controller_->hasMore() && !controller_->isLoading())
                                          controller_->loadPage(true, host_);
                                  },
                              .open = [this](const GitCommit& commit) { openCommit(commit); },
                              .menu = [this](const GitCommit& clicked,
                                             const std::vector<GitCommit>& targets) { return menu(clicked, targets); },
                              .select = [this](const QStringList& selection) { controller_->setSelection(selection); }},
                             this);
    centreStack_->addWidget(table_);
    centreStack_->addWidget(
        new EmptyState(QStringLiteral("clock"), tr("No Commits"), tr("Nothing matches the filters.")));
    panes->addWidget(centreStack_, 1);
    detailsDivider_ = new PaneDivider([this] { return storedWidth(defaults_, detailsWidthKey, detailsDefault); },
                                      widthSetter(detailsWidthKey), detailsRange, false, this);
    panes->addWidget(detailsDivider_);
    // Remembers the prefix the details pane was built with; refreshPanes compares against it to
    // tell when the pane must be replaced.
    detailsPrefix_ = prefix();
    details_ = new LogDetailsPane(
        controller_, document_, detailsPrefix_, host_,
        [this](const DocumentTarget& target, bool pinned) { openFile(target, pinned); }, this);
    panes->addWidget(details_);

    // The view is the context of each connection below, and the guarded pointer is checked once
    // more before a step runs on it.
    const QPointer<GitLogView> self(this);
    const auto on = [self](void (GitLogView::*step)()) {
        return [self, step] {
            if (self) (self->*step)();
        };
    };
    GitLogController* controller = controller_.get();
    connect(controller, &GitLogController::commitsChanged, this, on(&GitLogView::refreshTable));
    connect(controller, &GitLogController::unpushedChanged, this, on(&GitLogView::refreshTable));
    // The selection makes a round trip: the table reports it, the controller stores it, and this
    // signal brings it back to the table. A selection set elsewhere on the controller reaches the
    // table the same way.
    connect(controller, &GitLogController::selectionChanged, this, [self] {
        if (self) self->table_->selectCommits(self->controller_->selection());
    });
    connect(controller, &GitLogController::loadStateChanged, this, on(&GitLogView::refreshCentre));
    // The second connection to commitsChanged. Slots run in the order they were connected, so the
    // table has its new rows before the stack may turn to it.
    connect(controller, &GitLogController::commitsChanged, this, on(&GitLogView::refreshCentre));
    connect(controller, &GitLogController::filterChanged, this, on(&GitLogView::loadIfDue));
    connect(&models_.monitor, &ChangesMonitor::changesChanged, this, on(&GitLogView::loadIfDue));
    connect(&models_.monitor, &ChangesMonitor::changesChanged, this, on(&GitLogView::refreshPanes));
    connect(&models_.sourceControl, &SourceControlModel::failuresChanged, this, on(&GitLogView::refreshBanner));
    connect(&models_.sourceControl, &SourceControlModel::runningChanged, this, on(&GitLogView::reloadAfterOperation));
    // No signal has reached the view yet, so each part is filled once by hand; commits the
    // controller already holds show at once. The load comes last, when the connections are in
    // place to receive its results. It finds loadKey_ empty, which differs from any key.
    refreshTable();
    refreshCentre();
    refreshBanner();
    refreshPanes();
    loadIfDue();
}

bool GitLogView::showsBranches() const { return defaults_.boolValue(showsBranchesKey, true); }

std::optional<GitChanges> GitLogView::changes() const {
    const auto found = models_.monitor.changes().constFind(document_.workspace);
    if (found == models_.monitor.changes().cend()) return std::nullopt;
    return *found;
}

std::optional<Project> GitLogView::project() const { return models_.monitor.project(document_.workspace); }

// Empty while the monitor has no changes for the workspace. When they arrive, changesChanged runs
// both loadIfDue and refreshPanes, which read the prefix again.
QString GitLogView::prefix() const {
    const std::optional<GitChanges> state = changes();
    return state ? state->prefix : QString();
}

// The signals that lead here also fire for changes the log does not depend on; comparing keys
// keeps those from loading again. The key is stored before the load starts, so a signal arriving
// during the call finds it equal and returns.
void GitLogView::loadIfDue() {
    GitLogLoadKey key = GitLogLoadKey::of(changes(), controller_->filter(), host_ != nullptr);
    if (loadKey_ == key) return;
    loadKey_ = key;
    if (host_) controller_->load(key.state, prefix(), host_);
}

void GitLogView::reload() {
    if (host_) controller_->loadPage(false, host_);
}

void GitLogView::reloadAfterOperation() {
    const std::optional<Project> shown = project();
    // Only the step from running to not running reloads: false to true just records the start, and
    // true to true does nothing. A project that is no longer known counts as not running.
    const bool running = shown && models_.sourceControl.isRunning(shown->id);
    // A rename, a new tag or a deleted branch leaves the state the load key reads as it was,
    // so every operation that ends reads the log again.
    if (std::exchange(operationRunning_, running) && !running) reload();
}

// The order of the cases matters. A failure hides commits already listed, and the spinner is only
// for a log that has never loaded. An empty log that is loading again stays on the table, so the
// "No Commits" page appears only once a load has ended with nothing.
void GitLogView::refreshCentre() {
    if (!host_)
        centre_ = Centre::notConnected;
    else if (controller_->failed())
        centre_ = Centre::failed;
    else if (controller_->commits().empty() && !controller_->hasLoaded())
        centre_ = Centre::progress;
    else if (!controller_->commits().empty() || controller_->isLoading())
        centre_ = Centre::table;
    else
        centre_ = Centre::noCommits;
    centreStack_->setCurrentIndex(int(centre_));
}

void GitLogView::refreshTable() {
    // Serves new commits and new unpushed hashes alike, so it hands over everything. The list id
    // lets the model tell a further page of the same list from a different list.
    table_->setValues(controller_->commits(), controller_->graph(), controller_->unpushed(), controller_->selection(),
                      controller_->listId());
}

void GitLogView::refreshBanner() {
    // The dismiss closure of a banner may lead back here while that banner is still handling the
    // click, so the old one is hidden now and deleted later. Only direct children are taken, as
    // their own children go with them.
    for (QWidget* old : bannerSlot_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    const std::optional<Project> shown = project();
    if (!shown) return;
    const auto failure = models_.sourceControl.failures().constFind(shown->id);
    if (failure == models_.sourceControl.failures().cend()) return;
    // The closure holds the model and the project's id, not the view, so it needs nothing that a
    // later refresh replaces.
    SourceControlModel* sourceControl = &models_.sourceControl;
    bannerSlot_->layout()->addWidget(new LogFailureBanner(
        *failure, failure->title(), [sourceControl, id = shown->id] { sourceControl->dismissFailure(id); },
        bannerSlot_));
}

GitLogView::PaneFit GitLogView::fit(double width, std::optional<double> branches, double details) {
    // Room beyond the table's minimum is handed out pane by pane, each with its divider's handle,
    // and the details ask first. With panes of 170 and 300, a width of 700 leaves 500: the details
    // take 300 and a handle, and the branches fit if two handles need at most 30. A width of 600
    // leaves 400, so after the details under 100 remain and the branches are hidden.
    double left = width - centreMinimum;
    const auto takes = [&left](double paneWidth) {
        if (left < paneWidth + PaneDivider::handleWidth) return false;
        left -= paneWidth + PaneDivider::handleWidth;
        return true;
    };
    const bool detailsShown = takes(details);
    return {.branches = branches && takes(*branches), .details = detailsShown};
}

void GitLogView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshPanes();
}

void GitLogView::refreshPanes() {
    const double branchesWidth = storedWidth(defaults_, branchesWidthKey, branchesDefault);
    const double detailsWidth = storedWidth(defaults_, detailsWidthKey, detailsDefault);
    // A filter that follows hides the branches pane whatever the stored switch says, and leaves
    // the switch itself unchanged.
    const bool branchesWanted = showsBranches() && !controller_->filter().follows;
    const PaneFit shown = fit(width(), branchesWanted ? std::optional(branchesWidth) : std::nullopt, detailsWidth);
    branches_->setVisible(shown.branches);
    branchesDivider_->setVisible(shown.branches);
    branches_->setFixedWidth(int(branchesWidth));
    // The details pane gets its prefix at construction, so a new prefix needs a new pane. This
    // comes before the lines that set visibility and width, so that they apply to the new pane.
    if (const QString current = prefix(); current != detailsPrefix_) {
        detailsPrefix_ = current;
        auto* replaced = new LogDetailsPane(
            controller_, document_, detailsPrefix_, host_,
            [this](const DocumentTarget& target, bool pinned) { openFile(target, pinned); }, this);
        layout()->replaceWidget(details_, replaced);
        details_->deleteLater();
        details_ = replaced;
    }
    details_->setVisible(shown.details);
    detailsDivider_->setVisible(shown.details);
    details_->setFixedWidth(int(detailsWidth));
}

void GitLogView::openFile(const DocumentTarget& target, bool pinned) {
    // Either way the document goes into the log's own workspace and is then selected.
    const OpenDocument opened =
        pinned ? documents_.open(target, document_.workspace) : documents_.preview(target, document_.workspace);
    documents_.select(opened);
}

void GitLogView::openCommit(const GitCommit& commit) {
    // Reading details needs the host. The prefix is read now and passed as a copy, so a change
    // while the details are read does not affect this commit.
    if (!host_) return;
    // Opened even when the log closes meanwhile: the documents own the task.
    Platform::launch(&documents_, openCommitDocument(commit, controller_, prefix(), host_, &documents_, document_));
}

std::vector<GitLogMenuEntry> GitLogView::menu(const GitCommit& clicked, const std::vector<GitCommit>& targets) {
    // An entry may be triggered after the view is gone, so showing changes goes through a guarded
    // pointer. The project and the changes are those at the moment the menu is built.
    const QPointer<GitLogView> self(this);
    return GitLogMenu::entries(clicked, targets,
                               {.controller = controller_,
                                .project = project(),
                                .changes = changes(),
                                .sourceControl = &models_.sourceControl,
                                .showChanges =
                                    [self](const GitCommit& commit) {
                                        if (self) self->openCommit(commit);
                                    },
                                .openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); }});
}
