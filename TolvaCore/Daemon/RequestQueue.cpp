#include "TolvaCore/Daemon/RequestQueue.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The daemon runs 16 of a connection's requests at once; the rest of its room is left to the
// chats' transcript pages, which are not sent through the queue.
constexpr qsizetype requestsInFlight = 12;
// A request answered "busy" waits this long before it is asked again.
constexpr auto askAgainDelay = 100ms;

}  // namespace

RequestQueue::RequestQueue(Platform::MainExecutor& executor, Send send) : executor_(executor), send_(std::move(send)) {}

void RequestQueue::add(const QString& id, std::string line) {
    lines_.insert(id, std::move(line));
    queued_.push_back(id);
    sendQueued();
}

void RequestQueue::sendQueued() {
    while (inFlight_.size() < requestsInFlight && !queued_.empty()) {
        const QString id = queued_.front();
        queued_.pop_front();
        const auto line = lines_.constFind(id);
        if (line == lines_.cend()) continue;  // given up while it waited
        inFlight_.insert(id);
        send_(*line);
    }
}

void RequestQueue::settle(const QString& id) {
    lines_.remove(id);
    if (inFlight_.remove(id)) sendQueued();
}

void RequestQueue::askAgain(const QString& id) {
    if (!inFlight_.remove(id)) return;
    sendQueued();
    std::weak_ptr<RequestQueue*> alive = alive_;
    // Asked before those still waiting, it goes first.
    executor_.schedule(askAgainDelay, [alive, id] {
        if (const auto self = alive.lock(); self && (*self)->lines_.contains(id)) {
            (*self)->queued_.push_front(id);
            (*self)->sendQueued();
        }
    });
}

void RequestQueue::clear() {
    lines_.clear();
    inFlight_.clear();
    queued_.clear();
}
