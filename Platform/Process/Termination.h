#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// Every request to quit the application (the Quit item, the last main window closing,
// SIGTERM or SIGHUP, the session manager, the system shutting down) goes to one handler,
// which answers now, cancel or later. The last three are system quits, which the handler
// should never hold up, and which end the application whatever its windows say. Main thread
// only.
class Termination : public QObject {
    Q_OBJECT
public:
    enum class Reply { cancel, now, later };
    enum class Source { user, lastWindowClosed, signal, sessionManager, systemShutdown };
    using Handler = std::function<Reply()>;

    static Termination& shared();

    // Without a handler every request is answered now.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Asks the handler and quits the event loop on now. A request made while another is
    // being decided is dropped (answered cancel); once termination has begun every request
    // is answered now without asking.
    Reply request(Source source);
    // The answer to a request answered later.
    void reply(bool terminate);
    // True while a request of the system is being decided.
    bool isSystemQuit() const;
    // True from the moment termination begins while the windows close; a quit one of them
    // refused is over on the loop's next turn.
    bool isTerminating() const { return terminating_; }

    // Starts turning SIGTERM and SIGHUP, the session manager's quit and logind's
    // PrepareForShutdown into requests.
    void watchSystem();

signals:
    // Right before the event loop is asked to end.
    void willTerminate();

private slots:
    void prepareForShutdown(bool starting);

private:
    Termination() = default;
    static bool isSystem(Source source);
    void terminate(Source source);
    void readSignal();

    Handler handler_;
    std::optional<Source> deciding_;
    std::optional<Source> systemWaiting_;
    // The request whose answer is awaited.
    std::optional<Source> waiting_;
    bool terminating_ = false;
    bool watching_ = false;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace Platform
