#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Terminal/Daemon/TerminalDaemonRecords.h"

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TerminalDaemon;
class TerminalSurfaceView;

// One terminal of the application: it owns the terminal's surface view and decides what the
// surface runs (the daemon's attach client, a guest's command, or the login shell in
// process), follows the surface's reports and types a pending startup command once.
// Main thread only.
class TerminalSession : public QObject {
    Q_OBJECT

public:
    enum class State { running, exited, unavailable, waitingForMachine };
    Q_ENUM(State)

    // A notice about files dropped on the terminal: an upload under way, or a failure.
    struct DropNotice {
        QString message;
        bool isError = false;
        friend bool operator==(const DropNotice&, const DropNotice&) = default;
    };

    using Environment = QMap<QString, QString>;
    using Clock = Platform::MainExecutor::Clock;
    using PhoneDriver = TerminalDaemonRecords::PhoneDriver;

    // What a terminal asks its registry. Each answer left out is the neutral one: no agent in
    // the foreground, no command for a new shell.
    class Source {
    public:
        virtual ~Source() = default;
        // Asked for remote terminals only: an image pasted there goes to the agent.
        virtual bool isAgentInForeground(const QUuid&) const { return false; }
        // The startup command of "Start New Shell".
        virtual std::optional<QString> reopenCommand(const QUuid&) const { return std::nullopt; }

        // The source that answers nothing.
        static Source& none();
    };

    // A terminal of the registry: starts at once; one running in process also types its
    // startup command after 5 seconds unless the shell's first directory report came first.
    // The source outlives the terminal.
    TerminalSession(const QUuid& id, const QUrl& workingDirectory, Environment environment,
                    std::optional<QString> startupCommand, std::shared_ptr<TerminalDaemon> daemon, bool isRemote,
                    Platform::MainExecutor& executor = Platform::MainExecutor::main(), Source& source = Source::none());
    // A guest terminal that runs `guestCommand` in the home folder.
    TerminalSession(const QUuid& id, QString guestCommand,
                    Platform::MainExecutor& executor = Platform::MainExecutor::main());
    ~TerminalSession() override;

    const QUuid& id() const { return id_; }
    const QUrl& workingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(const QUrl& directory);
    State state() const { return state_; }
    void setState(State state);
    const std::optional<QString>& title() const { return title_; }
    TerminalSurfaceView* view() const;
    bool isReleased() const { return isReleased_; }
    void setReleased(bool released);
    const std::optional<Clock::time_point>& hiddenSince() const { return hiddenSince_; }
    const std::optional<DropNotice>& dropNotice() const { return dropNotice_; }
    bool showsCopied() const { return showsCopied_; }
    const std::optional<QString>& hoveredLink() const { return hoveredLink_; }
    const std::optional<PhoneDriver>& phoneDriver() const { return phoneDriver_; }
    void setPhoneDriver(const std::optional<PhoneDriver>& driver);
    bool hasShellIntegration() const { return hasShellIntegration_; }
    const Environment& environment() const { return environment_; }
    const std::optional<QString>& startupCommand() const { return startupCommand_; }
    void setStartupCommand(const std::optional<QString>& command);
    const std::shared_ptr<TerminalDaemon>& daemon() const { return daemon_; }
    void setDaemon(std::shared_ptr<TerminalDaemon> daemon);
    const std::optional<QString>& guestCommand() const { return guestCommand_; }
    bool isRemote() const { return isRemote_; }

