#pragma once

// The desktop portal's light or dark setting on the tests' own session bus, served by a thread
// of its own: the application reads it with calls that block the main thread.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>

class AppearancePortal final : public QDBusVirtualObject {
public:
    explicit AppearancePortal(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("appearance-portal"))) {
        thread_.start();
        moveToThread(&thread_);
        registered_ = bus_.registerVirtualObject(path(), this) && bus_.registerService(service());
    }
    ~AppearancePortal() override {
        bus_.unregisterService(service());
        bus_.unregisterObject(path());
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("appearance-portal"));
    }

    bool isRegistered() const { return registered_; }

    // 1 prefers dark, 2 prefers light, 0 (as it starts) no preference; announced as the portal does.
    void setColorScheme(uint scheme) {
        scheme_ = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(path(), interface(), QStringLiteral("SettingChanged"));
        changed << appearance() << colorScheme() << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        bus_.send(changed);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != interface()) return false;
        const QVariantList asked = message.arguments();
        if (message.member() == QStringLiteral("ReadAll")) {
            QDBusArgument all;
            all.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
            all.beginMapEntry();
            all << appearance() << QVariantMap{{colorScheme(), QVariant::fromValue(uint(scheme_))}};
            all.endMapEntry();
            all.endMap();
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (message.member() != QStringLiteral("Read") || asked.size() != 2 || asked[0].toString() != appearance() ||
            asked[1].toString() != colorScheme()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // The portal's Read wraps the value twice.
        const QDBusVariant inner(QVariant::fromValue(uint(scheme_)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    static QString service() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interface() { return QStringLiteral("org.freedesktop.portal.Settings"); }
    static QString appearance() { return QStringLiteral("org.freedesktop.appearance"); }
    static QString colorScheme() { return QStringLiteral("color-scheme"); }

    QThread thread_;
    QDBusConnection bus_;
    bool registered_ = false;
    std::atomic<uint> scheme_ = 0;
};

// The one of the test program, on the session bus of the tests.
AppearancePortal& appearancePortal();
