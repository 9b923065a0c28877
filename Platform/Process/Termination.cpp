#include "Platform/Process/Termination.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

int signalPipe[2] = {-1, -1};

void signalHandler(int number) {
    const char byte = char(number);
    // Nothing but write(2) is safe here; a full pipe already holds a request.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

Termination& Termination::shared() {
    static Termination* const termination = new Termination;
    return *termination;
}

Termination::Reply Termination::request(Source source) {
    // The windows closing on the way out ask again: the first decision stands and nothing is asked twice.
    if (terminating_) return Reply::now;
    const bool fromSystem = isSystem(source);
    if (deciding_) {
        // The system is not held up by the question on screen: it asks again once that is answered.
        if (fromSystem) systemWaiting_ = source;
        return Reply::cancel;
    }
    if (waiting_) {
        if (!fromSystem) return Reply::cancel;
        waiting_ = source;
        reply(true);
        return Reply::now;
    }
    deciding_ = source;
    const Reply answer = handler_ ? handler_() : Reply::now;
    deciding_.reset();
    switch (answer) {
    case Reply::now: terminate(source); return answer;
    case Reply::later: waiting_ = source; break;
    case Reply::cancel: break;
    }
    if (const auto waiting = std::exchange(systemWaiting_, std::nullopt)) return request(*waiting);
    return answer;
}

void Termination::reply(bool terminating) {
    if (!waiting_) return;
    const Source source = *std::exchange(waiting_, std::nullopt);
    if (terminating) terminate(source);
}

bool Termination::isSystem(Source source) {
    return source == Source::signal || source == Source::sessionManager || source == Source::systemShutdown;
}

bool Termination::isSystemQuit() const { return deciding_ && isSystem(*deciding_); }

void Termination::terminate(Source source) {
    terminating_ = true;
    emit willTerminate();
    // The windows are asked to close first; one that refuses keeps only a user's quit from ending.
    QCoreApplication::quit();
    if (isSystem(source)) QMetaObject::invokeMethod(this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // A quit that goes through never sees the loop's next turn; one that a window refused does.
    QMetaObject::invokeMethod(this, [this] { terminating_ = false; }, Qt::QueuedConnection);
}

void Termination::watchSystem() {
    if (watching_) return;
    watching_ = true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &Termination::readSignal);
        struct sigaction action = {};
        action.sa_handler = signalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { request(Source::sessionManager); });
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

void Termination::readSignal() {
    char bytes[16];
    bool received = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) received = true;
    if (received) request(Source::signal);
}

void Termination::prepareForShutdown(bool starting) {
    if (starting) request(Source::systemShutdown);
}

}  // namespace Platform
