#pragma once

// Surface views in a shown window, on real shells and pseudo-terminals.

#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/tests/TerminalTestSupport.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace terminal_test {

// The login shell's resources, as the daemon gives its sessions.
inline const QString shellResources = QStringLiteral(TOLVA_BUILD_DIR "/share/tolva/ghostty");

// A command that prints the hex of the next `count` bytes typed, as one line.
// It writes READY once the terminal is raw, so keys typed after that reach it unchanged.
inline QString hexReader(std::size_t count, const QString& before = QString()) {
    return QStringLiteral("printf '%1'; stty raw -echo; printf READY; head -c %2 | od -An -v -tx1 | tr -d ' \\n'; "
                          "printf '\\r\\nDONE'; sleep 30")
        .arg(before)
        .arg(count);
}

inline QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

// One surface view filling a shown window, with an empty home folder.
class ShownSurface {
public:
    explicit ShownSurface(const std::optional<QString>& command, QMap<QString, QString> environment = {},
                          TerminalSurfaceView::Source& source = TerminalSurfaceView::Source::none()) {
        environment.insert(QStringLiteral("HOME"), home.path());
        view = std::make_unique<TerminalSurfaceView>(QUrl::fromLocalFile(home.path()), environment, command, source);
        // Before any event is handled: the first prompt's report, or a quick command's exit, may
        // come while the window shows.
        QObject::connect(view.get(), &TerminalSurfaceView::onDirectoryChange,
                         [this](const QUrl& url) { directories.push_back(url.toLocalFile()); });
        QObject::connect(view.get(), &TerminalSurfaceView::onExit, [this] { ++exits; });
        window.resize(800, 480);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view.get());
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
    }
    ~ShownSurface() {
        if (view) view->freeSurface();
    }

    QString screen() const { return view->surface() ? view->surface()->screenText() : QString(); }
    bool screenHas(const QString& text) {
        return waitUntil([&] { return screen().contains(text); });
    }
    // Waits until the program in the foreground is not the shell, or the command runs.
    bool programStarted() {
        return waitUntil([&] { return view->surface() && view->surface()->foreground_pid() != 0; });
    }

    QTemporaryDir home;
    std::vector<QString> directories;  // every one the view reported, from the start
    int exits = 0;
    QWidget window;
    std::unique_ptr<TerminalSurfaceView> view;
};

}  // namespace terminal_test
