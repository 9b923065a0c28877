#pragma once

// Wake-up signals and point-to-point channels for tasks of the runtime. Every receiver
// wakes through a `Notify`, and several receivers may share one, so that a task can wait
// on all of its sources at once (see select.h).

#include "server/runtime/runtime.h"

#include "server/runtime/queue.h"

#include <boost/asio/experimental/concurrent_channel.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace server::runtime {

// A wake-up signal with single-permit semantics: notify() stores one permit when nobody
// waits, wait() takes it or waits for the next notify(). Safe from any thread.
class Notify {
public:
    explicit Notify(Executor executor) : channel_(std::move(executor), 1) {}
    void notify() { channel_.try_send(boost::system::error_code{}); }
    Task<void> wait() {
        // A stored permit is taken at once: an asynchronous receive would complete it
        // through the scheduler, often on another thread.
        if (channel_.try_receive([](boost::system::error_code) {})) co_return;
        // Woken from a task of the runtime, the waiter runs next on that task's thread instead
        // of another thread being woken for it: a key's echo passes three tasks, and a thread's
        // wake-up costs more than the whole of what each of them does with it.
        const auto resume_after_waker =
            asio::prefer(co_await asio::this_coro::executor, asio::execution::relationship.continuation);
        co_await channel_.async_receive(asio::bind_executor(resume_after_waker, use_awaitable));
    }

private:
    asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

// Raises a Notify at a deadline, so that a task waits on its waker alone instead of racing
// it against a timer, which costs a cancelled timer and a round through the scheduler on
// every wake-up. Setting the deadline the timer is already armed for leaves it armed. Used
// from the waiting task only.
class Alarm {
public:
    Alarm(Executor executor, std::shared_ptr<Notify> waker) : timer_(std::move(executor)), waker_(std::move(waker)) {}
    void set(std::chrono::steady_clock::time_point deadline) {
        if (deadline == timer_.expiry() && deadline > std::chrono::steady_clock::now()) return;
        timer_.expires_at(deadline);
        timer_.async_wait([waker = waker_](boost::system::error_code error) {
            if (!error) waker->notify();
        });
    }

private:
    asio::steady_timer timer_;
    std::shared_ptr<Notify> waker_;
};

// A count of bytes held against a limit, shared across threads: a task takes its share
// before it holds more, waiting while that would pass the limit. A holder that alone
// would pass it waits only until nobody else holds anything.
class Budget {
public:
    explicit Budget(std::size_t limit) : limit_(limit) {}

    // `held`: what the taker holds already.
    Task<void> take(std::size_t bytes, std::size_t held = 0) { return take_when(bytes, held, false); }
    // Takes `bytes` once nothing is taken: a taker that comes in alone holds all that is taken,
    // and grows on past the limit, so that takers that each hold a part never wait for each other.
    Task<void> take_alone(std::size_t bytes) { return take_when(bytes, 0, true); }
    // Takes `bytes` when `take` would not wait; false, taking nothing, when it would.
    bool try_enter(std::size_t bytes, std::size_t held = 0) {
        std::lock_guard lock(mutex_);
        if (!admits(bytes, held)) return false;
        used_ += bytes;
        return true;
    }
    // Takes `bytes` when they fit, without waiting.
    bool try_take(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        if (used_ + bytes > limit_) return false;
        used_ += bytes;
        return true;
    }
    // Counts bytes already held, without waiting: they may pass the limit.
    void add(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        used_ += bytes;
    }
    void give_back(std::size_t bytes) {
        std::vector<std::shared_ptr<Notify>> woken;
        {
            std::lock_guard lock(mutex_);
            used_ -= std::min(bytes, used_);
            woken.swap(waiting_);  // each looks again at what is left
        }
        for (auto& waiter : woken) waiter->notify();
    }
    std::size_t used() {
        std::lock_guard lock(mutex_);
        return used_;
    }

private:
    // A taker that holds all that is taken passes whatever it asks, so that one larger than
    // the limit is not held for good.
    bool admits(std::size_t bytes, std::size_t held) const { return used_ <= held || used_ + bytes <= limit_; }
    Task<void> take_when(std::size_t bytes, std::size_t held, bool alone) {
        const Executor executor = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Notify> room;
            {
                std::lock_guard lock(mutex_);
                if (alone ? used_ == 0 : admits(bytes, held)) {
                    used_ += bytes;
                    co_return;
                }
                // Made only to wait: most takes (every key typed into a session) find room.
                room = std::make_shared<Notify>(executor);
                waiting_.push_back(room);
            }
            co_await room->wait();
        }
    }

    std::mutex mutex_;
    const std::size_t limit_;
    std::size_t used_ = 0;
    std::vector<std::shared_ptr<Notify>> waiting_;
};

// A number of slots handed out in the order they were asked for: a freed slot goes to the
// taker that has waited longest, and to it alone.
class Slots {
public:
    explicit Slots(std::size_t count) : free_(count) {}

