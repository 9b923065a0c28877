#include "Platform/Desktop/SleepInhibitor.h"

#include "TestSupport/Patience.h"
#include "Platform/tests/PrivateBus.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

Q_LOGGING_CATEGORY(testLog, "test.sleep")

QStringList warnings;
// Qt takes a plain function as handler, without any state of its own, so the texts go to a shared
// list that each test must clear first.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) warnings.append(text);
}

const QString why = QStringLiteral("Keeping this Mac reachable for the iPhone and other Macs");

class SleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
        ASSERT_TRUE(login.isRegistered());
        warnings.clear();
        previous = qInstallMessageHandler(collect);
    }
    // This runs after a skipped SetUp() too; previous is then null, which gives Qt its default
    // handler back.
    void TearDown() override { qInstallMessageHandler(previous); }

    // Lets the bus carry the call and its answer.
    static bool settle(const std::function<bool()>& done) { return Testing::eventually(done); }

    // Declared first, the bus is destroyed last, after the two that hold connections to it.
    PrivateBus bus;
    FakeLogin1 login{bus.connect(QStringLiteral("login1"))};
    SleepInhibitor inhibitor{bus.connect(QStringLiteral("app")), QStringLiteral("Tolva"), testLog()};
    QtMessageHandler previous = nullptr;
};

}  // namespace

TEST_F(SleepInhibitorTest, HoldsOneIdleLockUntilItLetsGo) {
    QSignalSpy held(&inhibitor, &SleepInhibitor::heldChanged);
    inhibitor.begin(why);
    inhibitor.begin(why);
    ASSERT_TRUE(settle([&] { return inhibitor.isHeld(); }));
    inhibitor.begin(why);
    // Three calls of begin(), two before the answer and one after it, still make a single lock.
    EXPECT_EQ(login.openLocks(), 1);

    inhibitor.end();
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_FALSE(inhibitor.isActive());
    // The inhibitor changes at once, but the other side notices the closed descriptor only a
    // little later.
    ASSERT_TRUE(settle([&] { return login.openLocks() == 0; }));
    // One change for taking the lock and one for letting it go; the repeated begin() calls add
    // none.
    EXPECT_EQ(held.size(), 2);
    EXPECT_TRUE(warnings.isEmpty());

    // A second call of the first begin() would have come before this one.
    inhibitor.begin(why);
    ASSERT_TRUE(settle([&] { return inhibitor.isHeld(); }));
    const QStringList call = {"idle", "Tolva", why, "block"};
    EXPECT_EQ(login.calls, QList<QStringList>({call, call}));
    EXPECT_EQ(login.openLocks(), 1);
}

TEST_F(SleepInhibitorTest, AnAnswerForALockLetGoMeanwhileIsClosed) {
    inhibitor.begin(why);
    inhibitor.end();
    // No lock is open before the call arrives either, so the count of calls has to be checked with
    // it. A descriptor that comes after end() would keep the machine awake if it stayed open.
    ASSERT_TRUE(settle([&] { return login.calls.size() == 1 && login.openLocks() == 0; }));
    EXPECT_FALSE(inhibitor.isHeld());
}

TEST_F(SleepInhibitorTest, AnAnswerWithoutADescriptorLeavesItIdleAndSaysWhy) {
    // Two kinds of failure: a reply that holds text where a descriptor belongs, and an error.
    for (const FakeLogin1::Answer answer : {FakeLogin1::Answer::text, FakeLogin1::Answer::error}) {
        login.answer = answer;
        warnings.clear();
        inhibitor.begin(why);
        ASSERT_TRUE(settle([&] { return !inhibitor.isActive(); })) << int(answer);
        EXPECT_FALSE(inhibitor.isHeld());
        ASSERT_EQ(warnings.size(), 1) << int(answer);
        // Only the fixed beginning is compared, since the reason after it differs with the
        // failure.
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("没法阻止空闲休眠，")))
            << warnings.first().toStdString();
    }
    // A later attempt asks again.
    login.answer = FakeLogin1::Answer::descriptor;
    inhibitor.begin(why);
    EXPECT_TRUE(settle([&] { return inhibitor.isHeld(); }));
}

TEST(SleepInhibitor, WithoutABusItStaysIdleAndSaysWhy) {
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    SleepInhibitor inhibitor(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")),
        QStringLiteral("Tolva"), testLog());
    inhibitor.begin(why);
    EXPECT_TRUE(Testing::eventually([&] { return !inhibitor.isActive(); }));
    EXPECT_FALSE(inhibitor.isHeld());
    // Put back before the assertion below, which leaves the test when it fails.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("没法阻止空闲休眠，"))) << warnings.first().toStdString();
    // QtDBus keeps a named connection until it is told to drop it, even one that never connected.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}
