#include "Platform/Async/Background.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records the thread it was freed on.
struct Freed {
    std::shared_ptr<std::atomic<std::thread::id>> on;
    explicit Freed(std::shared_ptr<std::atomic<std::thread::id>> on) : on(std::move(on)) {}
    Freed(const Freed&) = delete;
    Freed(Freed&&) = default;
    ~Freed() {
        if (on) on->store(std::this_thread::get_id());
    }
};

TEST(Background, AValueLetGoIsFreedOnThePoolNotWhereItWasDropped) {
    const auto freedOn = std::make_shared<std::atomic<std::thread::id>>();
    Platform::letGoInBackground(Freed{freedOn});
    ASSERT_TRUE(Testing::until([&] { return freedOn->load() != std::thread::id(); }));
    EXPECT_NE(freedOn->load(), std::this_thread::get_id());
}

// Qt waits on the GUI thread for pieces of a large fill it runs on its own pool: work of ours
// that holds every thread we have leaves that pool free.
TEST(Background, WorkThatHoldsEveryThreadLeavesQtsPoolFree) {
    std::atomic<bool> released = false;
    const int threads =
        std::max(QThreadPool::globalInstance()->maxThreadCount(), Platform::workPool().maxThreadCount());
    std::vector<QFuture<void>> held;
    for (int i = 0; i < threads; ++i)
        held.push_back(Platform::inBackground([&] {
            while (!released) std::this_thread::yield();
        }));
    std::atomic<bool> qtsRan = false;
    QThreadPool::globalInstance()->start([&] { qtsRan = true; });
    EXPECT_TRUE(Testing::until([&] { return qtsRan.load(); }));
    released = true;
    for (auto& future : held) future.waitForFinished();
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
