#include "Tolva/Window/RootWindow.h"

#include "Files/Chat/ChatCodeHighlighting.h"
#include "Files/Documents/DocumentView.h"
#include "Files/GitDialogs/GitDialogView.h"
#include "Files/Inspector/InspectorPanel.h"
#include "Files/Inspector/InspectorTabBar.h"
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
#include "Projects/Creation/WelcomeView.h"
#include "Projects/Panes/WorkspacePanesView.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/AgentChatTab.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/LinkedSessionView.h"
#include "Tolva/LinkedSessionsUpkeep.h"
#include "Tolva/TerminalChatSwitch.h"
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

// The changes monitor's latest read of the project, none before the first.
std::optional<GitChanges> projectChanges(const WindowChanges& changes, const Project& project) {
    const auto found = changes.changes().constFind(project.id);
    if (found == changes.changes().cend()) return std::nullopt;
    return *found;
}

constexpr int barHeight = 38;
constexpr int toggleSide = 28;

}  // namespace

RootWindow::RootWindow(RootView& root, Platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent),
      root_(root),
      sidebarToggle_(new QuietIconButton(QStringLiteral("sidebar.left"), toggleSide)),
      title_(new QLabel),
      subtitle_(new QLabel),
      inspectorToggle_(new QuietIconButton(QStringLiteral("sidebar.right"), toggleSide)),
      titleStop_(new QWidget),
      columns_(new QSplitter(Qt::Horizontal)),
      sidebar_(new ProjectsSidebar(root.models().projects, *this, defaults, IndicatorClock::shared(),
                                   Platform::DesktopSettings::system())),
      detailColumn_(new QWidget),
      inspectorColumn_(new QWidget),
      defaults_(defaults) {
    setMinimumSize(minimumWindowSize);
    // Chats in this window draw their diagrams in the application's one hidden page.
    ChatDiagramEnvironment::setRenderer(*this, &MermaidWebPage::sharedRenderer());
    // Their code is coloured by the editor's grammars.
    ChatCodeEnvironment::setHighlighter(*this, ChatCodeHighlighting::highlighter());
    sidebarToggle_->setToolTip(tr("Show or hide the sidebar"));
    sidebarToggle_->setAccessibleName(tr("Toggle Sidebar"));
    inspectorToggle_->setToolTip(Platform::KeyEquivalents::hint(tr("Show or hide files and changes (⌘L)")));
    inspectorToggle_->setAccessibleName(tr("Files and Changes"));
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
    subtitle_->setEnabled(false);
    // A program names its own title, and folders are named by anyone.
    for (QLabel* label : {title_, subtitle_}) label->setTextFormat(Qt::PlainText);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    barLayout->addWidget(sidebarToggle_);
    barLayout->addLayout(titles, 1);
    barLayout->addWidget(inspectorToggle_);
    auto* stopLayout = new QHBoxLayout(titleStop_);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(titleStop_);

    new QVBoxLayout(detailColumn_);
    detailColumn_->layout()->setContentsMargins(0, 0, 0, 0);
    new QVBoxLayout(inspectorColumn_);
    inspectorColumn_->layout()->setContentsMargins(0, 0, 0, 0);
    inspectorColumn_->setMinimumWidth(RootView::inspectorMinimumWidth);
    inspectorColumn_->setMaximumWidth(RootView::inspectorMaximumWidth);
    sidebar_->setMinimumWidth(SidebarMetrics::minWidth);
    sidebar_->setMaximumWidth(SidebarMetrics::maxWidth);
    columns_->addWidget(sidebar_);
    // On glass the detail floats as a card.
    columns_->addWidget(new PaneCard(detailColumn_));
    columns_->addWidget(inspectorColumn_);
    columns_->setStretchFactor(1, 1);
    columns_->setChildrenCollapsible(false);
    columns_->setSizes({SidebarMetrics::idealWidth, minimumWindowSize.width(), RootView::inspectorIdealWidth});
    connect(columns_, &QSplitter::splitterMoved, this,
            [this] { root_.setInspectorWidth(inspectorColumn_->isVisible() ? inspectorColumn_->width() : 0); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(columns_, 1);

    // Sessions of a linked Mac start there; its heading dials it again.
    WindowLinkedSessions* linked = root_.models().neighbours.linked.get();
    sidebar_->setGuestActions(GuestSidebarActions{
        .newSession = [linked](const QUuid& project,
                               std::optional<AgentKind> agent) { linked->start(project, agent, std::nullopt); },
        .reconnect = [linked](const QUuid& machine) { linked->reconnect(machine); },
    });
    linkedUpkeep_ = new LinkedSessionsUpkeep(*linked, *this);
    connect(sidebar_, &ProjectsSidebar::selectionEdited, this,
            [this](const std::optional<QUuid>& row) { root_.setSidebarSelection(row); });
    connect(sidebar_, &ProjectsSidebar::collapsedEdited, this,
            [this](const QSet<QUuid>& collapsed) { root_.setCollapsedProjects(collapsed); });
    sidebar_->pickIcon = [this](const QUuid& project) {
        auto* picker = new ProjectIconPicker(project, root_.models().projects, ProjectArtworks::shared(), {}, this);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->open();
    };
    // Project icons arrive from the artwork cache's worker after the rows were drawn.
    connect(&ProjectArtworks::shared(), &ProjectArtworks::changed, sidebar_->viewport(), qOverload<>(&QWidget::update));
    // Each region follows its own signal; the git sheet follows the open dialog.
    connect(&root_.sidebarRegion(), &WindowRegion::changed, this, &RootWindow::refreshSidebar);
    connect(&root_, &RootView::changed, this, &RootWindow::refresh);
    connect(&root_.inspectorRegion(), &WindowRegion::changed, this, &RootWindow::refreshInspector);
    connect(&root_.alertsRegion(), &WindowRegion::changed, this, &RootWindow::presentAlert);
    // A failure waits for a shown window and for no other window's failure to be up.
    connect(&root_, &RootView::passEnded, linkedUpkeep_, &LinkedSessionsUpkeep::presentFailure);
    connect(&root_.models().neighbours.git->model(), &SourceControlModel::dialogChanged, this,
            &RootWindow::presentGitDialog);
    if (AppearanceModel* appearance = root_.models().appearance) {
        new WindowAppearance(*appearance, {.window = this,
                                           .sidebar = sidebar_,
                                           .detail = detailColumn_,
                                           .titleBand = bar,
                                           .desktop = &Platform::DesktopSettings::system()});
        // Open documents take a new code theme or font.
        connect(appearance, &AppearanceModel::settingsChanged, this, &RootWindow::refresh);
        connect(appearance, &AppearanceModel::appliedColorsChanged, this, &RootWindow::refresh);
    }
    refreshSidebar();
    refresh();
    refreshInspector();
}

bool RootWindow::isBusy(const QUuid& session) const {
    return root_.models().terminals.isProgramRunning(session);
}

QString RootWindow::automaticTitle(const QUuid& session) const {
    return root_.automaticTitle(session);
}

std::function<void()> RootWindow::openToTheSide(const QUuid& session) const {
    return root_.openToTheSide(session);
}

RootWindow::~RootWindow() = default;

void RootWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The inspector may show once the window has been laid out.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self) self->root_.setInspectorReady();
    });
    // An alert waits for a shown window: its pass presents it in its place.
    root_.alertsRegion().reannounce();
    root_.update();
    presentGitDialog();
}

void RootWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    root_.setAppearsActive(isActiveWindow());
    // The open dialog shows in the active window when no window shows it.
    presentGitDialog();
}

QString RootWindow::title() const {
    return title_->text();
}

void RootWindow::refresh() {
    const QList<SidebarSection>& sections = root_.sidebarRegion().value().sections;
    refreshDetail(sections);
    publishMenuValues(sections);
}

void RootWindow::refreshSidebar() {
    const RootView::Sidebar& shown = root_.sidebarRegion().value();
    if (sidebar_->sections() != shown.sections) sidebar_->setSections(shown.sections);
    if (sidebar_->collapsed() != shown.collapsed) sidebar_->setCollapsed(shown.collapsed);
    if (sidebar_->selectedID() != shown.selection) sidebar_->setSelectedID(shown.selection);
    sidebar_->setVisible(shown.isShown);
}

void RootWindow::setDetail(QWidget* widget, const QString& identity) {
    detailIdentity_ = identity;
    delete detail_;
    detail_ = widget;
    detailColumn_->layout()->addWidget(widget);
}

void RootWindow::refreshDetail(const QList<SidebarSection>& sections) {
    using Kind = RootView::Detail::Kind;
    const RootView::Detail shown = root_.detail(sections);
    title_->setText(shown.item ? shown.item->title : QString());
    const std::optional<QString> subtitle =
        shown.item && shown.item->directory ? shown.item->directory
                                            : (shown.project ? std::optional(shown.project->name) : std::nullopt);
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());

    if (shown.kind == Kind::workspace) {
        showWorkspace(*shown.workspace, *shown.workspaceProject);
        return;
    }
    if (shown.kind == Kind::linkedSession) {
        showLinkedSession();
        return;
    }
    QString identity = QString::number(int(shown.kind));
    if (shown.item) identity += u':' + shown.item->id.toString();
    if (identity == detailIdentity_) return;

    TerminalSessions& terminals = root_.models().terminals;
    switch (shown.kind) {
    case Kind::linkedSession: return;
    case Kind::notConnected:
        setDetail(new EmptyState(QStringLiteral("desktopcomputer"), tr("Not Connected"),
                                 tr("This session is on another computer that isn't connected right now, or it was "
                                    "closed there.")),
                  identity);
        return;
    case Kind::sample:
        setDetail(new TerminalView(*terminals.openSession(shown.item->id, folderURL(shown.project->path))), identity);
        return;
    case Kind::workspace: return;
    case Kind::welcome: setDetail(new WelcomeView(root_.models().projects), identity); return;
    case Kind::noTerminal:
        setDetail(new EmptyState(QStringLiteral("sidebar.left"), tr("No Terminal Selected"),
                                 Platform::KeyEquivalents::hint(
                                     tr("Choose a project in the sidebar, or start a new terminal with ⌘N."))),
                  identity);
        return;
    }
}

