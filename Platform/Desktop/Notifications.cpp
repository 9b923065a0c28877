/*
 * Sends notifications to the desktop's server over D-Bus and turns its signals into `responded`.
 * The server knows a notification by a number alone, so `shown_` maps that number to the request's
 * identifier, category and user info. An entry comes with the answer to Notify and goes with a
 * withdrawal or the server's closing signal.
 */
#include "Platform/Desktop/Notifications.h"

#include "Platform/Async/FutureWatch.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

Notifications::Notifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // The slots are found by these strings at run time, so a changed slot signature must be
    // changed here too.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

void Notifications::setCategory(const QString& category, std::vector<Action> actions) {
    categories_.insert(category, std::move(actions));
}

QFuture<std::optional<QString>> Notifications::add(const Request& request) {
    // A flat list of pairs, identifier then title: one action "open" titled "Open" gives
    // "default", "", "open", "Open".
    QStringList actions{defaultAction, QString()};
    for (const Action& action : categories_.value(request.category)) actions << action.identifier << action.title;
    // 0 asks for a new notification; the number of a shown one makes the server replace it in
    // place.
    uint replaces = 0;
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it)
        if (it->identifier == request.identifier) replaces = it.key();

    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The -1 leaves the time on screen to the server.
    notify << QString() << replaces << QString() << request.title << request.body.toHtmlEscaped() << actions
           << QVariantMap{{QStringLiteral("category"), QStringLiteral("device")}} << -1;
    auto [future, fulfil] = promised<std::optional<QString>>();
    // Being a child, the watcher goes with this object, so its lambda cannot run on a destroyed
    // one.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request, fulfil = std::move(fulfil)] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) return fulfil(reply.error().message());
        shown_.insert(reply.value(), {request.identifier, request.category, request.userInfo});
        fulfil(std::nullopt);
    });
    return future;
}

void Notifications::removeDelivered(const QStringList& identifiers) {
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (!identifiers.contains(it->identifier)) {
            ++it;
            continue;
        }
        QDBusMessage close =
            QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
        close << it.key();
        bus_.asyncCall(close);
        // Forgotten without waiting for the server; its closing signal then finds nothing to
        // remove.
        it = shown_.erase(it);
    }
}

void Notifications::actionInvoked(uint id, const QString& action) {
    const auto shown = shown_.constFind(id);
    // A number not in the table belongs to no notification kept here, such as one already
    // withdrawn.
    if (shown == shown_.cend()) return;
    // Copied: a handler may withdraw the notification.
    const Shown response = *shown;
    emit responded(response.category, action, response.userInfo);
}

void Notifications::notificationClosed(uint id, uint) { shown_.remove(id); }

}  // namespace Platform