    Task<void> take() {
        auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
        {
            std::lock_guard lock(mutex_);
            if (free_ > 0 && waiting_.empty()) {
                --free_;
                co_return;
            }
            waiting_.push_back(waiter);
        }
        // A taker that leaves while it waits gives up its place, or passes on the slot it was handed.
        struct Leave {
            Slots& slots;
            const std::shared_ptr<Waiter>& waiter;
            bool taken = false;
            ~Leave() {
                if (!taken) slots.abandon(waiter);
            }
        } leave{*this, waiter};
        co_await waiter->wake.wait();
        leave.taken = true;
    }

    void give_back() {
        std::shared_ptr<Waiter> next;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                ++free_;
                return;
            }
            next = std::move(waiting_.front());
            waiting_.pop_front();
            next->handed = true;
        }
        next->wake.notify();
    }

private:
    struct Waiter {
        explicit Waiter(Executor executor) : wake(std::move(executor)) {}
        Notify wake;
        bool handed = false;  // under the mutex
    };

    void abandon(const std::shared_ptr<Waiter>& waiter) {
        {
            std::lock_guard lock(mutex_);
            if (!waiter->handed) {
                std::erase(waiting_, waiter);
                return;
            }
        }
        give_back();
    }

    std::mutex mutex_;
    std::size_t free_;
    std::deque<std::shared_ptr<Waiter>> waiting_;
};

// What one holder has taken of a budget (of none: nothing is counted), and as much of a
// second one it counts in too when it has one, given back when it is dropped.
class BudgetShare {
public:
    explicit BudgetShare(Budget* budget = nullptr, Budget* within = nullptr) : budget_(budget), within_(within) {}
    BudgetShare(BudgetShare&& other) noexcept
        : budget_(other.budget_), within_(other.within_), bytes_(std::exchange(other.bytes_, 0)) {}
    BudgetShare& operator=(BudgetShare&& other) noexcept {
        std::swap(budget_, other.budget_);
        std::swap(within_, other.within_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~BudgetShare() {
        if (bytes_ == 0) return;
        if (budget_) budget_->give_back(bytes_);
        if (within_) within_->give_back(bytes_);
    }
    // Takes `bytes` more when they fit in both; false, taking nothing, when they do not.
    bool try_grow(std::size_t bytes) {
        if (budget_ && !budget_->try_take(bytes)) return false;
        if (within_ && !within_->try_take(bytes)) {
            if (budget_) budget_->give_back(bytes);
            return false;
        }
        bytes_ += bytes;
        return true;
    }
    // Takes `bytes` more, waiting for room in each.
    Task<void> grow(std::size_t bytes) {
        if (budget_) co_await budget_->take(bytes, bytes_);
        if (within_) {
            // Counted here once taken there, so that a wait cut short gives back what it took.
            struct Taken {
                Budget* budget;
                std::size_t bytes;
                ~Taken() {
                    if (budget) budget->give_back(bytes);
                }
            } taken{budget_, bytes};
            co_await within_->take(bytes, bytes_);
            taken.budget = nullptr;
        }
        bytes_ += bytes;
    }
    // Counts `bytes` more in each without waiting: they may pass the limits.
    void add(std::size_t bytes) {
        if (budget_) budget_->add(bytes);
        if (within_) within_->add(bytes);
        bytes_ += bytes;
    }
    // Gives back what is held past `bytes`.
    void shrink_to(std::size_t bytes) {
        if (bytes >= bytes_) return;
        if (budget_) budget_->give_back(bytes_ - bytes);
        if (within_) within_->give_back(bytes_ - bytes);
        bytes_ = bytes;
    }
    std::size_t bytes() const { return bytes_; }

private:
    Budget* budget_;
    Budget* within_;
    std::size_t bytes_ = 0;
};

enum class Poll { ready, empty, closed };

// State shared by the ends of a channel that keeps its values in a queue.
template <typename T>
struct QueueState {
    std::mutex mutex;
    Queue<T> queue;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 0;
    bool receiver_gone = false;
    std::shared_ptr<Notify> waker;           // the receiver's
    Queue<std::shared_ptr<Notify>> waiting;  // senders waiting for room

    void wake_receiver() {
        if (waker) waker->notify();
    }
    void wake_senders() {
        for (auto& sender : waiting) sender->notify();
        waiting.clear();
    }
};

template <typename T>
class Receiver;

// The sending end of a queue channel; copies count as further senders. The channel closes
// for the receiver when the last sender is gone.
template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<QueueState<T>> state) : state_(std::move(state)) { add(); }
    Sender(const Sender& other) : state_(other.state_) { add(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    explicit operator bool() const { return state_ != nullptr; }

    // Queues without waiting (a bounded channel accepts only while it has room). When the
    // receiver is gone or the channel is full the value is handed back.
    std::optional<T> try_send(T value) {
        if (!state_) return value;
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone || (state_->capacity && state_->queue.size() >= state_->capacity)) return value;
        state_->queue.push_back(std::move(value));
        state_->wake_receiver();
        return std::nullopt;
    }

    // Queues, waiting for room in a bounded channel. False when the receiver is gone.
    // Takes an rvalue reference, not a value: pass a named object (std::move of it).
    Task<bool> send(T&& value) {
        if (!state_) co_return false;
        for (;;) {
            auto room = std::make_shared<Notify>(co_await asio::this_coro::executor);
            {
                std::lock_guard lock(state_->mutex);
                if (state_->receiver_gone) co_return false;
                if (!state_->capacity || state_->queue.size() < state_->capacity) {
                    state_->queue.push_back(std::move(value));
                    state_->wake_receiver();
                    co_return true;
                }
                state_->waiting.push_back(room);
            }
            co_await room->wait();
        }
    }

    // Takes back every value still queued, to be let go of by the caller outside the lock.
    Queue<T> take_queued() {
        Queue<T> taken;
        if (!state_) return taken;
        std::lock_guard lock(state_->mutex);
        taken.swap(state_->queue);
        return taken;
    }

private:
    void add() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) state_->wake_receiver();
        state_.reset();
    }
    std::shared_ptr<QueueState<T>> state_;
};

