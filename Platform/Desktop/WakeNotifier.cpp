/*
 * Subscribes to logind's PrepareForSleep on the given bus and turns its false, sent after a
 * resume, into woke(); the true sent before sleep is dropped.
 */
#include "Platform/Desktop/WakeNotifier.h"

#include <QDBusError>

namespace Platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString signal = QStringLiteral("PrepareForSleep");
}  // namespace

WakeNotifier::WakeNotifier(QDBusConnection bus, const QLoggingCategory& log, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // SLOT names the slot as text, so its bool parameter must keep matching the signal's argument;
    // a mismatch shows at run time, not when compiling.
    listening_ =
        bus_.isConnected() && bus_.connect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
    if (!listening_) qCWarning(log).noquote() << QStringLiteral("听不到唤醒通知：%1").arg(bus_.lastError().message());
}

WakeNotifier::~WakeNotifier() {
    if (listening_) bus_.disconnect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
}

void WakeNotifier::prepareForSleep(bool sleeping) {
    if (!sleeping) emit woke();
}

}  // namespace Platform