// One view for the linked sessions; another target changes its content, not the view.
void RootWindow::showLinkedSession() {
    WindowLinkedSessions& linked = *root_.models().neighbours.linked;
    const auto& target = linked.selection();
    const auto shown = target ? linked.presentation(*target) : std::nullopt;
    if (!shown) return;
    const std::optional<OpenDocument> document = root_.linkedDocument();
    LinkedSessionView::Inputs inputs{*target, *shown, root_.linkedDocumentTabs(*shown),
                                     document ? documentKey(*document, shown->project) : QString()};
    const QString identity = QStringLiteral("linked");
    if (identity == detailIdentity_ && linkedView_) {
        linkedView_->setInputs(std::move(inputs));
        if (auto* view = qobject_cast<DocumentView*>(linkedView_->content()); view && document)
            updateDocumentView(*view, *document, shown->project);
        return;
    }
    LinkedSessionView::Actions actions;
    actions.closeDocument = [this](const QUuid& document) { root_.closeDocument(document); };
    actions.pinDocument = [this](const QUuid& document) { root_.models().neighbours.documents->pin(document); };
    actions.documentContent = [this](const QUuid& document) -> QWidget* {
        WindowLinkedSessions& sessions = *root_.models().neighbours.linked;
        const auto& selected = sessions.selection();
        const auto presented = selected ? sessions.presentation(*selected) : std::nullopt;
        const auto open = root_.models().neighbours.documents->document(document);
        if (!presented || !open) return new QWidget;
        return makeDocumentView(*open, presented->project);
    };
    actions.openLink = [this](const TextLink& link) {
        WindowLinkedSessions& sessions = *root_.models().neighbours.linked;
        const auto& selected = sessions.selection();
        if (const auto presented = selected ? sessions.presentation(*selected) : std::nullopt)
            root_.openLinkedLink(link, *presented);
    };
    auto* view = new LinkedSessionView(linked, root_.models().projects, std::move(inputs), std::move(actions),
                                       root_.models().voice);
    linkedView_ = view;
    setDetail(view, identity);
}