// The one receiving end of a queue channel. Dropping it makes later sends fail.
template <typename T>
class Receiver {
public:
    Receiver() = default;
    Receiver(std::shared_ptr<QueueState<T>> state, Executor executor) : state_(std::move(state)) {
        state_->waker = std::make_shared<Notify>(std::move(executor));
    }
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() { close(); }

    explicit operator bool() const { return state_ != nullptr; }

    // Takes the next value into `out` when there is one; `closed` once it is empty and every
    // sender is gone.
    Poll try_receive(std::optional<T>& out) {
        std::lock_guard lock(state_->mutex);
        if (!state_->queue.empty()) {
            out.emplace(std::move(state_->queue.front()));
            state_->queue.pop_front();
            state_->wake_senders();
            return Poll::ready;
        }
        return state_->senders == 0 ? Poll::closed : Poll::empty;
    }

    // The next value, or none once the channel is closed and empty. A receive that loses a
    // race (`a || b`) after its wake-up ends cancelled and leaves the value queued, since the
    // race would drop it.
    Task<std::optional<T>> receive() {
        for (;;) {
            std::optional<T> value;
            if (auto poll = try_receive(value); poll != Poll::empty) co_return value;
            co_await waker()->wait();
            auto cancellation = co_await asio::this_coro::cancellation_state;
            if (cancellation.cancelled() != asio::cancellation_type::none)
                throw boost::system::system_error(asio::error::operation_aborted);
        }
    }

    // Lets this receiver wake a waker shared with other sources.
    void use_waker(std::shared_ptr<Notify> waker) {
        std::lock_guard lock(state_->mutex);
        state_->waker = std::move(waker);
        state_->waker->notify();
    }
    std::shared_ptr<Notify> waker() {
        std::lock_guard lock(state_->mutex);
        return state_->waker;
    }

private:
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->queue.clear();
        state_->wake_senders();
    }
    std::shared_ptr<QueueState<T>> state_;
};

template <typename T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

// A channel without a limit: sending never waits.
template <typename T>
Channel<T> unbounded_channel(Executor executor) {
    auto state = std::make_shared<QueueState<T>>();
    Receiver<T> receiver(state, std::move(executor));
    return {Sender<T>(state), std::move(receiver)};
}

// A channel holding at most `capacity` values: send() waits while it is full.
template <typename T>
Channel<T> bounded_channel(Executor executor, std::size_t capacity) {
    auto state = std::make_shared<QueueState<T>>();
    state->capacity = capacity;
    Receiver<T> receiver(state, std::move(executor));
    return {Sender<T>(state), std::move(receiver)};
}

// The sending end of a one-shot channel: one value at most; dropping it unsent tells the
// receiver that no answer will come.
template <typename T>
class OneshotSender {
public:
    explicit OneshotSender(Sender<T> sender) : sender_(std::move(sender)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&&) noexcept = default;

    // False when the receiver is gone.
    bool send(T value) && {
        Sender<T> sender = std::move(sender_);
        return !sender.try_send(std::move(value)).has_value();
    }

private:
    Sender<T> sender_;
};

template <typename T>
class OneshotReceiver {
public:
    explicit OneshotReceiver(Receiver<T> receiver) : receiver_(std::move(receiver)) {}
    // The value, or none when the sender was dropped without sending.
    Task<std::optional<T>> receive() { return receiver_.receive(); }
    // Without waiting: ready with the value, empty while it may still come, closed after.
    Poll try_receive(std::optional<T>& out) { return receiver_.try_receive(out); }

private:
    Receiver<T> receiver_;
};

template <typename T>
struct Oneshot {
    OneshotSender<T> sender;
    OneshotReceiver<T> receiver;
};

template <typename T>
Oneshot<T> oneshot_channel(Executor executor) {
    auto channel = bounded_channel<T>(std::move(executor), 1);
    return {OneshotSender<T>(std::move(channel.sender)), OneshotReceiver<T>(std::move(channel.receiver))};
}

}  // namespace server::runtime
