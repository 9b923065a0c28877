/*
 * Builds the widgets of a main window and keeps them in step with the root view and its regions.
 * Region signals carry the news inward: each connected slot reads the region's current value
 * afresh and applies it. Clicks, drags and edits go outward to setters on the root view or a
 * region, and the widgets change when the answer comes back. Alerts and the git sheet need a
 * visible window, so showEvent tries them again. The open git dialog is state in one model, and
 * presentGitDialog settles which RootWindow shows it.
 */
#include "Tolva/Window/RootWindow.h"

#include "Files/Chat/ChatCodeHighlighting.h"
#include "Files/GitDialogs/GitDialogView.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Platform/Desktop/FocusedValues.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Preferences/AppearanceModel.h"
#include "Preferences/WindowAppearance.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/Artwork/ProjectIconPicker.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/Sidebar/SidebarMetrics.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/LinkedSessionsUpkeep.h"
#include "Tolva/Window/DetailColumn.h"
#include "TolvaCore/Remote/RemoteMachineAccess.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/MermaidRenderer.h"
#include "TolvaUI/Chrome/PaneCard.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Diagrams/MermaidWebPage.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int barHeight = 38;
constexpr int toggleSide = 28;

}  // namespace

// The sidebar receives *this as its Source while the window is still being built. root_ and
// regions_ are declared before sidebar_ and so are bound by then, which the Source methods rely
// on. Widgets created here without a parent get one as soon as a layout or the splitter takes them
// in.
RootWindow::RootWindow(RootView& root, WindowRegions& regions, Platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), root_(root), regions_(regions),
      sidebarToggle_(new QuietIconButton(QStringLiteral("sidebar.left"), toggleSide)), title_(new QLabel),
      subtitle_(new QLabel), inspectorToggle_(new QuietIconButton(QStringLiteral("sidebar.right"), toggleSide)),
      titleStop_(new QWidget), columns_(new QSplitter(Qt::Horizontal)),
      sidebar_(new ProjectsSidebar(root.models().projects, *this, defaults, IndicatorClock::shared(),
                                   Platform::DesktopSettings::system())),
      inspectorColumn_(new QWidget), defaults_(defaults) {
    setMinimumSize(minimumWindowSize);
    // Chats in this window draw their diagrams in the application's one hidden page.
    ChatDiagramEnvironment::setRenderer(*this, &MermaidWebPage::sharedRenderer());
    // Their code is coloured by the editor's grammars.
    ChatCodeEnvironment::setHighlighter(*this, ChatCodeHighlighting::highlighter());
    sidebarToggle_->setToolTip(tr("Show or hide the sidebar"));
    sidebarToggle_->setAccessibleName(tr("Toggle Sidebar"));
    inspectorToggle_->setToolTip(Platform::KeyEquivalents::hint(tr("Show or hide files and changes (⌘L)")));
    inspectorToggle_->setAccessibleName(tr("Files and Changes"));
    // The toggles touch no widget themselves. They change the root view, and refreshSidebar or
    // refreshInspector shows or hides the column when its region reports the change.
    connect(sidebarToggle_, &QAbstractButton::clicked, this, [this] { root_.toggleSidebar(); });
    connect(inspectorToggle_, &QAbstractButton::clicked, this,
            [this] { root_.setInspectorPresented(!root_.showsInspector()); });

    auto* bar = new QWidget;
    bar->setFixedHeight(barHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // A disabled label is drawn in the palette's disabled text colour, which sets the subtitle
    // apart from the bold title in light and dark palettes alike.
    subtitle_->setEnabled(false);
    // A program names its own title, and folders are named by anyone.
    for (QLabel* label : {title_, subtitle_}) label->setTextFormat(Qt::PlainText);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    barLayout->addWidget(sidebarToggle_);
    // The stretch gives the titles all spare width, which pushes the inspector toggle and
    // titleStop_ to the right end of the bar, above the inspector column.
    barLayout->addLayout(titles, 1);
    barLayout->addWidget(inspectorToggle_);
    auto* stopLayout = new QHBoxLayout(titleStop_);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(titleStop_);

    auto* detailColumn = new QWidget;
    // A layout constructed with a widget installs itself there and is owned by it, so the pointer
    // need not be kept; layout() finds it again on the next line.
    new QVBoxLayout(detailColumn);
    detailColumn->layout()->setContentsMargins(0, 0, 0, 0);
    new QVBoxLayout(inspectorColumn_);
    inspectorColumn_->layout()->setContentsMargins(0, 0, 0, 0);
    inspectorColumn_->setMinimumWidth(SidePanelRegion::minimumWidth);
    inspectorColumn_->setMaximumWidth(SidePanelRegion::maximumWidth);
    sidebar_->setMinimumWidth(SidebarMetrics::minWidth);
    sidebar_->setMaximumWidth(SidebarMetrics::maxWidth);
    // The order of these calls fixes the splitter's indexes: 0 sidebar, 1 detail card, 2
    // inspector. setStretchFactor and setSizes below count on it.
    columns_->addWidget(sidebar_);
    // On glass the detail floats as a card.
    columns_->addWidget(new PaneCard(detailColumn));
    columns_->addWidget(inspectorColumn_);
    // Column 1, the detail, takes the width gained when the window grows; the two side columns
    // keep theirs.
    columns_->setStretchFactor(1, 1);
    // Otherwise a drag past a column's minimum would fold it to nothing while its region still
    // says it is presented.
    columns_->setChildrenCollapsible(false);
    // The splitter treats these as proportions of the width it really has. The detail alone asks
    // for 760, the whole minimum window width, so in a small window all three are scaled down
    // within their limits.
    columns_->setSizes({SidebarMetrics::idealWidth, minimumWindowSize.width(), SidePanelRegion::idealWidth});
    // A hidden column is reported as 0, since its widget may still hold the width it had when last
    // visible.
    connect(columns_, &QSplitter::splitterMoved, this,
            [this] { root_.setInspectorWidth(inspectorColumn_->isVisible() ? inspectorColumn_->width() : 0); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(columns_, 1);

    // Sessions of a linked Mac start there; its heading dials it again.
    WindowLinkedSessions* linked = root_.models().neighbours.linked.get();
    // Both actions hold a plain pointer taken from the root view's models, so that object has to
    // outlive the sidebar.
    sidebar_->setGuestActions(GuestSidebarActions{
        .newSession = [linked](const QUuid& project,
                               std::optional<AgentKind> agent) { linked->start(project, agent, std::nullopt); },
        .reconnect = [linked](const QUuid& machine) { linked->reconnect(machine); },
    });
    linkedUpkeep_ = new LinkedSessionsUpkeep(*linked, *this);
    // Edits go to the region and the root view first. When they come back through refreshSidebar,
    // the sidebar already has the value and is left alone.
    connect(sidebar_, &ProjectsSidebar::selectionEdited, this,
            [this](const std::optional<QUuid>& row) { regions_.sidebar().select(row); });
    connect(sidebar_, &ProjectsSidebar::collapsedEdited, this,
            [this](const QSet<QUuid>& collapsed) { root_.setCollapsedProjects(collapsed); });
    sidebar_->pickIcon = [this](const QUuid& project) {
        auto* picker = new ProjectIconPicker(project, root_.models().projects, ProjectArtworks::shared(), {}, this);
        // open() returns at once, so nothing here waits for the picker; it deletes itself when
        // closed.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->open();
    };
    // Project icons arrive from the artwork cache's worker after the rows were drawn.
    connect(&ProjectArtworks::shared(), &ProjectArtworks::changed, sidebar_->viewport(), qOverload<>(&QWidget::update));
    if (AppearanceModel* appearance = root_.models().appearance)
        new WindowAppearance(*appearance, {.window = this,
                                           .sidebar = sidebar_,
                                           .detail = detailColumn,
                                           .titleBand = bar,
                                           .desktop = &Platform::DesktopSettings::system()});
    // The detail column follows its region, and the appearance after the window's dress.
    detail_ = new DetailColumn(root_, regions_.detail(), defaults, *detailColumn->layout(), this);
    // Connected before the detail_->refresh() at the end of the constructor, so that titles sent
    // during that first refresh reach the labels.
    connect(detail_, &DetailColumn::titled, this, &RootWindow::showTitles);
    // Each region follows its own signal; the git sheet follows the open dialog.
    connect(&regions_.sidebar(), &WindowRegion::changed, this, &RootWindow::refreshSidebar);
    connect(&regions_.menus(), &WindowRegion::changed, this, &RootWindow::publishMenuValues);
    connect(&regions_.sidePanel(), &WindowRegion::changed, this, &RootWindow::refreshInspector);
    connect(&regions_.alerts(), &WindowRegion::changed, this, &RootWindow::presentAlert);
    // A failure waits for a shown window and for no other window's failure to be up.
    connect(&root_, &RootView::passEnded, linkedUpkeep_, &LinkedSessionsUpkeep::presentFailure);
    connect(&root_.models().neighbours.git->model(), &SourceControlModel::dialogChanged, this,
            &RootWindow::presentGitDialog);
    // Changes made before the connections above went unheard, so the present values are read once
    // by hand. publishMenuValues gives up here if the window has no native handle yet, and
    // showEvent has the menus region announce itself again. Alerts and the git dialog are left out
    // because the window is not visible yet.
    refreshSidebar();
    detail_->refresh();
    publishMenuValues();
    refreshInspector();
}

// This and the next two methods answer the sidebar's questions from the terminals and the sidebar
// region at the moment of the call. The window caches none of it, so there is nothing here to
// refresh.
bool RootWindow::isBusy(const QUuid& session) const { return root_.models().terminals.isProgramRunning(session); }

QString RootWindow::automaticTitle(const QUuid& session) const { return regions_.sidebar().automaticTitle(session); }

std::function<void()> RootWindow::openToTheSide(const QUuid& session) const {
    return regions_.sidebar().openToTheSide(session);
}

// Child widgets are deleted by QWidget's own destructor. root_, regions_ and defaults_ are
// references owned elsewhere and must still exist while that happens.
RootWindow::~RootWindow() = default;

// Show events also arrive when a minimised window is restored, so each step has to bear
// repetition. presentAlert and presentGitDialog do so by returning when what they would show is
// already up.
void RootWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The inspector may show once the window has been laid out.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self) self->root_.setInspectorReady();
    });
    // An alert waits for a shown window, and the menus for its handle: its pass presents them.
    regions_.alerts().reannounce();
    regions_.menus().reannounce();
    // The git dialog has no region to reannounce. If it was opened while this window was hidden,
    // dialogChanged has already passed, hence the direct call below.
    root_.update();
    presentGitDialog();
}

