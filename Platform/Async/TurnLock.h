#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Platform {

// A lock taken in the order it was asked for. A thread that takes a plain mutex again as soon
// as it lets it go can keep it from a thread woken meanwhile for as long as it goes on: a
// terminal's reader in a flood kept the main thread from drawing for most of a second.
class TurnLock {
public:
    TurnLock() = default;
    TurnLock(const TurnLock&) = delete;
    TurnLock& operator=(const TurnLock&) = delete;

    void lock() {
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }

    bool try_lock() {
        const std::lock_guard guard(mutex_);
        if (serving_ != next_) return false;
        ++next_;
        return true;
    }

    void unlock() {
        {
            const std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace Platform
