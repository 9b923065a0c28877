/*
 * Work waits in a queue per party, and a separate line of party names decides whose piece a free
 * thread takes next. post() feeds both; each thread loops in serve(), where next_piece() picks
 * under the mutex and the piece runs with it released. Two thread-local pointers, set around each
 * piece, are what work_cancelled() reads.
 */
#include "server/runtime/turn_pool.h"

#include <algorithm>

namespace server::runtime {

namespace {
// Of the piece running on this thread: its requester's flag, and its pool's end.
thread_local const std::atomic<bool>* running_cancelled = nullptr;
thread_local const std::atomic<bool>* running_pool_ends = nullptr;
}  // namespace

bool work_cancelled() {
    const auto raised = [](const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_relaxed); };
    return raised(running_cancelled) || raised(running_pool_ends);
}

// With 64 threads and 8 kept, the other parties share at most 56; a `kept` of 64 or more still
// leaves them 1.
TurnPool::TurnPool(unsigned threads, unsigned per_party, unsigned kept)
    : per_party_(std::max(1u, per_party)), others_most_(std::max(1u, threads - std::min(kept, threads))) {
    threads = std::max(1u, threads);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

void TurnPool::post(const std::string& party, std::move_only_function<void()> work,
                    std::shared_ptr<const std::atomic<bool>> cancelled) {
    {
        std::lock_guard lock(mutex_);
        Party& own = parties_[party];
        // A party stands in the line once however much it has waiting, so a flood earns no extra
        // turns.
        if (own.waiting.empty()) turns_.push_back(party);
        own.waiting.push_back(Piece{std::move(work), std::move(cancelled)});
    }
    wake_.notify_one();
}

void TurnPool::join() {
    {
        std::lock_guard lock(mutex_);
        // The destructor's call after an explicit join() ends here, as a thread can be joined only
        // once.
        if (joining_) return;
        joining_.store(true);
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

std::optional<std::pair<std::string, TurnPool::Piece>> TurnPool::next_piece() {
    for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
        Party& own = parties_.at(*turn);
        const bool daemons = turn->empty();
        if (own.running >= per_party_ || (!daemons && others_running_ >= others_most_)) continue;
        std::string party = std::move(*turn);
        turns_.erase(turn);
        Piece piece = std::move(own.waiting.front());
        own.waiting.pop_front();
        ++own.running;
        if (!daemons) ++others_running_;
        if (!own.waiting.empty()) turns_.push_back(party);
        return std::pair{std::move(party), std::move(piece)};
    }
    return std::nullopt;
}

void TurnPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto next = next_piece();
        if (!next) {
            // Names still in line belong to parties held back by a limit, so the thread stays for
            // their pieces.
            if (joining_ && turns_.empty()) break;
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        running_cancelled = next->second.cancelled.get();
        running_pool_ends = &joining_;
        next->second.work();
        running_cancelled = running_pool_ends = nullptr;
        // Destroys what the work captured before the mutex is retaken, so a destructor there can
        // call post() without deadlock.
        next->second = Piece{};
        lock.lock();
        const auto own = parties_.find(next->first);
        --own->second.running;
        if (!next->first.empty()) --others_running_;
        if (own->second.running == 0 && own->second.waiting.empty()) parties_.erase(own);
        if (joining_ && turns_.empty()) wake_.notify_all();
    }
    wake_.notify_all();
}

}  // namespace server::runtime
