#include "server/runtime/turn_pool.h"

namespace server::runtime {

void TurnPool::post(const std::string& party, std::move_only_function<void()> work) {
    std::lock_guard lock(mutex_);
    Party& own = parties_[party];
    own.waiting.push_back(std::move(work));
    // A party running, or with a turn queued already, takes its next turn when that one ends.
    if (own.running || own.waiting.size() > 1) return;
    turns_.push_back(party);
    boost::asio::post(threads_, [this] { run_turn(); });
}

void TurnPool::run_turn() {
    std::move_only_function<void()> work;
    std::string party;
    {
        std::lock_guard lock(mutex_);
        party = std::move(turns_.front());
        turns_.pop_front();
        Party& own = parties_[party];
        work = std::move(own.waiting.front());
        own.waiting.pop_front();
        own.running = true;
    }
    work();
    work = nullptr;
    std::lock_guard lock(mutex_);
    const auto own = parties_.find(party);
    if (own->second.waiting.empty()) {
        parties_.erase(own);
        return;
    }
    own->second.running = false;
    turns_.push_back(std::move(party));
    boost::asio::post(threads_, [this] { run_turn(); });
}

}  // namespace server::runtime
