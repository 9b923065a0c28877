#include "Platform/Async/Background.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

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

}  // namespace
