/*
 * Starts the application core inside a temporary directory and checks what start-up leaves behind,
 * then opens real windows on it through Scenes. TestApp supplies the core; a test that needs
 * windows builds its Scenes after it, so the windows are destroyed before the models they show.
 * Settings pass between steps through the defaults file that both share, which is how a pane is
 * chosen before its window opens. Much of the behaviour arrives through the event loop, so checks
 * that depend on it wait for a condition first instead of reading the state at once.
 */
#include "Tolva/Window/Scenes.h"
#include "TestSupport/Patience.h"
#include "Tolva/Startup/TolvaApp.h"

#include "Files/LocalWorkspaceHost.h"
#include "Platform/Desktop/AppInstance.h"
#include "Platform/Process/Termination.h"
#include "Preferences/PreferencesView.h"
#include "Preferences/SettingsSidebar.h"
#include "Remote/Views/MachinesSettingsPane.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Tolva/SettingsWindow.h"
#include "TolvaUI/Settings/SettingsPane.h"

#include "Tolva/tests/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

// The members build on each other in this order: the directory exists before the environment names
// it, and the environment is set before the app starts and reads it. Destruction runs backwards,
// so the app is gone before its environment and files are.
struct TestApp {
    QTemporaryDir data;
    ScopedEnvironment environment{{"TOLVA_TEST_RUN", "1"},
                                  {"XDG_DATA_HOME", data.path().toUtf8()},
                                  {"TMUX", "/tmp/tmux-0/default,1,0"},
                                  {"CLAUDECODE", "1"},
                                  {"HERDR_X", "1"},
                                  {"GHOSTTY_RESOURCES_DIR", "/elsewhere"}};
    // A settings file in the temporary directory, so that a test neither reads nor changes the
    // settings of the user running it.
    Platform::UserDefaults defaults{data.filePath("defaults.ini")};
    TolvaApp app{defaults, Platform::Bundle(TOLVA_BUILD_DIR)};
};

}  // namespace

TEST(TolvaApp, ATestRunKeepsOutOfTheWay) {
    TestApp test;
    // TOLVA_TEST_RUN is what TestApp sets to get a start without a terminal daemon and without the
    // awake keeper.
    EXPECT_EQ(test.app.terminals().daemon(), nullptr);
    EXPECT_EQ(test.app.awakeKeeper(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(test.app.paths().appLink().toLocalFile())) << "no app link";
    EXPECT_EQ(test.app.contentsBase(), QFileInfo(TOLVA_BUILD_DIR).canonicalFilePath());
    // TestApp set these four before the app was built, so finding them unset shows that start-up
    // removed them. Shells started later would otherwise inherit the marks of the terminal or
    // agent the tests were run from.
    for (const char* inherited : {"TMUX", "CLAUDECODE", "HERDR_X", "GHOSTTY_RESOURCES_DIR"})
        EXPECT_FALSE(qEnvironmentVariableIsSet(inherited)) << inherited;
    EXPECT_EQ(test.defaults.value("NSInitialToolTipDelay").toInt(), 400);
    // Without a daemon the agent monitor listens on its own socket.
    EXPECT_TRUE(test.app.agents().socketPath());
    EXPECT_FALSE(test.app.projects().worktreeTasks);
    // The projects model registers its agent launches with the launches of start-up.
    const auto launched =
        test.app.projects().launcher().launchAgent(AgentKind::claude, QStringLiteral("hi"), std::nullopt);
    // The launch is an optional, so this has to stop the test before the next line dereferences
    // it.
    ASSERT_TRUE(launched);
    // The command names a variable instead of holding the prompt, so the text "hi" does not appear
    // in it and needs no quoting for the shell.
    EXPECT_EQ(test.app.launches().startupCommand(*launched), QStringLiteral("claude \"$TOLVA_PROMPT\""));
}

TEST(TolvaApp, StartUpGivesLocalProjectsTheirHostAndSourceControlItsMonitor) {
    TestApp test;
    Project local;
    local.id = QUuid::createUuid();
    local.path = test.data.path();
    // A copy with the same id and path, so the machine set on it is the only thing that can make
    // the two lookups differ.
    Project remote = local;
    remote.machine = QUuid::createUuid();
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalWorkspaceHost>(test.app.hosts().host(local)));
    EXPECT_EQ(test.app.hosts().host(remote), nullptr) << "a machine that is not connected has none";
    // The failure is read straight after the call, without waiting, so fetch has to record it
    // under the project's id before it returns.
    test.app.sourceControl().fetch(local);
    EXPECT_EQ(test.app.sourceControl().failures().value(local.id).message, "The repository isn't available right now.")
        << "the monitor has not read the folder";
    // Disconnecting returns true only if there was a connection to break. It also cuts the
    // listeners off for good, so it comes last in the test.
    EXPECT_TRUE(QObject::disconnect(&test.app.terminals(), &TerminalSessions::onCommandFinish, nullptr, nullptr))
        << "finished commands are listened to";
}

