/*
 * Creates the application's windows and settings panes from the models TolvaApp holds, and keeps
 * track of the main windows open and closed. openMainWindow ties the parts together: it picks the
 * stored values, builds content around a root view and its regions, installs the menus, shows the
 * window and starts its loading task. Requests from outside enter through bringForward, which
 * queues folders and lets offerNextFolder present them one sheet at a time. The settings and
 * update windows exist at most once each and are brought to the front when asked for again.
 */
#include "Tolva/Window/Scenes.h"

#include "Agents/Views/AgentsSettingsSection.h"
#include "Files/ReviewNotes/ReviewWorkspaces.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Process/Termination.h"
#include "Preferences/PreferencesView.h"
#include "Preferences/SettingsSidebar.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Projects/Sidebar/SidebarChrome.h"
#include "Remote/Views/LinkedMacsSettings.h"
#include "Remote/Views/MachinesSettingsPane.h"
#include "Tolva/Account/AccountSettingsPane.h"
#include "Tolva/Account/SignInSheet.h"
#include "Tolva/Commands/AppCommands.h"
#include "Tolva/Commands/FilesCommands.h"
#include "Tolva/Commands/GitMenuCommands.h"
#include "Tolva/Commands/MenuBar.h"
#include "Tolva/Phone/PhoneSettingsPane.h"
#include "Tolva/Commands/ProjectCommands.h"
#include "Tolva/Window/RootWindow.h"
#include "Tolva/Window/SourceControlNeighbours.h"
#include "Tolva/Startup/TolvaApp.h"
#include "Tolva/Commands/UpdateCommands.h"
#include "Tolva/UpdateNoticeCard.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWindow>

// One shared host, made on the first call and alive until the program ends, so a reference to it
// can be kept freely.
Scenes::Host& Scenes::Host::none() {
    static Host host;
    return host;
}

// The updater may have no controller, and then no update window is ever asked for. The second
// connection keeps the folder queue moving: when a sheet closes, the next folder gets its turn.
Scenes::Scenes(TolvaApp& app, Host& host, QObject* parent) : QObject(parent), app_(app), host_(host) {
    if (Platform::SoftwareUpdater* controller = app_.updater().controller())
        connect(controller, &Platform::SoftwareUpdater::sessionStarted, this, &Scenes::showUpdateWindow);
    connect(&app_.projects(), &ProjectsModel::presentedSheetChanged, this, &Scenes::offerNextFolder);
}

// Closed main windows were set aside rather than deleted, so whatever is left of them goes here
// with the open ones. Deleting a null entry does nothing.
Scenes::~Scenes() {
    delete updateWindow_;
    delete settings_;
    for (const auto& window : mainWindows_ + closedWindows_) delete window;
}

namespace {

// Each main window's first task, once its content shows. The library and the machines are
// read once; the review notes each time, then pruned of the workspaces that are gone.
Platform::Task<> firstTask(QPointer<ProjectsModel> projects, QPointer<ReviewNotesModel> notes,
                           QPointer<RemoteMachines> machines, WorkspaceHosts hosts) {
    // The models may be destroyed during any wait, so they are held by QPointer and tested again
    // after each one before use. The parameters are passed by value because they have to live as
    // long as the suspended task.
    co_await Platform::awaitedOrDropped(projects->load());
    if (!notes) co_return;
    // Non-trivial temporaries stay out of co_await expressions: g++ 12 destroys them twice.
    const QFuture<void> notesLoad = notes->load();
    co_await Platform::awaitedOrDropped(notesLoad);
    // Only what a library that loaded lists is known to be gone.
    if (projects && projects->canSave()) {
        Platform::Task<std::optional<QSet<QUuid>>> listing =
            ReviewWorkspaces::listed(projects->projects(), projects->tasks(), hosts);
        // A listing without a value prunes nothing. Pruning against an unknown set would throw
        // away notes whose workspaces still exist.
        const std::optional<QSet<QUuid>> kept = co_await std::move(listing);
        if (kept && notes) notes->prune(*kept);
    }
    if (!machines) co_return;
    co_await Platform::awaitedOrDropped(machines->load());
    // Connecting needs both lists: the projects say which machines are used, the machines which
    // ones are known.
    if (!projects || !machines) co_return;
    // Only the machines some project lives on.
    QSet<QUuid> used;
    for (const Project& project : projects->projects())
        if (project.machine) used.insert(*project.machine);
    // Going through the known machines connects each one once however many projects share it, and
    // passes over a project's machine id that has no entry in the list.
    for (const RemoteMachine& machine : machines->machines())
        if (used.contains(machine.id)) machines->connectMachine(machine.id);
}

}  // namespace

