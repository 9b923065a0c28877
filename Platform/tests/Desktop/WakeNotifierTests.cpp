#include "Platform/Desktop/WakeNotifier.h"

#include "TestSupport/Patience.h"
#include "Platform/tests/PrivateBus.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Platform;

namespace {

Q_LOGGING_CATEGORY(testLog, "test.wake")

const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Hears a signal of the test's own that logind's stand-in sends after the case's notice:
// one sender's signals arrive in order, so once it is in, the notice has been handled.
class Marker final : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public slots:
    void heard() { ++seen; }
};

class WakeNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here also skips the test body, so machines without dbus-daemon don't fail.
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
        ASSERT_TRUE(login.isRegistered());
        ASSERT_TRUE(notifier.isListening());
        ASSERT_TRUE(app.connect(QStringLiteral("org.freedesktop.login1"), loginPath, loginInterface,
                                QStringLiteral("Marker"), &marker, SLOT(heard())));
    }

    // Gives the number of wakes that send caused, or -1 if the marker never came, which can't be
    // mistaken for a case that rightly gives 0.
    int wakesFrom(const std::function<void()>& send) {
        woke.clear();
        // The marker counts on across cases, so the wait is for a rise above this value.
        const int before = marker.seen;
        send();
        loginBus.send(QDBusMessage::createSignal(loginPath, loginInterface, QStringLiteral("Marker")));
        if (!Testing::eventually([&] { return marker.seen > before; })) return -1;
        return int(woke.size());
    }

    // Members are built in this order and destroyed in reverse: the bus comes before its
    // connections, and the notifier before the spy that watches it.
    PrivateBus bus;
    QDBusConnection loginBus = bus.connect(QStringLiteral("login1"));
    FakeLogin1 login{loginBus};
    QDBusConnection app = bus.connect(QStringLiteral("app"));
    WakeNotifier notifier{app, testLog()};
    QSignalSpy woke{&notifier, &WakeNotifier::woke};
    Marker marker;
};

}  // namespace

TEST_F(WakeNotifierTest, TellsOnlyOfLogindsNoticeAfterSleep) {
    struct Case {
        const char* what;
        std::function<void()> send;
        int wakes;
    };
    // A connection of its own has another unique name on the bus, so its notice differs from
    // logind's only in the sender.
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    const std::vector<Case> cases = {
        {"going to sleep", [&] { login.announceSleep(true); }, 0},
        {"woken", [&] { login.announceSleep(false); }, 1},
        {"woken twice", [&] { login.announceSleep(false), login.announceSleep(false); }, 2},
        {"the same notice from another sender", [&] { impostor.send(FakeLogin1::sleepNotice(false)); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wakesFrom(c.send), c.wakes) << c.what;
}

TEST(WakeNotifier, ABusThatIsNotThereIsNotListenedTo) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    const WakeNotifier notifier(nowhere, testLog());
    EXPECT_FALSE(notifier.isListening());
    // Qt keeps a named connection until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

#include "WakeNotifierTests.moc"