TEST(TolvaApp, EachListedMachineHasADaemonBehindItsBridge) {
    TestApp test;
    RemoteMachines& machines = test.app.machines();
    EXPECT_EQ(test.app.projects().remote, &machines);
    // Loading is waited for before machines are added, so a late load can't be confused with the
    // additions below.
    const QFuture<void> loaded = machines.load();
    ASSERT_TRUE(Testing::eventually([&] { return loaded.isFinished(); }));
    EXPECT_TRUE(machines.machines().isEmpty()) << "a test run keeps no machines";

    // Machines nobody wants connected, so their daemons' links wait without trying ssh.
    const auto addIdle = [&](const QString& name) {
        // Names under .invalid are reserved and never resolve, so even a connection attempt would
        // reach no real computer.
        const RemoteMachine machine{QUuid::createUuid(), name, name + ".invalid", {}, {}, {}, {}, {}};
        const QFuture<void> added = machines.add(machine);
        // Called before the addition is waited for, so the machine is already marked as unwanted
        // while add is still finishing.
        machines.disconnectMachine(machine.id);
        EXPECT_TRUE(Testing::eventually([&] { return added.isFinished(); }));
        return machine.id;
    };
    const QUuid first = addIdle("first");
    const QUuid second = addIdle("second");
    // Held by reference and read again after the removal below, so the checks there see the
    // current daemons and not a copy taken now.
    const auto& daemons = test.app.terminals().remoteDaemons();
    ASSERT_EQ(daemons.size(), 2);
    for (const QUuid& id : {first, second}) {
        ASSERT_TRUE(daemons.contains(id));
        EXPECT_TRUE(daemons[id]->isRemote());
        EXPECT_EQ(daemons[id]->directory(), machines.bridgeDirectory(id));
    }
    // Holding the second daemon keeps its address in use, so the comparison at the end can only
    // succeed if the very same daemon is still listed and was not rebuilt.
    const std::shared_ptr<TerminalDaemon> kept = daemons[second];
    const QFuture<void> removed = machines.remove(first);
    ASSERT_TRUE(Testing::eventually([&] { return removed.isFinished(); }));
    EXPECT_FALSE(daemons.contains(first));
    EXPECT_EQ(daemons.value(second), kept);
}

TEST(Scenes, TheSettingsShowTheMachinesPane) {
    TestApp test;
    Scenes scenes(test.app);
    // The choice goes into the defaults before the window exists, so this covers a settings window
    // that opens directly on the chosen pane.
    SettingsPanes::select(test.defaults, SettingsPane::machines);
    scenes.openSettings();
    ASSERT_TRUE(scenes.settingsWindow());
    // The cast gives null for a pane of another type, which the next check turns into a failure
    // instead of a crash.
    const auto* pane = qobject_cast<MachinesSettingsPane*>(scenes.settingsWindow()->preferences().paneContent());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->emptyText(), nullptr);
    EXPECT_EQ(pane->emptyText()->text(), "No remote machines yet.");
}

