#include "Platform/Async/TurnLock.h"

#include "TestSupport/Waiting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Whether the thread sleeps, waiting in the kernel: its state in /proc is "S".
bool sleeps(pid_t thread) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd > 0 && line.mid(nameEnd + 2, 1) == "S";
}

// A thread that lets the lock go and asks for it at once comes after one that was waiting,
// however quickly it asks again.
TEST(TurnLock, OneWhoLetsGoAndAsksAgainWaitsForWhoWasWaiting) {
    for (int round = 0; round < 20; ++round) {
        Platform::TurnLock lock;
        std::string order;
        std::atomic<pid_t> waiter{0};
        lock.lock();
        std::thread other([&] {
            waiter = ::gettid();
            lock.lock();
            order += 'w';
            lock.unlock();
        });
        ASSERT_TRUE(Testing::until([&] { return waiter != 0 && sleeps(waiter); }));
        lock.unlock();
        lock.lock();
        order += 'h';
        lock.unlock();
        other.join();
        EXPECT_EQ(order, "wh") << "round " << round;
    }
}

TEST(TurnLock, TryLockTakesOnlyAFreeLock) {
    Platform::TurnLock lock;
    ASSERT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

}  // namespace
