/*
 * Keeps a terminal's state alive while the widget that draws it comes and goes. start() builds a
 * view, wires its signals to the session and publishes it; releaseSurface() takes it away again,
 * and restart() or restoreIfReleased() goes back through start(). With a daemon the view runs an
 * attach command, so a hidden surface can be freed while the shell lives on; otherwise the shell
 * ends with the surface. Fields change through setters that signal real changes only, and delayed
 * work goes through the main executor with guarded pointers, since the session may be gone when it
 * runs.
 */
#include "Terminal/Surface/TerminalSession.h"

#include "Platform/Async/FutureWatch.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "TolvaCore/Agents/SessionTitle.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Covers shells that never report a directory, which would otherwise leave the startup command
// untyped.
constexpr auto startupFallback = 5s;
constexpr auto startupAfterDirectory = 200ms;
constexpr auto copiedTime = 1200ms;
constexpr auto dropNoticeTime = 8s;
constexpr auto submitPause = 50ms;

// Used for comparison only: "/a/x/../b/" and "/a/b" count as the same folder.
QUrl standardized(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash); }

// The folder's path, without the trailing slash of a folder URL.
QString path(const QUrl& folder) {
    // toLocalFile() is empty for a URL that is not a local file, and such a folder becomes "/".
    const QString path = folder.adjusted(QUrl::StripTrailingSlash).toLocalFile();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// Frees the surface at once; the widget goes later, since this may run inside one of its own
// callbacks.
void discard(TerminalSurfaceView& view) {
    // The surface must go before the widget: deleteLater() waits for the event loop, and until
    // then the widget is only hidden and without a parent.
    view.freeSurface();
    view.hide();
    view.setParent(nullptr);
    view.deleteLater();
}

}  // namespace

// Lets the view ask about its own terminal without knowing the session's id. It holds a plain
// reference, so it must not be used after the session is gone.
class TerminalSession::ViewSource final : public TerminalSurfaceView::Source {
public:
    explicit ViewSource(const TerminalSession& session) : session_(session) {}
    bool isAgentInForeground() const override { return session_.source_.isAgentInForeground(session_.id_); }

private:
    const TerminalSession& session_;
};

TerminalSession::Source& TerminalSession::Source::none() {
    // One shared instance that lives as long as the program, so sessions without a source can
    // still hold a reference.
    static Source nothing;
    return nothing;
}

TerminalSession::TerminalSession(const QUuid& id, const QUrl& workingDirectory, Environment environment,
                                 std::optional<QString> startupCommand, std::shared_ptr<TerminalDaemon> daemon,
                                 bool isRemote, Platform::MainExecutor& executor, Source& source)
    : TerminalSession(id, workingDirectory, std::move(environment), std::move(startupCommand), std::move(daemon),
                      isRemote, std::nullopt, executor, source) {
    // Still set: the shell runs in process and the application types the command itself.
    if (startupCommand_) {
        // A directory report usually comes first: reported at 1 s, the command is typed at 1.2 s,
        // and this timer then finds nothing left to type.
        after(startupFallback, [](TerminalSession& session) { session.typeStartupCommand(); });
    }
}

TerminalSession::TerminalSession(const QUuid& id, QString guestCommand, Platform::MainExecutor& executor)
    : TerminalSession(id, QUrl::fromLocalFile(QDir::homePath()), {}, std::nullopt, nullptr, false,
                      std::move(guestCommand), executor, Source::none()) {}

TerminalSession::TerminalSession(const QUuid& id, const QUrl& workingDirectory, Environment environment,
                                 std::optional<QString> startupCommand, std::shared_ptr<TerminalDaemon> daemon,
                                 bool isRemote, std::optional<QString> guestCommand, Platform::MainExecutor& executor,
                                 Source& source)
    : id_(id), workingDirectory_(workingDirectory), environment_(std::move(environment)),
      startupCommand_(std::move(startupCommand)), daemon_(std::move(daemon)), guestCommand_(std::move(guestCommand)),
      isRemote_(isRemote), executor_(executor), source_(source), viewSource_(std::make_unique<ViewSource>(*this)) {
    // viewSource_ must exist by now, because start() hands it to the view. Signals sent from here
    // reach nobody, as nothing can be connected yet, so the creator has to read the state
    // afterwards.
    start();
}

