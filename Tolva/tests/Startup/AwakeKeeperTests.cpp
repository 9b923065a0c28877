#include "Tolva/Startup/AwakeKeeper.h"

#include "Tolva/tests/LogCapture.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/Patience.h"
#include "Platform/tests/PrivateBus.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Locks are taken and released by messages over the bus, so their effects are waited for rather
// than read at once.
bool settle(const std::function<bool()>& done) { return Testing::eventually(done); }

class AwakeKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
        ASSERT_TRUE(login.isRegistered());
    }

    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    // Declared before login, which connects to it while being built, and therefore destroyed after
    // it.
    PrivateBus bus;
    FakeLogin1 login{bus.connect(QStringLiteral("login1"))};
};

}  // namespace

TEST_F(AwakeKeeperTest, HoldsOneIdleLockWhileTheSettingIsOn) {
    AwakeKeeper keeper(defaults, bus.connect(QStringLiteral("keeper")));
    EXPECT_FALSE(keeper.isAwake());

    defaults.setValue("keepsMacAwake", true);
    ASSERT_TRUE(settle([&] { return keeper.inhibitor().isHeld(); }));
    // Neither storing the same value again nor changing another setting may take a second lock.
    defaults.setValue("keepsMacAwake", true);
    defaults.setValue("quitBehavior", "ask");
    EXPECT_EQ(login.openLocks(), 1);

    defaults.setValue("keepsMacAwake", false);
    EXPECT_FALSE(keeper.isAwake());
    ASSERT_TRUE(settle([&] { return login.openLocks() == 0; }));

    // On again asks again; any call a repeated "on" had made would have come before this one.
    defaults.setValue("keepsMacAwake", true);
    ASSERT_TRUE(settle([&] { return keeper.inhibitor().isHeld(); }));
    // The arguments of logind's Inhibit in order: what, who, why and mode.
    const QStringList inhibit = {"idle", "Tolva", AwakeKeeper::reason, "block"};
    EXPECT_EQ(login.calls, QList<QStringList>({inhibit, inhibit}));
}

TEST_F(AwakeKeeperTest, StartsAsTheSettingSaysAndReadsOtherValuesAsOff) {
    const struct {
        const char* name;
        QVariant stored;
        bool awake;
    } cases[] = {
        {"absent", QVariant(), false}, {"on", true, true},     {"on as text", "true", true},
        {"off", false, false},         {"a number", 1, false}, {"other text", "yes", false},
    };
    for (const auto& c : cases) {
        // The cases share one store, so the absent case, marked by an invalid QVariant, removes
        // the key.
        if (c.stored.isValid())
            defaults.setValue("keepsMacAwake", c.stored);
        else
            defaults.remove("keepsMacAwake");
        const AwakeKeeper keeper(defaults, bus.connect(QStringLiteral("keeper-%1").arg(c.name)));
        EXPECT_EQ(keeper.isAwake(), c.awake) << c.name;
    }
}

TEST(AwakeKeeper, WithoutASystemBusStaysIdleAndLogsWhy) {
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    defaults.setValue("keepsMacAwake", true);
    // Has to exist before the keeper, which logs the failure while it is being built.
    LogCapture log;
    const AwakeKeeper keeper(
        defaults, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_FALSE(keeper.isAwake());
    EXPECT_TRUE(log.contains(QStringLiteral("没法阻止空闲休眠"))) << log.lines().join('\n').toStdString();
}
