#pragma once

#include "Tolva/Window/RootWindow.h"
#include "Tolva/Window/Scenes.h"
#include "Tolva/Startup/TolvaApp.h"

#include "DaemonProcess.h"
#include "ScopedEnvironment.h"
#include "Terminal/Surface/TerminalSession.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/tests/TerminalTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// The application as a user starts it, in this process (not a test run): folders, a home
// and a runtime folder of its own, its own daemon, and its main window with one terminal.
// The daemon it leaves behind is ended with the fixture.
class LiveApp {
public:
    // The application of an install tree: the build's own unless another is given.
    explicit LiveApp(const QString& bundleRoot = QStringLiteral(TOLVA_BUILD_DIR)) : bundle(bundleRoot) {
        for (const char* folder : {"data", "run", "home", "config"}) QDir(root.path()).mkpath(folder);
        QFile::setPermissions(root.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~LiveApp() {
        stop();
        if (const auto pid = daemonServing(daemonDirectory())) ::kill(*pid, SIGKILL);
    }

    // Starts (or starts again) the application and opens its main window.
    void start() {
        stop();
        app = std::make_unique<TolvaApp>(defaults, bundle);
        scenes = std::make_unique<Scenes>(*app);
        window = scenes->openMainWindow();
    }
    // Ends the application: its link stops, so it starts no daemon again.
    void stop() {
        scenes.reset();
        if (app && app->terminals().daemon()) app->terminals().daemon()->disconnect();
        app.reset();
    }

    QString daemonDirectory() const {
        return root.filePath("data/" + bundle.identifier().value_or(QString()) + "/tolvad/");
    }
    // The terminal the window shows, once it shows a prompt. A first start shows the
    // welcome screen, where the user starts a terminal.
    TerminalSession* terminal() {
        auto* shown = window->findChild<RootWindow*>();
        if (!shown || !terminal_test::waitUntil([&] { return app->projects().isLoaded(); })) return nullptr;
        if (app->projects().sessions().isEmpty()) app->projects().newTerminal();
        std::shared_ptr<TerminalSession> session;
        const bool prompted = terminal_test::waitUntil([&] {
            const auto id = shown->root().focusedSessionID();
            session = id ? app->terminals().session(*id) : nullptr;
            return session && session->view() && !screen(*session).trimmed().isEmpty();
        });
        return prompted ? session.get() : nullptr;
    }
    static QString screen(TerminalSession& session) {
        TerminalSurfaceView* view = session.view();
        return view && view->surface() ? view->surface()->screenText() : QString();
    }
    static void type(TerminalSession& session, const QString& line) {
        QTest::keyClicks(session.view(), line);
        QTest::keyClick(session.view(), Qt::Key_Return);
    }

    QTemporaryDir root;
    ScopedEnvironment environment{{"TOLVA_TEST_RUN", std::nullopt},
                                  {"XDG_DATA_HOME", root.filePath("data").toUtf8()},
                                  {"XDG_RUNTIME_DIR", root.filePath("run").toUtf8()},
                                  {"XDG_CONFIG_HOME", root.filePath("config").toUtf8()},
                                  {"HOME", root.filePath("home").toUtf8()}};
    Platform::UserDefaults defaults{root.filePath("defaults.ini")};
    const Platform::Bundle bundle;
    std::unique_ptr<TolvaApp> app;
    std::unique_ptr<Scenes> scenes;
    MainWindow* window = nullptr;
};
