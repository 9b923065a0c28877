/*
 * Takes and releases logind's idle lock by holding the descriptor it answers with. `active_` is
 * what the caller wants, `pending_` a call on its way and `descriptor_` the lock itself; begin()
 * and answered() compare them, so the wish may change while a call is out.
 */
#include "Platform/Desktop/SleepInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
}  // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection bus, QString who, const QLoggingCategory& log, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), who_(std::move(who)), log_(log) {}

SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::begin(const QString& why) {
    if (active_) return;
    active_ = true;
    // After begin(), end(), begin() with the first call still out, its answer serves the last
    // begin(), and the reason sent stays the first one.
    if (isHeld() || pending_) return;
    // A call on a connection that never came up would wait for ever.
    if (!bus_.isConnected()) {
        fail(QStringLiteral("连不上系统总线：%1").arg(bus_.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << who_ << why << QStringLiteral("block");
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::answered);
}

void SleepInhibitor::end() {
    active_ = false;
    if (!isHeld()) return;
    // Cleared before the signal, so a receiver asking isHeld() gets false.
    descriptor_ = QDBusUnixFileDescriptor();
    emit heldChanged(false);
}

void SleepInhibitor::answered(QDBusPendingCallWatcher* call) {
    // Cleared on every outcome, or a later begin() would wait for a call that is over.
    pending_ = nullptr;
    call->deleteLater();
    // An answer for a lock let go meanwhile is dropped, which closes its descriptor.
    if (!active_) return;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError()) {
        fail(reply.error().message());
        return;
    }
    descriptor_ = reply.argumentAt<0>();
    if (!descriptor_.isValid()) {
        fail(QStringLiteral("logind 的回答里没有描述符"));
        return;
    }
    emit heldChanged(true);
}

void SleepInhibitor::fail(const QString& reason) {
    // Without this, the next begin() would return early instead of trying again.
    active_ = false;
    qCWarning(log_).noquote() << QStringLiteral("没法阻止空闲休眠，%1").arg(reason);
}

}  // namespace Platform