// With sample data there is no storage at all, and the window opens without saved values.
MainWindow* Scenes::openMainWindow() {
    std::unique_ptr<Platform::SceneStorage> storage;
    if (!app_.usesSampleData()) {
        // windowID reads and writes windowIndex_, so the index has to exist before the next line
        // calls it. Its entry has the null id, apart from the windows' own random ones.
        if (!windowIndex_) windowIndex_ = std::make_unique<Platform::SceneStorage>(scenesFolder(), QUuid());
        // The count of open windows is the new window's place in the stored list: 0 with none
        // open, 1 with one open. Closing the sole window and opening another thus returns to the
        // same saved values.
        storage = std::make_unique<Platform::SceneStorage>(scenesFolder(), windowID(mainWindows_.size()));
    }
    // Taken before the move below empties the unique_ptr. The storage itself ends up owned by the
    // window's content.
    Platform::SceneStorage* values = storage.get();
    auto* window = new MainWindow(makeContent(std::move(storage)), values, *this);
    installMenus(*window);
    mainWindows_ << window;
    // The window only changes lists here. It is the sender of this signal, so deleting it in the
    // handler would pull it away from under its own code.
    connect(window, &MainWindow::closed, this, [this, window] {
        mainWindows_.removeAll(window);
        closedWindows_ << window;
    });
    window->show();
    Platform::launch(this, firstTask(&app_.projects(), &app_.reviewNotes(), &app_.machines(), app_.hosts()));
    return window;
}

