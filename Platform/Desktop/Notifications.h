#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// The desktop's notifications (org.freedesktop.Notifications). A request names its category,
// whose registered actions become the notification's buttons; a click on the notification
// itself answers the action "default". Texts are plain: the body is escaped for the servers
// that read markup. There is no permission to ask for. Main thread only.
class Notifications final : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultAction = QStringLiteral("default");

    struct Action {
        QString identifier;
        QString title;
    };
    struct Request {
        QString identifier;
        QString category;
        QString title;
        QString body;
        QHash<QString, QString> userInfo;
    };

    explicit Notifications(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void setCategory(const QString& category, std::vector<Action> actions);
    // Shows the request, replacing a shown one of the same identifier; the future gives the
    // failure's description, none once the server took it.
    QFuture<std::optional<QString>> add(const Request& request);
    // Withdraws the shown notifications of these identifiers.
    void removeDelivered(const QStringList& identifiers);

signals:
    // The user chose an action of a shown notification (`defaultAction` for a click).
    void responded(const QString& category, const QString& action, const QHash<QString, QString>& userInfo);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        QString identifier;
        QString category;
        QHash<QString, QString> userInfo;
    };

    QDBusConnection bus_;
    QHash<QString, std::vector<Action>> categories_;
    QHash<uint, Shown> shown_;
};

}  // namespace Platform
