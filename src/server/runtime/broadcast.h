#pragma once

// A broadcast channel: every subscriber receives, in send order, each value sent after it
// subscribed. The channel holds at most the last `capacity` values, and at most `max_bytes`
// of them by the cost it is given (the newest value is always held); a value every
// subscriber has received is let go at once. Sending never waits, and a subscriber that
// falls further behind learns how many values it lost and goes on with the oldest one
// still held.

#include "server/runtime/channels.h"

#include <cstdint>
#include <functional>
#include <list>

namespace server::runtime {

template <typename T>
class Broadcast;

template <typename T>
struct Received {
    enum class Kind { value, lagged, closed, empty };
    Kind kind = Kind::empty;
    std::shared_ptr<const T> value;  // for `value`
    std::uint64_t lost = 0;          // for `lagged`
};

template <typename T>
struct BroadcastState {
    using Cost = std::function<std::size_t(const T&)>;
    struct Subscriber {
        std::uint64_t next;
        std::shared_ptr<Notify> waker;
    };
    struct Held {
        std::shared_ptr<const T> value;
        std::size_t bytes;
    };
    BroadcastState(std::size_t capacity, std::size_t max_bytes, Cost cost)
        : capacity(capacity), max_bytes(max_bytes), cost(std::move(cost)) {}

    std::mutex mutex;
    const std::size_t capacity;
    const std::size_t max_bytes;
    const Cost cost;
    std::deque<Held> ring;
    std::size_t bytes = 0;        // of the values in the ring
    std::uint64_t first_seq = 0;  // sequence number of ring.front()
    std::uint64_t next_seq = 0;
    std::list<Subscriber> subscribers;
    bool closed = false;

    void pop_front() {
        bytes -= ring.front().bytes;
        ring.pop_front();
        ++first_seq;
    }
    // Lets go of the values every subscriber has received. Called with the mutex held.
    void drop_received() {
        std::uint64_t oldest = next_seq;
        for (const auto& subscriber : subscribers) oldest = std::min(oldest, subscriber.next);
        while (!ring.empty() && first_seq < oldest) pop_front();
    }
};

template <typename T>
class Subscription {
public:
    using Kind = typename Received<T>::Kind;
    Subscription() = default;
    Subscription(Subscription&& other) noexcept : state_(std::move(other.state_)), self_(other.self_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        leave();
        state_ = std::move(other.state_);
        self_ = other.self_;
        return *this;
    }
    ~Subscription() { leave(); }

    explicit operator bool() const { return state_ != nullptr; }

    Received<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        auto& me = *self_;
        if (me.next < state_->first_seq) {
            Received<T> lag{Kind::lagged, nullptr, state_->first_seq - me.next};
            me.next = state_->first_seq;
            return lag;
        }
        if (me.next < state_->next_seq) {
            auto value = state_->ring[me.next - state_->first_seq].value;
            ++me.next;
            state_->drop_received();
            return {Kind::value, std::move(value), 0};
        }
        return {state_->closed ? Kind::closed : Kind::empty, nullptr, 0};
    }

    // The next value, a lag report or the closed report.
    Task<Received<T>> receive() {
        for (;;) {
            auto received = try_receive();
            if (received.kind != Kind::empty) co_return received;
            co_await waker()->wait();
        }
    }

    void use_waker(std::shared_ptr<Notify> waker) {
        std::lock_guard lock(state_->mutex);
        self_->waker = std::move(waker);
        self_->waker->notify();
    }
    std::shared_ptr<Notify> waker() {
        std::lock_guard lock(state_->mutex);
        return self_->waker;
    }

private:
    friend class Broadcast<T>;
    using Iterator = typename std::list<typename BroadcastState<T>::Subscriber>::iterator;
    Subscription(std::shared_ptr<BroadcastState<T>> state, Iterator self) : state_(std::move(state)), self_(self) {}
    void leave() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->subscribers.erase(self_);
        state_->drop_received();
        state_.reset();
    }
    std::shared_ptr<BroadcastState<T>> state_;
    Iterator self_{};
};

template <typename T>
class Broadcast {
public:
    using Cost = typename BroadcastState<T>::Cost;
    explicit Broadcast(
        std::size_t capacity, std::size_t max_bytes = SIZE_MAX, Cost cost = [](const T&) { return std::size_t{0}; })
        : state_(std::make_shared<BroadcastState<T>>(capacity, max_bytes, std::move(cost))) {}
    ~Broadcast() { close(); }
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    // Delivers to every current subscriber; without subscribers the value is dropped.
    void send(T value) { send(std::make_shared<const T>(std::move(value))); }
    void send(std::shared_ptr<const T> value) {
        const std::size_t bytes = state_->cost(*value);  // before the lock: it may take a while
        std::lock_guard lock(state_->mutex);
        if (state_->subscribers.empty() || state_->closed) return;
        state_->ring.push_back({std::move(value), bytes});
        state_->bytes += bytes;
        ++state_->next_seq;
        while (state_->ring.size() > 1 && (state_->ring.size() > state_->capacity || state_->bytes > state_->max_bytes))
            state_->pop_front();
        for (auto& subscriber : state_->subscribers) subscriber.waker->notify();
    }

    Subscription<T> subscribe(Executor executor) {
        auto waker = std::make_shared<Notify>(std::move(executor));
        std::lock_guard lock(state_->mutex);
        state_->subscribers.push_back({state_->next_seq, std::move(waker)});
        return Subscription<T>(state_, std::prev(state_->subscribers.end()));
    }

    // Subscribers receive what is still held, then the closed report.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        for (auto& subscriber : state_->subscribers) subscriber.waker->notify();
    }

private:
    std::shared_ptr<BroadcastState<T>> state_;
};

}  // namespace server::runtime