TEST(Scenes, TheMainWindowAndTheSettingsWindowItsKeyOpens) {
    TestApp test;
    Scenes scenes(test.app);
    MainWindow* window = scenes.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(scenes.settingsWindow(), nullptr);

    // The first press has to create the settings window, the second has to bring the existing one
    // back to the front. The main window is activated at the end of each pass so that the next key
    // press goes to it.
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindow* settings = scenes.settingsWindow();
        ASSERT_TRUE(settings);
        // The native window handle compared below exists only once the window has been created on
        // the platform, so exposure is awaited first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        EXPECT_EQ(settings->windowTitle(), "Settings");
        EXPECT_EQ(settings->size(), QSize(840, 600));
        EXPECT_EQ(settings->objectName(), "settings");
        EXPECT_TRUE(QTest::qWaitForWindowActive(settings)) << "in front";
        EXPECT_EQ(settings->windowHandle()->transientParent(), window->windowHandle()) << "kept over the main window";
        EXPECT_TRUE(window->frameGeometry().contains(settings->frameGeometry().center()))
            << "opened over the main window";
        // Only the first pass saves a picture, into the temporary directory, for looking at by
        // hand; nothing compares it.
        if (press == 0) settings->grab().save(QDir::temp().filePath("tolva-settings-window.png"));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Two presses, still one window: a second settings window would not be this pointer, but a
    // window listed twice or no longer top-level would show here.
    EXPECT_EQ(QApplication::topLevelWidgets().count(scenes.settingsWindow()), 1);
}

// With "font" in the search field Escape takes two presses, one to empty the field and one to
// close the window. Ctrl+W closes it in one press although the text is still there.
TEST(Scenes, EscapeAndCtrlWCloseTheSettingsButEscapeClearsASearchFirst) {
    TestApp test;
    Scenes scenes(test.app);
    MainWindow* window = scenes.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case closed the settings, so this also checks that they open again for the
        // second.
        scenes.openSettings();
        SettingsWindow* settings = scenes.settingsWindow();
        ASSERT_TRUE(settings);
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QLineEdit* search = settings->preferences().searchField()->field();
        search->setFocus();
        QTest::keyClicks(search, "font");
        if (c.key == Qt::Key_Escape) {
            QTest::keyClick(search, c.key, c.modifiers);
            EXPECT_TRUE(search->text().isEmpty()) << "the search goes first";
            EXPECT_TRUE(settings->isVisible());
        }
        // The main window's own activation may still be on its way.
        settings->activateWindow();
        // Key presses are handled as shortcuts of the active window, so the test goes on only once
        // the settings are that window.
        ASSERT_TRUE(Testing::eventually([&] { return QApplication::activeWindow() == settings; }));
        QTest::keyClick(search, c.key, c.modifiers);
        // Closing may delete the window or only hide it; either counts, and the pointer is fetched
        // anew each time because it may have become null.
        EXPECT_TRUE(
            Testing::eventually([&] { return !scenes.settingsWindow() || !scenes.settingsWindow()->isVisible(); }));
        EXPECT_TRUE(window->isVisible()) << "the main window stays";
    }
}

TEST(Scenes, AMainWindowComesBackWhereItWasAndAsLargeAfterARestart) {
    TestApp test;
    // Differs from the default size of 1280 by 800, so a window that ignored the saved geometry
    // could not pass by accident.
    const QRect frame(QPoint(60, 50), QSize(1100, 700));
    {
        // Leaving this scope destroys the first Scenes and its window and stands for the end of a
        // run. The app and its defaults stay, so the geometry must have been stored by then.
        Scenes scenes(test.app);
        MainWindow* window = scenes.openMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->setGeometry(frame);
        // A window system may apply a geometry late or limit it, for example to the minimum size,
        // hence the wait and the sizes in the message. Without it the wrong geometry might be the
        // one remembered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == frame; }))
            << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "x"
            << window->height() << " at least " << window->minimumWidth() << "x" << window->minimumHeight();
    }
    Scenes again(test.app);
    MainWindow* window = again.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->geometry(), frame);
}

