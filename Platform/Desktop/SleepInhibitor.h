#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

class QDBusPendingCallWatcher;

namespace Platform {

// Keeps the machine from sleeping while it is idle: logind's Inhibit("idle", who, why,
// "block") on the system bus. The lock lasts while the descriptor logind answers stays
// open, so letting go is closing it. The call is asynchronous, so a slow or absent logind
// never holds up the main thread; failures are logged to the given category.
class SleepInhibitor final : public QObject {
    Q_OBJECT

public:
    // `bus` is the system bus in the application; `who` names the application to logind.
    SleepInhibitor(QDBusConnection bus, QString who, const QLoggingCategory& log, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Asks for the lock, unless it is asked for or held already.
    void begin(const QString& why);
    // Lets go of the lock; an answer still on its way is closed when it comes.
    void end();

    // Between begin() and end(), until a failure makes it idle again.
    bool isActive() const { return active_; }
    // The descriptor is held.
    bool isHeld() const { return descriptor_.isValid(); }

signals:
    void heldChanged(bool held);

private:
    void answered(QDBusPendingCallWatcher* call);
    void fail(const QString& reason);

    QDBusConnection bus_;
    QString who_;
    const QLoggingCategory& log_;
    bool active_ = false;
    QDBusPendingCallWatcher* pending_ = nullptr;
    QDBusUnixFileDescriptor descriptor_;
};

}  // namespace Platform