void Scenes::bringForward(const Platform::AppInstance::Request& request) {
    const QList<MainWindow*> windows = mainWindows();
    MainWindow* front = windows.isEmpty() ? openMainWindow() : windows.first();
    // Must be in the environment before activateWindow(), since Qt's Wayland backend looks for the
    // token there when it asks for activation.
    if (!request.activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", request.activationToken);
    // Clears the minimised bit alone, so a maximised window comes back maximised.
    front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    front->show();
    front->raise();
    front->activateWindow();
    for (const QUrl& item : request.items) {
        // Folders are queued for the add-project sheet. Any other item, a plain local file
        // included, is handed to the web sign-in as a callback.
        if (item.isLocalFile() && QFileInfo(item.toLocalFile()).isDir())
            offeredFolders_ << item.toLocalFile();
        else
            app_.webSignIn().takeCallback(item);
    }
    // Called once after the loop, as one sheet can be up at a time; the rest of the queue follows
    // through presentedSheetChanged.
    offerNextFolder();
}

void Scenes::offerNextFolder() {
    // The quit closing the sheet on screen must not open the next one, and so on for every
    // folder given: the application would go on ending for as long as they last.
    if (offeredFolders_.isEmpty() || app_.projects().presentedSheet() ||
        Platform::Termination::shared().isTerminating())
        return;
    // The folder leaves the queue before the sheet is set, so a call that re-enters through
    // presentedSheetChanged cannot offer it twice. Given two folders, the first is offered now and
    // the second once no sheet is up.
    app_.projects().setPresentedSheet(
        ProjectsSheet::addProject(offeredFolders_.takeFirst(), std::nullopt, std::nullopt));
}

// The host is asked only when at most one main window is left; with two or more, closing one needs
// no permission.
bool Scenes::mayClose() { return mainWindows().size() > 1 || host_.lastWindowMayClose(); }

QWidget* Scenes::agentsSection() { return new AgentsSettingsSection(app_.agentSetup(), InterfaceStyle::shared()); }

QWidget* Scenes::machinesPane() {
    return new MachinesSettingsPane(app_.machines(), *this, app_.defaults(), InterfaceStyle::shared(),
                                    new LinkedMacsSection(app_.linkedMacs(), InterfaceStyle::shared()));
}

// The sign-in handler captures this, so the pane must not outlive Scenes. The destructor sees to
// that by deleting the settings window.
QWidget* Scenes::phonePane() {
    return new PhoneSettingsPane(
        {app_.terminals(), app_.machines(), app_.mobile(), app_.phoneAccount(), app_.phoneApprovals()},
        PhoneSettingsPane::pairingScheme(app_.info().environment),
        {app_.defaults(), InterfaceStyle::shared(), IndicatorClock::shared(), Platform::DesktopSettings::system(),
         [this](QWidget* over) { presentSignIn(over); }});
}

QWidget* Scenes::accountPane() {
    return new AccountSettingsPane(
        app_.account(), [this](QWidget* over) { presentSignIn(over); }, app_.defaults(), InterfaceStyle::shared());
}

QWidget* Scenes::accountRow() { return new AccountSettingsRow(app_.account()); }

int Scenes::count(const QUuid& machine) const {
    const auto& projects = app_.projects().projects();
    // A project without a machine holds an empty optional, which equals no id and so is not
    // counted.
    return int(std::count_if(projects.cbegin(), projects.cend(),
                             [&](const Project& project) { return project.machine == machine; }));
}

void Scenes::remove(const QUuid& machine) { app_.projects().removeProjects(machine); }

void Scenes::openSettings() {
    // Built on first use and shown again afterwards, so it keeps its state between openings.
    if (!settings_) {
        settings_ = new SettingsWindow(new PreferencesView(app_.info(), app_.paths().supportDirectory.toLocalFile(),
                                                           app_.updater().controller() ? &app_.updater() : nullptr,
                                                           app_.appearance(), app_.defaults(), InterfaceStyle::shared(),
                                                           *this));
    }
    // In front of the main window the user works in, and over it when it opens.
    const QList<MainWindow*> windows = mainWindows();
    // The active window may be a dialog or the settings window itself. The cast then gives null
    // and the first main window serves; with none open, the settings window appears without a
    // parent.
    auto* active = qobject_cast<MainWindow*>(QApplication::activeWindow());
    MainWindow* over = active ? active : windows.isEmpty() ? nullptr : windows.first();
    // A settings window already on screen stays where the user put it.
    if (over && !settings_->isVisible()) {
        // winId() forces the native window into being; before that, windowHandle() is null and the
        // transient parent could not be set.
        settings_->winId();
        settings_->windowHandle()->setTransientParent(over->windowHandle());
        // Centres one window on the other. With the main window's centre at (800, 500) and a
        // settings window of 600 by 400, whose own centre is (299, 199), it moves to (501, 301).
        settings_->move(over->frameGeometry().center() - settings_->rect().center());
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void Scenes::presentSignIn(QWidget* over) {
    // The sheet belongs to the top-level window around the given widget; without a widget it has
    // no parent and stands alone.
    auto* sheet = new SignInSheet(app_.info(), app_.account(), app_.webSignIn(), over ? over->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QList<MainWindow*> Scenes::mainWindows() const {
    QList<MainWindow*> windows;
    for (const auto& window : mainWindows_)
        if (window) windows << window;
    return windows;
}

void Scenes::showUpdateWindow() {
    if (!updateWindow_) {
        // The controller can be dereferenced because this slot is connected to its signal, and the
        // constructor makes that connection only when there is a controller.
        updateWindow_ = new UpdateWindow(*app_.updater().controller(), app_.info().version);
        updateWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    updateWindow_->show();
    updateWindow_->raise();
    updateWindow_->activateWindow();
}

namespace {

// A window's restorable values, its root view and the view's regions, which go with its content.
class WindowState final : public QObject {
public:
    // The order of these members matters. They are destroyed from the last to the first: the
    // regions, which refer to the root view, then the root view, which has a plain pointer to the
    // storage, then the storage.
    std::unique_ptr<Platform::SceneStorage> storage;
    std::unique_ptr<RootView> root;
    std::unique_ptr<WindowRegions> regions;
};

}  // namespace

QUuid Scenes::windowID(qsizetype index) {
    // The application's own entry in the scenes folder lists its main windows, in the
    // order they open, so each window finds its values again after a relaunch.
    const QString key = QStringLiteral("mainWindows");
    // A missing entry reads as an empty list, which the loop below fills up. With "A,B" stored and
    // index 2, a new id C is added, "A,B,C" is written back and C is returned.
    QStringList ids = windowIndex_->value(key).value_or(QString()).split(u',', Qt::SkipEmptyParts);
    while (ids.size() <= index) ids << JsonCoding::uuidText(QUuid::createUuid());
    windowIndex_->setValue(key, ids.join(u','));
    // An entry that does not read as an id is replaced by a fresh one for this run, so the window
    // still opens.
    return JsonCoding::parseUuid(ids[index]).value_or(QUuid::createUuid());
}

QWidget* Scenes::makeContent(std::unique_ptr<Platform::SceneStorage> storage) {
    auto* state = new WindowState;
    // The state takes the storage before the root view receives its plain pointer below. Without
    // storage that pointer is null.
    state->storage = std::move(storage);
    state->root = std::make_unique<RootView>(
        RootView::Models{app_.projects(), app_.terminals(), app_.agents(), app_.chats(), app_.files(),
                         WindowNeighbours{app_.documents(), std::make_shared<MonitoredChanges>(app_.changes()),
                                          std::make_shared<SourceControlGit>(
                                              app_.sourceControl(), GitLogModels{app_.history(), app_.sourceControl(),
                                                                                 app_.changes(), app_.defaults()}),
                                          app_.linkedSessions()},
                         &app_.appearance(), app_.voiceInput(), app_.reviewNotes(), &app_.reviewDelivery()},
        state->storage.get(), app_.usesSampleData());
    state->regions = std::make_unique<WindowRegions>(*state->root);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window keeps references to the root view and the regions. Qt deletes children in the
    // order they were added, so the state, parented to the content last, outlives the window.
    auto* window = new RootWindow(*state->root, *state->regions, app_.defaults());
    window->sidebar().sidebarHeader().openSettings = [this] { openSettings(); };
    layout->addWidget(window, 1);
    layout->addWidget(new UpdateNoticeCard(app_.updater(), InterfaceStyle::shared()));
    // After the window's views, so they go first.
    state->setParent(content);
    return content;
}

bool Scenes::hasTaskProjects() const { return !app_.projects().taskProjects().isEmpty(); }

std::optional<QUuid> Scenes::projectOfSession(const QUuid& id) const {
    const auto session = app_.projects().session(id);
    if (!session) return std::nullopt;
    return session->projectID;
}

bool Scenes::hasUnsaved() const { return !app_.documents()->unsaved().isEmpty(); }

QString Scenes::scenesFolder() const { return app_.paths().location(QStringLiteral("Scenes"), true).toLocalFile(); }

// Each menu is given functions that build its groups. They read the focused values when they run,
// so one set of builders serves whichever window has the focus then.
void Scenes::installMenus(MainWindow& window) {
    auto* bar = new MenuBar(*window.menuBar(), &window);
    // The builders below capture this object by value, so its actions have to be filled in before
    // the first addMenu that uses it.
    ProjectCommands projects(*this);
    QPointer<ProjectsModel> model = &app_.projects();
    projects.projects = {
        .presentLauncher = [model] { model->setPresentedSheet(ProjectsSheet::launcher()); },
        .presentNewTask =
            [model](std::optional<QUuid> project) { model->setPresentedSheet(ProjectsSheet::newTask(project)); },
        .newTerminal = [model](std::optional<QUuid> beside) { model->newTerminalBeside(beside); },
        .presentAddProject =
            [model] { model->setPresentedSheet(ProjectsSheet::addProject(std::nullopt, std::nullopt, std::nullopt)); },
        .requestSearch = [model] { model->requestSearch(); },
        .requestRename = [model](const QUuid& session) { model->requestRename(session); },
        .requestClose = [model](const QSet<QUuid>& sessions,
                                bool isConfirmed) { model->requestClose(sessions, isConfirmed); },
    };
    projects.documents = {
        .saveAll = [documents = app_.documents()] { documents->saveAll(); },
    };
    projects.closeWindow = [] {
        // Closes whichever window is active, settings and dialogs included, and does nothing while
        // the application has none.
        if (QWidget* focused = QApplication::activeWindow()) focused->close();
    };
    bar->addMenu(app_.info().displayName, {[this] { return UpdateCommands::group(app_.updater()); },
                                           [this] { return AppCommands::settingsGroup([this] { openSettings(); }); },
                                           [this] { return AppCommands::quitGroup(app_.info().displayName); }});
    bar->addMenu(tr("File"), {[projects] { return projects.newGroup(ProjectCommands::Focused::read()); },
                              [projects] { return projects.saveGroup(ProjectCommands::Focused::read()); }});
    bar->addMenu(tr("Edit"), {AppCommands::textEditingGroup, AppCommands::findGroup,
                              [] { return FilesCommands::editGroup(FilesCommands::Focused::read()); }});
    bar->addMenu(tr("View"), {[] { return FilesCommands::viewGroup(FilesCommands::Focused::read()); }});
    // The value read here is the one RootWindow::publishMenuValues sets for its own window's
    // handle.
    bar->addMenu(tr("Git"),
                 {[] { return GitMenuCommands::items(Platform::FocusedValues::shared().value(MenuValues::gitMenu)); }});
    bar->addMenu(tr("Window"), {[projects] { return projects.windowGroup(ProjectCommands::Focused::read()); }});
}
