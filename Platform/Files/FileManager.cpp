#include "Platform/Files/FileManager.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessRunner.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace Platform::FileManager {

namespace {

// A file manager that does not answer within this is treated as absent.
constexpr int answerWait = 2000;

}  // namespace

QFuture<bool> reveal(const QString& path) {
    const QFileInfo item(path);
    const QUrl url = QUrl::fromLocalFile(item.absoluteFilePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    auto [future, fulfil] = promised<bool>();
    const auto answered = [folder = item.absolutePath(), fulfil = std::move(fulfil)](bool shown) {
        if (shown) {
            fulfil(true);
            return;
        }
        // The opener's status tells whether anything could open the folder.
        ProcessRunner::Request opening;
        opening.program = QStringLiteral("xdg-open");
        opening.arguments = {folder};
        ProcessRunner::start(std::move(opening), [fulfil](const ProcessRunner::Outcome& outcome) {
            fulfil(outcome.has_value() && !outcome->timedOut && outcome->status == 0);
        });
    };
    const QDBusPendingCall showing = QDBusConnection::sessionBus().asyncCall(call, answerWait);
    // Without a bus the call has failed already, and a watcher would never say so.
    if (showing.isFinished()) {
        answered(!showing.isError());
        return future;
    }
    auto* watcher = new QDBusPendingCallWatcher(showing, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, answered] {
        watcher->deleteLater();
        answered(!watcher->isError());
    });
    return future;
}

}  // namespace Platform::FileManager