// One panes view per shown workspace; later changes reach it as layouts and items.
void RootWindow::showWorkspace(const QUuid& workspace, const Project& project) {
    const QString identity = QStringLiteral("workspace:") + workspace.toString();
    const PaneLayout layout = root_.layout(workspace);
    const QList<SidebarItem> items = root_.workspaceItems(workspace);
    // A tab is made again only when what it shows changes (terminal, chat, document); a chat
    // whose transcript moved is opened again on the new one.
    QHash<QUuid, QString> kinds;
    for (const PaneLayout::Pane& pane : layout.panes())
        for (const QUuid& tab : pane.tabs) {
            const RootView::TabContent content = root_.tabContent(tab, project);
            QString kind = QString::number(int(content.kind)) + content.transcriptPath;
            if (content.document) kind += documentKey(*content.document, project);
            kinds.insert(tab, kind);
        }
    if (identity == detailIdentity_ && panes_) {
        panes_->setItems(items);
        if (panes_->paneLayout() != layout) panes_->setPaneLayout(layout);
        QSet<QUuid> changed;
        for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
            if (const auto before = contentKinds_.constFind(kind.key()); before != contentKinds_.cend() && *before != *kind)
                changed.insert(kind.key());
        contentKinds_ = std::move(kinds);
        if (!changed.isEmpty()) panes_->reloadContent(changed);
        updateDocuments(project);
        return;
    }
    contentKinds_ = kinds;
    ProjectsModel& projects = root_.models().projects;
    WorkspacePanesView::Actions actions;
    actions.content = [this, project](const QUuid& tab) { return makeTabContent(tab, project); };
    actions.accessory = [this](const QUuid& tab) -> QWidget* {
        if (!root_.hasChatSwitch(tab)) return nullptr;
        return new TerminalChatSwitch(root_.models().chats, tab);
    };
    actions.newTerminal = [&projects, workspace] { projects.newTerminal(workspace); };
    actions.closeDocument = [this](const QUuid& document) { root_.closeDocument(document); };
    actions.pinDocument = [this](const QUuid& document) { root_.models().neighbours.documents->pin(document); };
    auto* panes = new WorkspacePanesView(projects, layout, items, std::move(actions));
    connect(panes, &WorkspacePanesView::paneLayoutChanged, this,
            [this, workspace](const PaneLayout& changed) { root_.setLayout(workspace, changed); });
    panes_ = panes;
    setDetail(panes, identity);
}

// What a tab shows: its terminal, its chat or its document.
QWidget* RootWindow::makeTabContent(const QUuid& tab, const Project& project) {
    const RootView::TabContent content = root_.tabContent(tab, project);
    switch (content.kind) {
    case RootView::TabContent::Kind::terminal:
        return new TerminalView(
            *root_.models().terminals.openSession(content.session->id, content.session->directoryURL()));
    case RootView::TabContent::Kind::chat: {
        ChatsModel& chats = root_.models().chats;
        const QUuid session = content.session->id;
        const AgentKind agent = content.activity->agent;
        auto* chat = new AgentChatTab(chats.conversation(session, agent, content.transcriptPath), content.activity,
                                      agent, content.transcriptPath, chats.focusRequest(),
                                      ChatContext{content.chatFolder, content.chatBranch},
                                      [&chats, session] { chats.setChat(false, session); }, root_.models().voice);
        QPointer<RootView> root = &root_;
        ChatLinkEnvironment::setOpenUrl(*chat, ChatOpenUrl{[root, session](const QUrl& url) {
                                            if (root) root->openChatLink(url, session);
                                        }});
        return chat;
    }
    case RootView::TabContent::Kind::document: {
        DocumentView* view = makeDocumentView(*content.document, project);
        documentViews_.insert(tab, view);
        return view;
    }
    case RootView::TabContent::Kind::nothing: break;
    }
    return new QWidget;
}

// A document of the project, over the project's host and changes.
DocumentView* RootWindow::makeDocumentView(const OpenDocument& document, const Project& project) {
    const WindowChanges& changes = *root_.models().neighbours.changes;
    const QVariant storedLayout = defaults_.value(diffLayoutStorageKey);
    const DiffEnvironment diffs{
        .defaultLayout = diffLayout(storedLayout.typeId() == QMetaType::QString ? std::optional(storedLayout.toString())
                                                                               : std::nullopt),
        .notes = &root_.models().reviewNotes,
        .delivery = root_.models().reviewDelivery};
    return new DocumentView(document, changes.host(project), *root_.models().neighbours.documents,
                            root_.models().appearance ? root_.models().appearance->codeTheme() : CodeTheme(),
                            projectChanges(changes, project), diffs, root_.models().neighbours.git->logModels());
}

QString RootWindow::documentKey(const OpenDocument& document, const Project& project) const {
    return DocumentView::redrawKey(document, root_.models().neighbours.changes->host(project) != nullptr);
}

void RootWindow::updateDocumentView(DocumentView& view, const OpenDocument& document, const Project& project) {
    const WindowChanges& changes = *root_.models().neighbours.changes;
    view.setInputs(document, changes.host(project),
                   root_.models().appearance ? root_.models().appearance->codeTheme() : CodeTheme(),
                   projectChanges(changes, project));
}

void RootWindow::updateDocuments(const Project& project) {
    for (auto shown = documentViews_.begin(); shown != documentViews_.end();) {
        const RootView::TabContent content = shown.value() ? root_.tabContent(shown.key(), project) : RootView::TabContent();
        if (!shown.value() || !content.document) {
            shown = documentViews_.erase(shown);
            continue;
        }
        updateDocumentView(*shown.value(), *content.document, project);
        ++shown;
    }
}