// ActivationChange is sent both when the window becomes active and when it stops being so, and
// isActiveWindow() tells the two apart.
void RootWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    root_.setAppearsActive(isActiveWindow());
    // The open dialog shows in the active window when no window shows it.
    presentGitDialog();
}

QString RootWindow::title() const { return title_->text(); }

QWidget* RootWindow::detail() const { return detail_->detail(); }

// Each value is compared before it is set, so a pass that changed one thing does not rebuild the
// rest. Sections go first: a selection may name a row that arrived in the same pass.
void RootWindow::refreshSidebar() {
    const SidebarColumn& shown = regions_.sidebar().value();
    if (sidebar_->sections() != shown.sections) sidebar_->setSections(shown.sections);
    if (sidebar_->collapsed() != shown.collapsed) sidebar_->setCollapsed(shown.collapsed);
    if (sidebar_->selectedID() != shown.selection) sidebar_->setSelectedID(shown.selection);
    sidebar_->setVisible(shown.isShown);
}

// No subtitle and an empty one differ: std::nullopt hides the second line and leaves the title
// alone in the bar, while an empty text keeps a blank line under it.
void RootWindow::showTitles(const QString& title, const std::optional<QString>& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
}

// Visibility and width are applied on every change. The widget inside the column is replaced only
// when its identity changes, because a new InspectorPanel would lose the view state of the old
// one.
void RootWindow::refreshInspector() {
    using Kind = SidePanelContent::Kind;
    // A copy, so that content below stays the same whatever the calls into the root view do to the
    // region.
    const SidePanelColumn column = regions_.sidePanel().value();
    inspectorToggle_->setVisible(column.isAvailable);
    inspectorColumn_->setVisible(column.isPresented);
    // The placeholder in the bar appears and disappears with the column and takes its width from
    // the region's value, which keeps the tab bar above the panel.
    titleStop_->setVisible(column.isPresented);
    titleStop_->setFixedWidth(int(SidePanelRegion::titleStopWidth(column.width)));
    // Hiding keeps inspector_ and its identity. If the content still has that identity at the next
    // showing, the same widget returns, and a panel gets fresh inputs then.
    if (!column.isPresented) return;
    const SidePanelContent& content = column.content;
    // One panel serves every project: it takes new values; the other kinds show their texts.
    const QString identity =
        QString::number(int(content.kind)) + (content.kind == Kind::panel ? QString() : content.description);
    InspectorPanel::Inputs inputs{column.request, content.tree, content.changes, content.project,
                                  regions_.sidePanel().actions(content)};
    // The identity is the kind's number, followed by the description for kinds other than panel.
    // Moving between two projects therefore keeps the panel and gives it new inputs, while a
    // changed description in a Not Connected state rebuilds it. For an EmptyState the cast yields
    // null and nothing needs updating.
    if (identity == inspectorIdentity_) {
        if (auto* panel = qobject_cast<InspectorPanel*>(inspector_)) panel->setInputs(std::move(inputs));
        return;
    }
    inspectorIdentity_ = identity;
    // On the first pass this is null, which delete ignores. Later it also takes the old widget out
    // of the column's layout.
    delete inspector_;
    switch (content.kind) {
    case Kind::notConnected: {
        // This kind must come with a machine, as the optional is dereferenced unchecked. Its value
        // is copied into the handler because content ends with this function, while the button
        // lives on.
        auto* connect = new QPushButton(tr("Connect"));
        QObject::connect(connect, &QPushButton::clicked, connect,
                         [remote = QPointer(root_.models().projects.remote), machine = *content.machine] {
                             if (remote) remote->connectMachine(machine);
                         });
        inspector_ = new EmptyState(QStringLiteral("server.rack"), tr("Not Connected"), content.description, {connect});
        break;
    }
    case Kind::panel: {
        const RootView::Models& models = root_.models();
        SourceControlModel& sourceControl = models.neighbours.git->model();
        const ChangesEnvironment changes{sourceControl.monitor(), sourceControl, models.reviewNotes,
                                         models.reviewDelivery,   defaults_,     InterfaceStyle::shared()};
        auto* panel =
            new InspectorPanel(std::move(inputs), root_.inspectorTab(), models.neighbours.documents.get(), changes);
        // The root view remembers the tab and hands it to the next panel through inspectorTab(),
        // so the choice survives a rebuild.
        connect(panel, &InspectorPanel::tabChanged, this, [this](InspectorTab tab) { root_.setInspectorTab(tab); });
        // The panel makes its tab bar, but the bar is displayed in the window's top bar: adding it
        // to this layout reparents it to titleStop_.
        titleStop_->layout()->addWidget(panel->tabBar());
        inspector_ = panel;
        break;
    }
    case Kind::noProject:
        inspector_ = new EmptyState(QStringLiteral("sidebar.right"), tr("No Project Selected"), std::nullopt);
        break;
    case Kind::linkedNotConnected:
        inspector_ = new EmptyState(QStringLiteral("desktopcomputer"), tr("Not Connected"),
                                    tr("Files and changes show here while the other computer is connected."));
        break;
    }
    inspectorColumn_->layout()->addWidget(inspector_);
    // splitterMoved reports drags; a newly filled column has to report its width itself.
    root_.setInspectorWidth(inspectorColumn_->width());
}

