#pragma once

#include "Tolva/FirstTerminal.h"
#include "Tolva/Scenes.h"
#include "Tolva/TolvaApp.h"

#include "DaemonProcess.h"
#include "ScopedEnvironment.h"
#include "Terminal/TerminalSession.h"
#include "Terminal/TerminalSurfaceView.h"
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
    // The window's terminal, once it shows a prompt.
    TerminalSession* terminal() {
        auto* first = window->findChild<FirstTerminal*>();
        if (!first) return nullptr;
        if (!terminal_test::waitUntil([&] { return first->session() && !screen(*first->session()).trimmed().isEmpty(); }))
            return nullptr;
        return first->session().get();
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