TerminalSession::~TerminalSession() {
    copiedExpiry_.cancel();
    dropNoticeExpiry_.cancel();
    // view_ is null when the widget was already destroyed elsewhere, so it is not freed twice.
    if (view_) discard(*view_);
}

TerminalSurfaceView* TerminalSession::view() const { return view_.data(); }

// MARK: observed fields

void TerminalSession::setWorkingDirectory(const QUrl& directory) {
    // Like the setters below, returns early on an equal value and stores before it signals, so
    // listeners read the new value and a repeated one causes no work.
    if (workingDirectory_ == directory) return;
    workingDirectory_ = directory;
    emit workingDirectoryChanged();
}

void TerminalSession::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged();
}

void TerminalSession::setReleased(bool released) {
    if (isReleased_ == released) return;
    isReleased_ = released;
    emit isReleasedChanged();
}

void TerminalSession::setPhoneDriver(const std::optional<PhoneDriver>& driver) {
    if (phoneDriver_ == driver) return;
    phoneDriver_ = driver;
    emit phoneDriverChanged();
}

void TerminalSession::setStartupCommand(const std::optional<QString>& command) {
    if (startupCommand_ == command) return;
    startupCommand_ = command;
    emit startupCommandChanged();
}

void TerminalSession::setDaemon(std::shared_ptr<TerminalDaemon> daemon) {
    if (daemon_ == daemon) return;
    daemon_ = std::move(daemon);
    emit daemonChanged();
}

void TerminalSession::setView(TerminalSurfaceView* view) {
    // Only swaps the pointer. Freeing the old view is left to releaseSurface().
    if (view_.data() == view) return;
    view_ = view;
    emit viewChanged();
}

void TerminalSession::setDropNotice(const std::optional<DropNotice>& notice) {
    if (dropNotice_ == notice) return;
    dropNotice_ = notice;
    emit dropNoticeChanged();
}

void TerminalSession::setShowsCopied(bool shows) {
    if (showsCopied_ == shows) return;
    showsCopied_ = shows;
    emit showsCopiedChanged();
}

void TerminalSession::setHoveredLink(const std::optional<QString>& link) {
    if (hoveredLink_ == link) return;
    hoveredLink_ = link;
    emit hoveredLinkChanged();
}

// MARK: the surface

void TerminalSession::start() {
    // There is no machine to attach to yet. setDaemon() alone does not leave this state; start()
    // has to run again.
    if (isRemote_ && !daemon_) {
        setState(State::waitingForMachine);
        return;
    }
    // A remote terminal's folder is on the other machine.
    const QFileInfo folder(path(workingDirectory_));
    // When false, the local process starts in the home folder: for a remote terminal, and for a
    // local folder that was deleted or is a file.
    const bool usableFolder = !isRemote_ && folder.exists() && folder.isDir();
    // A copy, so that the startup command added below does not stay in environment_ and run again
    // at the next start.
    Environment environment = environment_;
    std::optional<QString> command = guestCommand_;
    if (daemon_) {
        const auto remoteFolder = isRemote_ ? std::optional(path(workingDirectory_)) : std::nullopt;
        // Replaces any guest command: with a daemon, the view always runs the attach client.
        command = daemon_->attachCommand(id_, remoteFolder);
        // The attach client hands it to the daemon, which types it into the new shell.
        if (startupCommand_) {
            environment.insert(QStringLiteral("TOLVA_STARTUP_COMMAND"), *startupCommand_);
            setStartupCommand(std::nullopt);
        }
    }
    const QUrl directory = QUrl::fromLocalFile(usableFolder ? folder.filePath() : QDir::homePath());
    auto view = std::make_unique<TerminalSurfaceView>(directory, environment, command, *viewSource_);
    // Without a surface the view is dropped here and isReleased_ keeps its value, so a released
    // session can try again through restoreIfReleased().
    if (!view->surface()) {
        setState(State::unavailable);
        return;
    }
    setReleased(false);
    setHiddenSince(executor_.now());
    // Connected before the view is published, so that nothing it reports once listeners of
    // viewChanged place it in a window is missed.
    installCallbacks(*view);
    setView(view.release());
    setState(State::running);
}

