#pragma once

#include "Platform/Desktop/SleepInhibitor.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace Platform {
class UserDefaults;
}

// Keeps the machine from sleeping while idle for as long as the "keepsMacAwake" setting is
// on, so that the paired phone and the linked machines can still reach it. It follows the
// setting while the application runs. Main thread only.
class AwakeKeeper final : public QObject {
    Q_OBJECT

public:
    static inline const QString reason =
        QStringLiteral("Keeping this computer reachable for the iPhone and other computers");

    // Follows `defaults` and applies the current setting before it returns.
    explicit AwakeKeeper(Platform::UserDefaults& defaults, QDBusConnection bus = QDBusConnection::systemBus(),
                         QObject* parent = nullptr);

    // Applies the current value of the setting.
    void update();
    // The sleep lock is asked for or held.
    bool isAwake() const { return inhibitor_.isActive(); }
    const Platform::SleepInhibitor& inhibitor() const { return inhibitor_; }

private:
    Platform::UserDefaults& defaults_;
    Platform::SleepInhibitor inhibitor_;
};
