#include "Platform/Process/Termination.h"

#include "TestSupport/Patience.h"
#include "Platform/tests/PrivateBus.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QDBusError>

#include <gtest/gtest.h>

#include <csignal>

using Platform::Termination;
using Reply = Termination::Reply;
using Source = Termination::Source;

namespace {

// Each test states its own handler; none is left behind.
struct TerminationTest : ::testing::Test {
    Termination& termination = Termination::shared();
    QSignalSpy terminations{&termination, &Termination::willTerminate};
    QList<bool> systemQuits;

    void answerWith(QList<Reply> replies) {
        termination.setHandler([this, replies]() mutable {
            systemQuits << termination.isSystemQuit();
            return replies.isEmpty() ? Reply::cancel : replies.takeFirst();
        });
    }
    void TearDown() override {
        termination.setHandler({});
        // Without a running loop a quit never goes through: it is over at the loop's next turn.
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(TerminationTest, WithoutAHandlerEveryRequestIsAnsweredNow) {
    termination.setHandler({});
    termination.request(Source::user);
    EXPECT_EQ(terminations.count(), 1);
}

TEST_F(TerminationTest, AnswersNowCancelAndLater) {
    answerWith({Reply::cancel, Reply::later, Reply::later, Reply::now});
    termination.request(Source::user);
    EXPECT_EQ(terminations.count(), 0);
    termination.request(Source::lastWindowClosed);
    termination.request(Source::user);  // dropped: a reply is awaited
    termination.reply(false);
    EXPECT_EQ(terminations.count(), 0);
    termination.request(Source::user);
    termination.reply(true);
    termination.reply(true);  // nothing waits any more
    EXPECT_EQ(terminations.count(), 1);
    QCoreApplication::processEvents();  // the quit did not end the loop
    termination.request(Source::user);
    EXPECT_EQ(terminations.count(), 2);
    EXPECT_EQ(systemQuits, (QList<bool>{false, false, false, false}));
}

TEST_F(TerminationTest, TheSystemIsNotHeldUpByAQuestionOrAPendingReply) {
    // SIGTERM arrives while the user's quit shows a question, which the user cancels.
    termination.setHandler([this] {
        systemQuits << termination.isSystemQuit();
        if (systemQuits.size() == 1) termination.request(Source::signal);
        return systemQuits.size() == 1 ? Reply::cancel : Reply::now;
    });
    termination.request(Source::user);
    EXPECT_EQ(systemQuits, (QList<bool>{false, true}));
    EXPECT_EQ(terminations.count(), 1);
    QCoreApplication::processEvents();  // the quit did not end the loop

    answerWith({Reply::later});
    termination.request(Source::user);
    termination.request(Source::systemShutdown);
    EXPECT_EQ(terminations.count(), 2);
}

// The windows closing on the way out ask again, the last one as a plain quit: the first
// decision stands, whether it was given at once or later.
TEST_F(TerminationTest, OnceTerminationHasBegunEveryRequestIsAnsweredNowWithoutAsking) {
    QList<Reply> closing;
    const auto connection = QObject::connect(&termination, &Termination::willTerminate, [&] {
        closing << termination.request(Source::lastWindowClosed) << termination.request(Source::user);
    });
    answerWith({Reply::now, Reply::later, Reply::cancel});
    EXPECT_EQ(termination.request(Source::signal), Reply::now);
    QCoreApplication::processEvents();  // the quit did not end the loop
    EXPECT_EQ(termination.request(Source::user), Reply::later);
    termination.reply(true);
    QObject::disconnect(connection);
    EXPECT_EQ(closing, QList<Reply>(4, Reply::now));
    EXPECT_EQ(systemQuits, (QList<bool>{true, false}));
    EXPECT_EQ(terminations.count(), 2);

    // A quit that the loop did not follow is over at its next turn: the next request is asked.
    QCoreApplication::processEvents();
    EXPECT_EQ(termination.request(Source::user), Reply::cancel);
    EXPECT_EQ(systemQuits, (QList<bool>{true, false, false}));
}

TEST_F(TerminationTest, SighupAndSigtermBecomeSystemRequests) {
    answerWith({Reply::cancel, Reply::cancel});
    termination.watchSystem();
    for (const int number : {SIGHUP, SIGTERM}) {
        const qsizetype before = systemQuits.size();
        ::raise(number);
        for (int turn = 0; turn < 1000 && systemQuits.size() == before; ++turn)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(systemQuits.size(), before + 1) << number;
        EXPECT_TRUE(systemQuits.last());
    }
    EXPECT_EQ(terminations.count(), 0);
}

// logind's PrepareForShutdown, on a bus of the test's own standing in for the system bus:
// the start of a shutdown is a system quit, its end nothing.
TEST_F(TerminationTest, TheSystemShuttingDownIsASystemRequest) {
    // The system bus is made once per process: an earlier test of this run made it already.
    const QDBusConnection made(QStringLiteral("qt_default_system_bus"));
    if (made.isConnected() || made.lastError().type() != QDBusError::Disconnected)
        GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    QDBusConnection login1 = bus.connect(QStringLiteral("login1"));
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
    answerWith({Reply::cancel, Reply::cancel});
    termination.watchSystem();
    // The match rule reaches the bus before anything is announced.
    QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    const auto announce = [&](bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForShutdown"));
        signal << starting;
        ASSERT_TRUE(login1.send(signal));
    };
    announce(false);
    announce(true);
    EXPECT_TRUE(Testing::eventually([&] { return !systemQuits.isEmpty(); }));
    QTest::qWait(200);
    EXPECT_EQ(systemQuits, (QList<bool>{true}));
}