void TerminalSession::installCallbacks(TerminalSurfaceView& view) {
    connect(&view, &TerminalSurfaceView::onVisibilityChange, this,
            [this](bool visible) { setHiddenSince(visible ? std::nullopt : std::optional(executor_.now())); });
    connect(&view, &TerminalSurfaceView::onExit, this, [this] {
        // Cleared first so that a pending timer types nothing into a later shell. The view goes
        // before the state changes, so listeners that hear of the exit already find no view.
        setStartupCommand(std::nullopt);
        releaseSurface();
        setState(State::exited);
    });
    connect(&view, &TerminalSurfaceView::onDirectoryChange, this, &TerminalSession::directoryReported);
    connect(&view, &TerminalSurfaceView::onTitleChange, this, &TerminalSession::titleReported);
    connect(&view, &TerminalSurfaceView::onCommandFinish, this, &TerminalSession::onCommandFinish);
    connect(&view, &TerminalSurfaceView::onProgressChange, this, &TerminalSession::onProgressChange);
    connect(&view, &TerminalSurfaceView::onKeyPress, this, &TerminalSession::onKeyPress);
    connect(&view, &TerminalSurfaceView::onOpenLink, this, &TerminalSession::onOpenLink);
    connect(&view, &TerminalSurfaceView::onCopy, this, &TerminalSession::copied);
    connect(&view, &TerminalSurfaceView::onHoverLink, this, &TerminalSession::setHoveredLink);
    if (isRemote_) {
        // This is a plain function rather than a connection, so Qt does not detach it when the
        // session dies; the guarded pointer does that job. Local terminals leave it unset.
        const QPointer<TerminalSession> self(this);
        view.onFileDrop = [self](const QList<QUrl>& files) {
            if (self) emit self->onFileDrop(files);
        };
    }
}

void TerminalSession::directoryReported(const QUrl& directory) {
    if (!hasShellIntegration_) {
        hasShellIntegration_ = true;
        emit hasShellIntegrationChanged();
    }
    // Several reports may each start a timer. The first to fire clears the command, so it is typed
    // once.
    if (startupCommand_) after(startupAfterDirectory, [](TerminalSession& session) { session.typeStartupCommand(); });
    if (standardized(directory) == standardized(workingDirectory_)) return;
    setWorkingDirectory(directory);
    emit onDirectoryChange(directory);
}

void TerminalSession::titleReported(const QString& raw) {
    // The same title set again changes nothing, and checks no foreground.
    if (rawTitle_ == raw) return;
    rawTitle_ = raw;
    // Sent for every raw change, even when cleaning yields the same title and the signals below
    // stay silent.
    emit onRawTitleChange();
    const QString cleaned = SessionTitle::clean(raw);
    if (title_ == cleaned) return;
    title_ = cleaned;
    emit titleChanged();
    emit onTitleChange();
}

void TerminalSession::surfaceTitleChanged(const QString& raw) { titleReported(raw); }

void TerminalSession::copied() {
    setShowsCopied(true);
    // Restarts the time: after copies at 0 ms and 1000 ms the notice lasts until 2200 ms, where
    // the first timer would have ended it at 1200 ms.
    copiedExpiry_.cancel();
    copiedExpiry_ = after(copiedTime, [](TerminalSession& session) { session.setShowsCopied(false); });
}

void TerminalSession::releaseSurface() {
    if (auto* view = view_.data()) {
        // Published as gone before it is freed, so that listeners let go of the widget while it
        // still exists.
        setView(nullptr);
        discard(*view);
    }
    setHiddenSince(std::nullopt);
    setHoveredLink(std::nullopt);
}

void TerminalSession::restoreIfReleased() {
    if (!isReleased_) return;
    // Only a connected daemon can show that the shell has ended. While it is disconnected, a
    // missing session proves nothing and the view is started anyway.
    if (daemon_ && daemon_->isConnected() && !daemon_->hasSession(id_)) {
        daemonSessionEnded();
        return;
    }
    start();
}

void TerminalSession::daemonSessionEnded() {
    setReleased(false);
    setState(State::exited);
}

void TerminalSession::restart() {
    // Set before start(), which passes the command on to the daemon when there is one.
    setStartupCommand(source_.reopenCommand(id_));
    // start() does not discard an existing view, so the old one has to go first.
    releaseSurface();
    start();
}