    // Builds the surface's command, environment and folder, makes the surface and sets the state.
    void start();
    // Frees the surface and drops the view; the state stays as it is.
    void releaseSurface();
    // Makes the surface of a released terminal again, or marks it exited when its daemon lost it.
    void restoreIfReleased();
    // "Start New Shell": the reopen command becomes the startup command of a new surface.
    void restart();
    // Releases the surface when the terminal is hidden, served by a connected daemon that
    // still has it, and shows no upload under way; whether it did.
    bool releaseIfHidden();
    void focus();
    // Types the text (and with `submit` then Return); whether it was typed.
    QFuture<bool> type(const QString& text, bool submit);
    // A notice with an error flag clears itself after 8 seconds; others stay until replaced.
    void showDropNotice(const std::optional<QString>& message, bool isError);
    void dismissDropNotice();
    // Gives the terminal back the size of this window after a phone sized it.
    void restoreSize();
    // The title a daemon reported while the terminal has no surface.
    void surfaceTitleChanged(const QString& raw);
    // The daemon ended a released terminal's shell.
    void daemonSessionEnded();
    // The foreground process group of the terminal's own pseudo-terminal.
    std::optional<qint32> surfaceForegroundPID() const;
    // Whether closing the surface would interrupt a program (in-process terminals).
    bool surfaceNeedsConfirmQuit() const;

signals:
    // Remote terminals only.
    void onFileDrop(const QList<QUrl>& files);
    void onDirectoryChange(const QUrl& directory);
    void onCommandFinish(std::optional<std::int16_t> exitCode);
    void onProgressChange(bool active);
    void onKeyPress(const QString& key);
    void onRawTitleChange();
    void onTitleChange();
    void onOpenLink(const QString& link);
    void workingDirectoryChanged();
    void stateChanged();
    void titleChanged();
    void viewChanged();
    void isReleasedChanged();
    void dropNoticeChanged();
    void showsCopiedChanged();
    void hoveredLinkChanged();
    void phoneDriverChanged();
    void hasShellIntegrationChanged();
    void startupCommandChanged();
    void daemonChanged();

private:
    TerminalSession(const QUuid& id, const QUrl& workingDirectory, Environment environment,
                    std::optional<QString> startupCommand, std::shared_ptr<TerminalDaemon> daemon, bool isRemote,
                    std::optional<QString> guestCommand, Platform::MainExecutor& executor, Source& source);

    // The view's questions, answered by the registry's source for this terminal.
    class ViewSource;

    void installCallbacks(TerminalSurfaceView& view);
    void directoryReported(const QUrl& directory);
    void titleReported(const QString& raw);
    void copied();
    void setHoveredLink(const std::optional<QString>& link);
    void setHiddenSince(std::optional<Clock::time_point> instant) { hiddenSince_ = instant; }
    void setView(TerminalSurfaceView* view);
    void setDropNotice(const std::optional<DropNotice>& notice);
    void setShowsCopied(bool shows);
    // Types the startup command, once, then presses Return.
    void typeStartupCommand();
    void pressReturn();
    // Runs the action after the delay while this terminal lives.
    Platform::ScheduledAction after(Platform::MainExecutor::Duration delay,
                                    std::function<void(TerminalSession&)> action);

    const QUuid id_;
    QUrl workingDirectory_;
    State state_ = State::running;
    std::optional<QString> title_;
    std::optional<QString> rawTitle_;  // as the program last set it
    // Owned here; a host widget only borrows it, and the pointer clears should the host delete it.
    QPointer<TerminalSurfaceView> view_;
    bool isReleased_ = false;
    std::optional<Clock::time_point> hiddenSince_;
    std::optional<DropNotice> dropNotice_;
    bool showsCopied_ = false;
    std::optional<QString> hoveredLink_;
    Platform::ScheduledAction copiedExpiry_;
    std::optional<PhoneDriver> phoneDriver_;
    Platform::ScheduledAction dropNoticeExpiry_;
    bool hasShellIntegration_ = false;
    const Environment environment_;
    std::optional<QString> startupCommand_;
    std::shared_ptr<TerminalDaemon> daemon_;
    const std::optional<QString> guestCommand_;
    const bool isRemote_;
    Platform::MainExecutor& executor_;
    Source& source_;
    const std::unique_ptr<ViewSource> viewSource_;
};
