/*
 * Creates and tracks the application's windows and gives each main window its menus. Opening a
 * main window builds its content, installs the menus, records it and sets its close rule before
 * showing it. The menu groups are callbacks, so focus-dependent ones read the focused values when
 * they are called, not when the bar is built.
 */
#include "Tolva/Scenes.h"

#include "Tolva/AppCommands.h"
#include "Tolva/FilesCommands.h"
#include "Tolva/GitMenuCommands.h"
#include "Tolva/MenuBar.h"
#include "Tolva/ProjectCommands.h"
#include "Tolva/TolvaApp.h"

#include <QApplication>
#include <QMenuBar>

Scenes::Scenes(TolvaApp& app, QObject* parent) : QObject(parent), app_(app) {}

Scenes::~Scenes() {
    delete settings_;
    for (const auto& window : mainWindows_) delete window;
}

MainWindow* Scenes::openMainWindow() {
    auto* window = new MainWindow(makeContent());
    installMenus(*window);
    mainWindows_ << window;
    // Closing the last main window is a quit, which may be refused.
    window->mayClose = [this] { return mainWindows().size() > 1 || !lastWindowMayClose || lastWindowMayClose(); };
    // Dropping the window here keeps the count used by the close rule right: with two open,
    // closing one leaves one, and the next close has to ask.
    connect(window, &MainWindow::closed, this, [this, window] { mainWindows_.removeAll(window); });
    window->show();
    return window;
}

void Scenes::openSettings() {
    // One settings window is kept and reused; later calls only bring it forward.
    if (!settings_) settings_ = new SettingsWindow;
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

QList<MainWindow*> Scenes::mainWindows() const {
    QList<MainWindow*> windows;
    // Entries that have become null are skipped, so callers get live windows only.
    for (const auto& window : mainWindows_)
        if (window) windows << window;
    return windows;
}

QWidget* Scenes::makeContent() {
    // The root view takes this place.
    return new QWidget;
}

void Scenes::installMenus(MainWindow& window) {
    auto* bar = new MenuBar(*window.menuBar(), &window);
    // The projects and documents models fill in their operations when they join.
    ProjectCommands projects;
    // Set before the menus are added, because their callbacks copy this object and a copy made
    // earlier would lack the operation. It closes whichever window is active, not necessarily this
    // one.
    projects.closeWindow = [] {
        if (QWidget* focused = QApplication::activeWindow()) focused->close();
    };
    bar->addMenu(app_.info().displayName, {[this] { return AppCommands::settingsGroup([this] { openSettings(); }); },
                                           [this] { return AppCommands::quitGroup(app_.info().displayName); }});
    bar->addMenu(tr("File"), {[projects] { return projects.newGroup(ProjectCommands::Focused::read()); },
                              [projects] { return projects.saveGroup(ProjectCommands::Focused::read()); }});
    bar->addMenu(tr("Edit"), {AppCommands::textEditingGroup,
                              [] { return FilesCommands::editGroup(FilesCommands::Focused::read()); }});
    bar->addMenu(tr("View"), {[] { return FilesCommands::viewGroup(FilesCommands::Focused::read()); }});
    bar->addMenu(tr("Git"), {[] {
                     return GitMenuCommands::items(Platform::FocusedValues::shared().value(MenuValues::gitMenu));
                 }});
    bar->addMenu(tr("Window"), {[projects] { return projects.windowGroup(ProjectCommands::Focused::read()); }});
}