namespace {

// Every text a window shows a user: labels, buttons, menus, choices, tooltips and titles.
QStringList shownTexts(QWidget& window) {
    // Children are gathered whether or not they are visible, so texts on hidden pages count too. A
    // text can be listed twice, as a menu's actions are reached through the menu and its parent
    // action, which does no harm to a search.
    QStringList texts{window.windowTitle()};
    // A lambda can't refer to itself by name while its type is being deduced, so it is handed to
    // itself as self in order to descend into submenus.
    const auto addActions = [&](const QList<QAction*>& actions, const auto& self) -> void {
        for (const QAction* action : actions) {
            texts << action->text() << action->toolTip();
            if (action->menu()) self(action->menu()->actions(), self);
        }
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->placeholderText();
        if (auto* choices = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < choices->count(); ++i) texts << choices->itemText(i);
        addActions(widget->actions(), addActions);
    }
    // Widgets without a tooltip, title or name contribute empty strings, which are dropped here.
    texts.removeAll(QString());
    return texts;
}

// The words of another desktop in texts; remote machines that are Macs keep their name, and so
// does the name phones are given for this computer when a test run reads no host name.
QStringList foreignWords(const QStringList& texts) {
    // The word boundaries keep "Machine" and "Machines" from matching "Mac", while "Mac" and
    // "Macs" as whole words do.
    static const QRegularExpression foreign(QStringLiteral(
        R"(\bMacs?\b|\bmacOS\b|Finder|⌘|⌥|⌃|\bOption\b|Universal Clipboard|\bDock\b|Spotlight|menu bar|Keychain)"));
    static const QStringList remoteMacs = {QStringLiteral("Linux machines and Macs"),
                                           QStringLiteral("Linux machine or Mac")};
    QStringList found;
    // Taken by value because the allowed phrases are cut out before the search. "Add a Linux
    // machine or Mac" becomes "Add a " and passes, whereas "Linux machine or Mac on your Mac"
    // keeps " on your Mac" and is reported in that shortened form.
    for (QString text : texts) {
        for (const QString& allowed : remoteMacs) text.remove(allowed);
        // Only a text that is exactly "Mac" is let through as the computer's name; the word inside
        // a longer text is still reported.
        if (text != u"Mac" && text.contains(foreign)) found << text;
    }
    return found;
}

}  // namespace

TEST(Scenes, TheWindowsSayWhatThisDesktopCallsThings) {
    TestApp test;
    Scenes scenes(test.app);
    MainWindow* window = scenes.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(foreignWords(shownTexts(*window)), QStringList()) << "the main window and its menus";
    for (const SettingsPane pane : SettingsPanes::all) {
        SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString());
        SettingsPanes::select(test.defaults, pane);
        scenes.openSettings();
        SettingsWindow* settings = scenes.settingsWindow();
        ASSERT_TRUE(settings);
        // From the second pane on the window may already be open on the previous one, so its texts
        // are read only after the switch has arrived.
        ASSERT_TRUE(Testing::eventually([&] { return settings->preferences().pane() == pane; }));
        EXPECT_EQ(foreignWords(shownTexts(*settings)), QStringList());
    }
}

