#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QFuture>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace Platform {

// A sign-in in the user's default browser. The page ends by opening a callback address of
// the application's own scheme; the desktop hands that to a second run of the application,
// which passes it to this one over the hand-over socket (below). Main thread only.
class WebSignIn final : public QObject {
    Q_OBJECT
public:
    enum class Failure { cancelled, notOpened, timedOut };
    static constexpr std::chrono::minutes timeout{10};
    using Result = std::expected<QUrl, Failure>;

    // `open` shows an address in the default browser; true when that started.
    explicit WebSignIn(MainExecutor& executor, std::function<bool(const QUrl&)> open = {},
                       QObject* parent = nullptr);
    ~WebSignIn() override;

    // Opens the start page and waits for a callback of `scheme`; one sign-in at a time, a new
    // one cancels the one before.
    QFuture<Result> authenticate(const QUrl& start, const QString& scheme);
    void cancel();
    bool isWaiting() const { return waiting_ != nullptr; }
    // A callback address from any program: taken only while a sign-in started here waits for
    // its scheme, and only once. True when taken.
    bool takeCallback(const QUrl& url);

private:
    struct Waiting;
    void end(Result result);

    MainExecutor& executor_;
    std::function<bool(const QUrl&)> open_;
    std::unique_ptr<Waiting> waiting_;
};

// The desktop entry that makes this application the handler of its scheme: the entry under
// $XDG_DATA_HOME/applications and the scheme's line in $XDG_CONFIG_HOME/mimeapps.list (the
// file's other lines kept). The error is a readable reason.
std::expected<void, QString> registerSchemeHandler(const QString& bundleID, const QString& name,
                                                   const QString& scheme, const QString& executable);

// Callback addresses passed from a second run of the application to the running one, over a
// socket in the user's temporary folder; only processes of this user are heard.
class CallbackHandOver final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxLength = 8 * 1024;

    // The socket's path for this application, none without a private temporary folder.
    static std::optional<QString> socketPath(const QString& bundleID);
    // From the second run: true when the running one took the address.
    static bool send(const QString& socketPath, const QUrl& url);

    // Listens on the path, replacing a socket nobody answers on; `received` gets each address.
    CallbackHandOver(const QString& socketPath, std::function<void(const QUrl&)> received,
                     QObject* parent = nullptr);
    bool isListening() const { return server_.isListening(); }

private:
    void accept();

    QLocalServer server_;
    std::function<void(const QUrl&)> received_;
};

}  // namespace Platform
