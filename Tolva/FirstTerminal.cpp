/*
 * Fills the widget with one terminal through a coroutine the constructor starts. It loads the
 * projects, waits for the daemon's connection if there is a daemon, then shows a listed session
 * or, failing that, a newly made one. The widget can be destroyed during each wait, so the
 * coroutine holds a QPointer and checks it after every co_await before touching a member.
 */
#include "Tolva/FirstTerminal.h"

#include "Projects/ProjectsModel.h"
#include "Terminal/TerminalDaemon.h"
#include "Terminal/TerminalSession.h"
#include "Terminal/TerminalSessions.h"
#include "Terminal/TerminalSurfaceView.h"
#include "Terminal/TerminalView.h"

#include <QDir>
#include <QPromise>
#include <QVBoxLayout>

namespace {

// Finishes once the daemon is connected (at once when it is).
QFuture<void> connected(TerminalDaemon& daemon) {
    // Shared because the handler below is stored as a copyable function, while a QPromise can only
    // be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (daemon.isConnected()) {
        promise->finish();
        return promise->future();
    }
    auto previous = daemon.onConnectionChange;
    daemon.onConnectionChange = [previous, promise, &daemon](bool up) {
        // The handler already in place still hears each change; a report of a lost connection
        // leaves the wait going.
        if (previous) previous(up);
        if (!up || promise->future().isFinished()) return;
        promise->finish();
        // Back to the registry's own handler alone.
        daemon.onConnectionChange = previous;
    };
    return promise->future();
}

}  // namespace

FirstTerminal::FirstTerminal(ProjectsModel& projects, TerminalSessions& terminals, QWidget* parent)
    : QWidget(parent), projects_(projects), terminals_(terminals) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    open(this);
}

Platform::Async<> FirstTerminal::open(QPointer<FirstTerminal> self) {
    co_await self->projects_.load();
    if (!self) co_return;
    if (const auto daemon = self->terminals_.daemon()) {
        co_await connected(*daemon);
        if (!self) co_return;
        const auto& listed = daemon->sessions();
        if (!listed.isEmpty()) {
            // One the library knows comes first: its folder is known too.
            QUuid chosen = listed.begin().key();
            // The loop runs to the end, so of several known sessions the last one visited is
            // chosen; with none known the first listed stays.
            for (auto live = listed.begin(); live != listed.end(); ++live)
                if (self->projects_.session(live.key())) chosen = live.key();
            const auto stored = self->projects_.session(chosen);
            // The library's folder is preferred, then the one the daemon reports, then the home
            // folder.
            const QString directory =
                stored ? stored->directory : listed.value(chosen).directory.value_or(QDir::homePath());
            self->show(self->terminals_.openSession(chosen, QUrl::fromLocalFile(directory)));
            co_return;
        }
    }
    const Session created = co_await self->projects_.newTerminal();
    if (!self) co_return;
    self->show(self->terminals_.openSession(created.id, created.directoryURL()));
}

void FirstTerminal::show(std::shared_ptr<TerminalSession> session) {
    // Stored first: the view is given a reference to the session, not a share in it.
    session_ = std::move(session);
    layout()->addWidget(new TerminalView(*session_));
    session_->focus();
}