// Closing one of two main windows asks nothing, and closing the last asks the host. The answer
// false makes close() fail and leaves the window listed; the answer true lets it go.
TEST(Scenes, ClosingTheLastMainWindowAsksToQuitAndARefusalKeepsItOpen) {
    TestApp test;
    // Refuses the first quit, takes the second.
    struct Quits final : Scenes::Host {
        bool lastWindowMayClose() override {
            ++asked;
            // There are two answers, and taking from an empty list is an error in Qt, so a third
            // question would not go unnoticed.
            return answers.takeFirst();
        }
        QList<bool> answers{false, true};
        // Declared ahead of the Scenes that refers to it, so it outlives them.
        int asked = 0;
    } quits;
    Scenes scenes(test.app, quits);
    const int& asked = quits.asked;
    MainWindow* first = scenes.openMainWindow();
    MainWindow* second = scenes.openMainWindow();
    scenes.openSettings();
    EXPECT_TRUE(first->close());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(scenes.mainWindows(), QList<MainWindow*>{second});
    // The settings window does not keep the application open.
    EXPECT_FALSE(second->close());
    EXPECT_EQ(scenes.mainWindows(), QList<MainWindow*>{second});
    EXPECT_TRUE(second->close());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(scenes.mainWindows().isEmpty());
}

TEST(Scenes, AClosedMainWindowGoesWithTheScenes) {
    TestApp test;
    // Becomes null by itself when the window is deleted, so it tells a closed window from a
    // deleted one.
    QPointer<MainWindow> closed;
    {
        Scenes scenes(test.app);
        closed = scenes.openMainWindow();
        // With a second window open, the one closed next is not the last, so no question about
        // quitting comes into play.
        scenes.openMainWindow();
        ASSERT_TRUE(closed->close());
        EXPECT_TRUE(closed) << "deleted when the event loop comes round";
    }
    // No event loop ran between the close and this line, so a deferred deletion can't have
    // happened; the Scenes must have deleted the window themselves.
    EXPECT_FALSE(closed) << "it would outlive the models it shows";
}

TEST(Scenes, AWindowsFirstTaskLoadsTheReviewNotesAndKeepsThoseOfProjectsAndTasks) {
    TestApp test;
    Project project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("p");
    project.path = test.data.path();
    project.addedAt = QDateTime::currentDateTimeUtc();
    ProjectTask task;
    task.id = QUuid::createUuid();
    task.projectID = project.id;
    task.name = QStringLiteral("t");
    task.path = test.data.path();
    task.createdAt = project.addedAt;
    FileProjectStore projects(test.app.paths().projectsFile().toLocalFile());
    // Waiting for the result blocks until the file is written, so the window below finds the
    // complete library when it loads.
    ASSERT_TRUE(projects.save(ProjectLibrary{{project}, {}, {task}}).result());
    const auto note = [](const QString& body) {
        return ReviewNote{QUuid::createUuid(), QStringLiteral("/a.txt"), 1, 1, body, QDateTime::currentDateTimeUtc()};
    };
    // An id that belongs to neither a project nor a task, so the notes stored under it are the
    // ones to be dropped.
    const QUuid gone = QUuid::createUuid();
    FileReviewNoteStore notes(test.app.paths().reviewNotesFile().toLocalFile());
    ASSERT_TRUE(
        notes.save({{project.id, {note("project")}}, {task.id, {note("task")}}, {gone, {note("gone")}}}).result());

    Scenes scenes(test.app);
    scenes.openMainWindow();
    ReviewNotesModel& model = test.app.reviewNotes();
    // Being writable shows that the notes were loaded, and the missing id that pruning has run.
    // Without the first condition the model would pass while still empty, as it contains no ids at
    // all then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isWritable() && !model.notes().contains(gone); }, 60000));
    // value(0) gives a default note when the list is empty, so a lost note fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(model.notes(project.id).value(0).body, "project");
    EXPECT_EQ(model.notes(task.id).value(0).body, "task");
}

