#pragma once

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QObject>

namespace Platform {

// Tells when the machine has woken from sleep: logind's PrepareForSleep(false) on the
// system bus. A bus without logind simply never says so; that is logged once.
class WakeNotifier final : public QObject {
    Q_OBJECT

public:
    // `bus` is the system bus in the application.
    WakeNotifier(QDBusConnection bus, const QLoggingCategory& log, QObject* parent = nullptr);
    ~WakeNotifier() override;

    // Whether the bus took the subscription.
    bool isListening() const { return listening_; }

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool listening_ = false;
};

}  // namespace Platform