void RootWindow::refreshInspector() {
    using Kind = RootView::Inspector::Kind;
    const RootView::InspectorColumn column = root_.inspectorRegion().value();
    inspectorToggle_->setVisible(column.isAvailable);
    inspectorColumn_->setVisible(column.isPresented);
    titleStop_->setVisible(column.isPresented);
    titleStop_->setFixedWidth(int(RootView::titleStopWidth(column.width)));
    if (!column.isPresented) return;
    const RootView::Inspector& content = column.content;
    // One panel serves every project: it takes new values; the other kinds show their texts.
    const QString identity =
        QString::number(int(content.kind)) + (content.kind == Kind::panel ? QString() : content.description);
    InspectorPanel::Inputs inputs{column.request, content.tree, content.changes, content.project,
                                  root_.inspectorActions(content)};
    if (identity == inspectorIdentity_) {
        if (auto* panel = qobject_cast<InspectorPanel*>(inspector_)) panel->setInputs(std::move(inputs));
        return;
    }
    inspectorIdentity_ = identity;
    delete inspector_;
    switch (content.kind) {
    case Kind::notConnected: {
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
                                         models.reviewDelivery, defaults_, InterfaceStyle::shared()};
        auto* panel = new InspectorPanel(std::move(inputs), root_.inspectorTab(), models.neighbours.documents.get(),
                                         changes);
        connect(panel, &InspectorPanel::tabChanged, this, [this](InspectorTab tab) { root_.setInspectorTab(tab); });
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
    root_.setInspectorWidth(inspectorColumn_->width());
}

void RootWindow::publishMenuValues(const QList<SidebarSection>& sections) {
    QWindow* handle = window()->windowHandle();
    if (!handle) return;
    Platform::FocusedValues& values = Platform::FocusedValues::shared();
    values.set(handle, MenuValues::selectedSessionID,
               root_.usesSampleData() ? std::nullopt : root_.focusedSessionID());
    values.set(handle, MenuValues::closeCurrentDocument, root_.closeCurrentDocument());
    values.set(handle, MenuValues::saveCurrentDocument, root_.saveCurrentDocument());
    values.set(handle, MenuValues::workspaceNavigation, std::optional(root_.workspaceNavigation(sections)));
    values.set(handle, MenuValues::gitMenu, root_.gitMenuActions());
    values.set(handle, MenuValues::chatMode, root_.chatModeToggle());
    values.set(handle, MenuValues::inspectorNavigation, std::optional(root_.inspectorNavigation()));
}

QDialog* RootWindow::gitSheet() const {
    return gitSheet_;
}

void RootWindow::presentGitDialog() {
    SourceControlModel& model = root_.models().neighbours.git->model();
    const std::optional<GitDialog>& dialog = model.dialog();
    const QString identity = dialog ? dialog->id() : QString();
    if (gitSheet_ && gitSheetIdentity_ == identity) return;
    // Another dialog takes the place of the shown one, with a state of its own.
    if (QDialog* shown = std::exchange(gitSheet_, nullptr)) shown->reject();
    if (!dialog || !isVisible()) return;
    // The application's one open dialog shows in one window: the active main window, else
    // the first to present it.
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* other = qobject_cast<const RootWindow*>(widget);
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new GitDialogView(*dialog, {model, defaults_, [sheet] { sheet->reject(); }}, sheet));
    connect(sheet, &QDialog::finished, this, [this, sheet, identity] {
        if (gitSheet_ == sheet) gitSheet_ = nullptr;
        // However it closed, the open dialog is gone, unless another one has taken its place.
        SourceControlModel& model = root_.models().neighbours.git->model();
        if (model.dialog() && model.dialog()->id() == identity) model.setDialog(std::nullopt);
    });
    gitSheet_ = sheet;
    gitSheetIdentity_ = identity;
    sheet->open();
}

void RootWindow::presentAlert() {
    const QList<RootView::Alert>& alerts = root_.alertsRegion().value();
    if (presented_ || alerts.isEmpty() || !isVisible()) return;
    presented_ = alerts.first();
    AlertPresenter::current().present(window(), Alert{presented_->title, presented_->message, presented_->buttons},
                                      [self = QPointer(this)](const AlertAnswer& answer) {
                                          if (!self || !self->presented_) return;
                                          const auto kind = std::exchange(self->presented_, std::nullopt)->kind;
                                          if (answer.button >= 0)
                                              self->root_.answer(kind, int(answer.button));
                                          else
                                              self->root_.dismiss(kind);
                                      });
}