bool TerminalSession::releaseIfHidden() {
    if (state_ != State::running) return false;
    if (!view_ || view_->isInWindow()) return false;
    // The surface may go only if the daemon surely holds the shell; otherwise freeing it would end
    // the user's work.
    if (!daemon_ || !daemon_->isConnected() || !daemon_->hasSession(id_)) return false;
    // An upload under way keeps its notice, and with it the surface.
    if (dropNotice_ && !dropNotice_->isError) return false;
    releaseSurface();
    // The state stays running, since the shell still is. This flag alone tells restoreIfReleased()
    // to build a new view.
    setReleased(true);
    return true;
}

void TerminalSession::focus() {
    if (view_) view_->requestFocus();
}

std::optional<qint32> TerminalSession::surfaceForegroundPID() const {
    if (!view_ || !view_->surface()) return std::nullopt;
    const std::int32_t pid = view_->surface()->foreground_pid();
    // Zero and negative values mean no process, so callers never receive them as an id.
    return pid >= 1 ? std::optional<qint32>(pid) : std::nullopt;
}

bool TerminalSession::surfaceNeedsConfirmQuit() const {
    return view_ && view_->surface() && view_->surface()->needs_confirm_quit();
}

// MARK: typing

QFuture<bool> TerminalSession::type(const QString& text, bool submit) {
    // The future answers false when there is no view, or when the view or the session went during
    // the pause before Return. Without submit it is true as soon as the text is sent.
    if (!view_) return Platform::finished(false);
    view_->sendText(text);
    if (!submit) return Platform::finished(true);
    auto [future, fulfil] = Platform::promised<bool>();
    const QPointer<TerminalSession> self(this);
    executor_.schedule(submitPause, [self, fulfil = std::move(fulfil)] {
        if (self && self->view_ && self->view_->surface()) self->pressReturn();
        // Runs even when the session is gone, so that whoever waits on the future gets an answer.
        fulfil(self && self->view_);
    });
    return future;
}

void TerminalSession::typeStartupCommand() {
    if (!startupCommand_ || !view_) return;
    const QString command = *startupCommand_;
    // Cleared before sending, so that the other timers find nothing to type.
    setStartupCommand(std::nullopt);
    view_->sendText(command);
    if (view_ && view_->surface()) pressReturn();
}

void TerminalSession::pressReturn() {
    // Callers must have checked that both the view and its surface exist. The release follows the
    // press so that the key is not left held down.
    te::KeyInput key;
    key.keycode = vt::Key::ENTER;
    key.unshifted_codepoint = U'\r';
    key.action = te::KEY_PRESS;
    view_->surface()->key(key);
    key.action = te::KEY_RELEASE;
    view_->surface()->key(key);
}

Platform::ScheduledAction TerminalSession::after(Platform::MainExecutor::Duration delay,
                                                 std::function<void(TerminalSession&)> action) {
    // Lets callers capture nothing: the action receives the session, and is skipped when it no
    // longer exists.
    const QPointer<TerminalSession> self(this);
    return executor_.schedule(delay, [self, action = std::move(action)] {
        if (self) action(*self);
    });
}

// MARK: notices

void TerminalSession::showDropNotice(const std::optional<QString>& message, bool isError) {
    setDropNotice(message ? std::optional(DropNotice{*message, isError}) : std::nullopt);
    // Stops an earlier error's timer from removing a newer notice: with an error at 0 s and
    // progress at 5 s, the progress would vanish at 8 s. Only errors expire; other notices stay
    // until replaced or dismissed, and keep releaseIfHidden() from freeing the surface.
    dropNoticeExpiry_.cancel();
    dropNoticeExpiry_ = {};
    if (message && isError)
        dropNoticeExpiry_ =
            after(dropNoticeTime, [](TerminalSession& session) { session.setDropNotice(std::nullopt); });
}

void TerminalSession::dismissDropNotice() {
    setDropNotice(std::nullopt);
    dropNoticeExpiry_.cancel();
    dropNoticeExpiry_ = {};
}

void TerminalSession::restoreSize() {
    if (daemon_) daemon_->restoreSize(id_);
}