// A start given several folders offers each to be added, one sheet after another.
TEST(Scenes, EveryFolderAStartGivesIsOfferedInTurn) {
    TestApp test;
    Scenes scenes(test.app);
    QTemporaryDir a, b, c;
    scenes.bringForward({{QUrl::fromLocalFile(a.path()), QUrl::fromLocalFile(b.path())}, {}});
    // This request comes while the sheet for the first folder is still up, so c has to queue
    // behind b and must neither replace the open sheet nor jump ahead.
    scenes.bringForward({{QUrl::fromLocalFile(c.path())}, {}});
    ProjectsModel& projects = test.app.projects();
    QStringList offered;
    // Three folders are expected and four turns allowed: enough to notice one sheet too many, yet
    // the loop ends even if sheets keep coming.
    for (int sheet = 0; sheet < 4 && projects.presentedSheet(); ++sheet) {
        EXPECT_EQ(projects.presentedSheet()->kind, ProjectsSheet::Kind::addProject);
        offered << projects.presentedSheet()->directory.value_or(QString());
        // Dismissing a sheet has to present the next one before the call returns, since the loop
        // condition looks at once.
        projects.setPresentedSheet(std::nullopt);
    }
    EXPECT_EQ(offered, (QStringList{a.path(), b.path(), c.path()}));
    EXPECT_FALSE(projects.presentedSheet());
}

// A quit while a later start's many folders wait to be offered ends at once: closing the sheet
// on screen opens no next one, which would keep the quit going for as long as the folders last.
TEST(Scenes, AQuitWithManyFoldersWaitingOpensNoFurtherSheet) {
    TestApp test;
    Scenes scenes(test.app);
    scenes.openMainWindow();
    QTemporaryDir folders;
    Platform::AppInstance::Request given{{}, {}};
    // Together the 400 long paths make a large request, so the hand-over between instances is
    // tried with more than a few bytes as well.
    for (int i = 0; i < 400; ++i) {
        const QString folder =
            folders.filePath(QStringLiteral("a folder whose name is long enough to take room, %1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        given.items << QUrl::fromLocalFile(folder);
    }
    Platform::AppInstance instance;
    ASSERT_TRUE(instance.listen(folders.filePath("app.instance")));
    int handedOver = 0;
    instance.setReceiver([&](const Platform::AppInstance::Request& request) {
        handedOver += int(request.items.size());
        scenes.bringForward(request);
    });
    // The receiver was set up on this thread, so the sender gets its own and leaves this one free
    // to take the request. Path and request are captured by copy, so the threads share neither.
    auto sent = std::async(std::launch::async, [path = folders.filePath("app.instance"), given] {
        return Platform::AppInstance::send(path, given);
    });
    // Polls with a zero timeout because get() would block this thread, the one that has to
    // receive.
    ASSERT_TRUE(
        Testing::eventually([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(sent.get());
    ASSERT_EQ(handedOver, given.items.size());
    ProjectsModel& projects = test.app.projects();
    ASSERT_TRUE(projects.presentedSheet());
    const auto shownSheet = [] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        return std::any_of(widgets.begin(), widgets.end(),
                           [](QWidget* widget) { return widget->isVisible() && widget->isModal(); });
    };
    // The model presenting a sheet is not enough: the quit must meet a modal dialog that is really
    // visible, as its closing is what could bring up the next.
    ASSERT_TRUE(Testing::eventually(shownSheet)) << "the first folder's sheet is on screen";

    int offeredWhileEnding = 0;
    // Closing the sheet also emits this signal, but with no sheet presented, and adds 0. Only a
    // further folder's sheet appearing during the quit adds 1.
    QObject::connect(&projects, &ProjectsModel::presentedSheetChanged, &projects,
                     [&] { offeredWhileEnding += projects.presentedSheet() ? 1 : 0; });
    // As SIGTERM comes to the running application: the quit closes its windows from its loop,
    // which a system quit then ends.
    QMetaObject::invokeMethod(
        &projects, [] { Platform::Termination::shared().request(Platform::Termination::Source::signal); },
        Qt::QueuedConnection);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(offeredWhileEnding, 0);
    EXPECT_FALSE(projects.presentedSheet()) << "the quit closed the sheet on screen";
    // Delivers events the quit left posted while the window, the Scenes and the models still
    // exist.
    QCoreApplication::processEvents();
}
