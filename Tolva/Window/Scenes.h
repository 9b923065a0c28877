#pragma once

#include "Platform/Desktop/AppInstance.h"
#include "Platform/SceneStorage.h"
#include "Preferences/PreferencesView.h"
#include "Remote/Views/MachinesSettingsPane.h"
#include "Tolva/Commands/ProjectCommands.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/SettingsWindow.h"
#include "Tolva/UpdateWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class TolvaApp;

// What the application shows: the main window group, each window with its menu commands,
// and the single settings window. Main thread only.
class Scenes : public QObject,
               private PreferencesView::Panes,
               private MachinesSettingsPane::Projects,
               private MainWindow::Host,
               private ProjectCommands::Source {
    Q_OBJECT
public:
    // What the scenes ask of the program; the one left out lets the last window close.
    class Host {
    public:
        virtual ~Host() = default;
        // Asked when the last main window is about to close: whether the application quits.
        virtual bool lastWindowMayClose() { return true; }

        static Host& none();
    };

    // The host outlives the scenes.
    explicit Scenes(TolvaApp& app, Host& host = Host::none(), QObject* parent = nullptr);
    ~Scenes() override;

    MainWindow* openMainWindow();
    // What a start of the program was given, brought to the front main window (opened when
    // none is): folders to add as projects, offered one after another, and sign-in callback
    // addresses.
    void bringForward(const Platform::AppInstance::Request& request);
    // Opens the settings window, or brings it forward when it is open.
    void openSettings();
    // The sign-in sheet, window-modal over the given widget's window.
    void presentSignIn(QWidget* over);

    QList<MainWindow*> mainWindows() const;
    SettingsWindow* settingsWindow() const { return settings_; }

private:
    // Closing the last main window is a quit, which may be refused.
    bool mayClose() override;
    QWidget* agentsSection() override;
    QWidget* machinesPane() override;
    QWidget* phonePane() override;
    QWidget* accountPane() override;
    QWidget* accountRow() override;
    int count(const QUuid& machine) const override;
    void remove(const QUuid& machine) override;
    bool hasTaskProjects() const override;
    std::optional<QUuid> projectOfSession(const QUuid& id) const override;
    bool hasUnsaved() const override;
    // The content of a main window over its restorable values (none with the sample data).
    QWidget* makeContent(std::unique_ptr<Platform::SceneStorage> storage);
    QString scenesFolder() const;
    QUuid windowID(qsizetype index);
    void installMenus(MainWindow& window);
    void showUpdateWindow();
    // The next folder given to a start, offered once no other sheet is up.
    void offerNextFolder();

    TolvaApp& app_;
    Host& host_;
    QList<QPointer<MainWindow>> mainWindows_;
    // A closed window goes when the event loop next comes round, which may be after the models
    // it shows are gone: the scenes take it along.
    QList<QPointer<MainWindow>> closedWindows_;
    QPointer<SettingsWindow> settings_;
    QPointer<UpdateWindow> updateWindow_;
    std::unique_ptr<Platform::SceneStorage> windowIndex_;
    QStringList offeredFolders_;
};
