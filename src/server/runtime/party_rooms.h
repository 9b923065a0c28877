#pragma once

// Each party's own room within a room all of them share, so that one party (a device, a
// local program) cannot fill the shared room for the others.

#include "server/runtime/channels.h"

#include <memory>
#include <mutex>
#include <string>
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

}  // namespace server::runtime