// Menu values are filed under the top-level window's native handle, which does not exist before
// the window is created. Each pass sets every value, so an action that is no longer available
// overwrites the one published earlier.
void RootWindow::publishMenuValues() {
    QWindow* handle = window()->windowHandle();
    if (!handle) return;
    MenusRegion::Actions actions = regions_.menus().actions(regions_.menus().value());
    Platform::FocusedValues& values = Platform::FocusedValues::shared();
    values.set(handle, MenuValues::selectedSessionID, actions.selectedSessionID);
    values.set(handle, MenuValues::closeCurrentDocument, std::move(actions.closeCurrentDocument));
    values.set(handle, MenuValues::saveCurrentDocument, std::move(actions.saveCurrentDocument));
    values.set(handle, MenuValues::workspaceNavigation, std::optional(std::move(actions.workspaceNavigation)));
    values.set(handle, MenuValues::gitMenu, std::move(actions.gitMenu));
    values.set(handle, MenuValues::chatMode, std::move(actions.chatMode));
    values.set(handle, MenuValues::inspectorNavigation, std::optional(std::move(actions.inspectorNavigation)));
}

QDialog* RootWindow::gitSheet() const { return gitSheet_; }

// Runs when the dialog changes, when the window is shown and when activation changes, so it must
// be harmless to repeat. It first drops a sheet that no longer matches the model, then decides
// whether this window is the one to show the current dialog.
void RootWindow::presentGitDialog() {
    SourceControlModel& model = root_.models().neighbours.git->model();
    const std::optional<GitDialog>& dialog = model.dialog();
    const QString identity = dialog ? dialog->id() : QString();
    // With no dialog the identity is empty. The early return leaves a matching sheet and whatever
    // was typed in it untouched.
    if (gitSheet_ && gitSheetIdentity_ == identity) return;
    // Another dialog takes the place of the shown one, with a state of its own.
    if (QDialog* shown = std::exchange(gitSheet_, nullptr)) shown->reject();
    // Reached without a dialog, the old sheet has been rejected and there is nothing to put up. A
    // hidden window leaves the dialog for its showEvent.
    if (!dialog || !isVisible()) return;
    // The application's one open dialog shows in one window: the active main window, else
    // the first to present it.
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* other = qobject_cast<const RootWindow*>(widget);
        // Two cases make this window stand back: the other one is in the active top-level window
        // and this is not, or the other already has a sheet for this very dialog. With no active
        // window and no sheet up, the first window called goes on and presents. The sheet pointer
        // is tested along with the identity because the identity stays behind after a sheet
        // closes.
        if (other && other != this &&
            ((other->window()->isActiveWindow() && !window()->isActiveWindow()) ||
             (other->gitSheet_ && other->gitSheetIdentity_ == identity)))
            return;
    }
    auto* sheet = new QDialog(window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    ViewEnvironment::setStandardInk(*sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet keeps to its content's size hint and follows it, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new GitDialogView(*dialog, {model, defaults_, [sheet] { sheet->reject(); }}, sheet));
    // The identity is the one this sheet was made for. Say the sheet for dialog A is up: if the
    // user closes it, the model still holds A and is cleared. If the model has moved on to B, the
    // sheet for A is rejected, the ids differ and B stays open.
    connect(sheet, &QDialog::finished, this, [this, sheet, identity] {
        if (gitSheet_ == sheet) gitSheet_ = nullptr;
        // However it closed, the open dialog is gone, unless another one has taken its place.
        SourceControlModel& model = root_.models().neighbours.git->model();
        if (model.dialog() && model.dialog()->id() == identity) model.setDialog(std::nullopt);
    });
    // Recorded before open(), which can change the activation and bring changeEvent back into
    // presentGitDialog. That call then finds the sheet and returns instead of making a second one.
    gitSheet_ = sheet;
    gitSheetIdentity_ = identity;
    sheet->open();
}

namespace {

// Presenting and withdrawing both build the Alert here, so the two calls describe the same alert
// by the same title, message and buttons.
Alert shownAlert(const WindowAlert& alert) { return {alert.title, alert.message, alert.buttons}; }

}  // namespace

// Shows one alert at a time and keeps a copy in presented_. With A and B waiting, A goes up, and B
// waits until a later call finds presented_ empty.
void RootWindow::presentAlert() {
    const QList<WindowAlert>& alerts = regions_.alerts().value();
    // Its state cleared elsewhere, or reading otherwise now, the shown alert goes.
    if (presented_ && !alerts.contains(*presented_))
        AlertPresenter::current().withdraw(*window(), shownAlert(*std::exchange(presented_, std::nullopt)));
    // presented_ still set means the alert on screen is still current. A hidden window leaves its
    // alerts to showEvent, which has the region announce them again.
    if (presented_ || alerts.isEmpty() || !isVisible()) return;
    presented_ = alerts.first();
    AlertPresenter::current().present(window(), shownAlert(*presented_),
                                      [self = QPointer(this)](const AlertAnswer& answer) {
                                          // The answer may come after the window is gone or the
                                          // alert was withdrawn, and then belongs to nothing.
                                          if (!self || !self->presented_) return;
                                          // Cleared before the region hears the answer, so that a
                                          // change it announces in response can already present
                                          // the next alert.
                                          const auto kind = std::exchange(self->presented_, std::nullopt)->kind;
                                          // A negative button means the alert closed without a
                                          // choice, which the region handles as a dismissal.
                                          if (answer.button >= 0)
                                              self->regions_.alerts().answer(kind, int(answer.button));
                                          else
                                              self->regions_.alerts().dismiss(kind);
                                      });
}
