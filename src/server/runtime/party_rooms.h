#pragma once

// Each party's own room within a room all of them share, so that one party (a device, a
// local program) cannot fill the shared room for the others.

#include "server/runtime/channels.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <unordered_map>

namespace server::runtime {

class PartyRooms {
public:
    explicit PartyRooms(std::size_t share) : share_(share) {}

    // The party's room, kept while anyone holds it.
    std::shared_ptr<Budget> room_of(const std::string& party) {
        std::lock_guard lock(mutex_);
        std::erase_if(rooms_, [](const auto& entry) { return entry.second.expired(); });
        auto& kept = rooms_[party];
        auto room = kept.lock();
        if (!room) kept = room = std::make_shared<Budget>(share_);
        return room;
    }

private:
    std::mutex mutex_;
    const std::size_t share_;
    std::unordered_map<std::string, std::weak_ptr<Budget>> rooms_;
};

// What one holder takes of a party's room, which it keeps while it holds any; given back when
// the holder goes.
class PartyShare {
public:
    PartyShare() = default;
    explicit PartyShare(std::shared_ptr<Budget> room) : room_(std::move(room)), held_(room_.get()) {}
    PartyShare(PartyShare&&) noexcept = default;
    // Swaps, as the held part does, so that what was held here goes back to its own room.
    PartyShare& operator=(PartyShare&& other) noexcept {
        std::swap(room_, other.room_);
        held_ = std::move(other.held_);
        return *this;
    }
    bool try_grow(std::size_t amount) { return held_.try_grow(amount); }
    // Waits until the room has `amount` more for this holder.
    Task<void> grow(std::size_t amount) { return held_.grow(amount); }
    // Counts `amount` more without waiting, for what is made already.
    void add(std::size_t amount) { held_.add(amount); }
    void shrink_to(std::size_t amount) { held_.shrink_to(amount); }
    std::size_t bytes() const { return held_.bytes(); }

private:
    std::shared_ptr<Budget> room_;
    BudgetShare held_;  // after the room, so that it gives back first
};

}  // namespace server::runtime
