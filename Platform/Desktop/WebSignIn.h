#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QFuture>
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
// which hands it to this one as the running instance (AppInstance). Main thread only.
class WebSignIn final : public QObject {
    Q_OBJECT
public:
    enum class Failure { cancelled, notOpened, timedOut };
    static constexpr std::chrono::minutes timeout{10};
    using Result = std::expected<QUrl, Failure>;

    // `open` shows an address in the default browser; true when that started.
    explicit WebSignIn(MainExecutor& executor, std::function<bool(const QUrl&)> open = {}, QObject* parent = nullptr);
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
std::expected<void, QString> registerSchemeHandler(const QString& bundleID, const QString& name, const QString& scheme,
                                                   const QString& executable);

}  // namespace Platform
