#include "server/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <random>

namespace server::runtime {

namespace {
std::atomic<Runtime*> current_runtime{nullptr};
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(*new std::deque<Worker>(std::max(1u, workers == 0 ? default_workers() : workers))),
      blocking_(blocking_threads, blocking_threads / 4, blocking_threads / 8), sessions_(workers_.size()) {
    for (auto& worker : workers_) {
        // Its event loop's descriptors are opened now, not by the first socket or timer placed
        // there: the daemon's count of open descriptors then stays as it is.
        asio::steady_timer opens_the_loop(worker.context);
        worker.thread = std::thread([&context = worker.context] { context.run(); });
    }
    current_runtime.store(this);
}

Executor Runtime::next_worker(std::atomic<std::size_t>& turn, std::size_t first) {
    const std::size_t count = workers_.size() - first;
    return workers_[first + turn.fetch_add(1, std::memory_order_relaxed) % count].context.get_executor();
}

Executor Runtime::next_session_worker() { return next_worker(session_turn_, workers_.size() > 1 ? 1 : 0); }

Executor Runtime::next_task_worker() { return next_worker(task_turn_, 0); }

std::optional<Executor> Runtime::worker_of(const Executor& executor) {
    auto* context = &executor.context();
    for (auto& worker : workers_)
        if (&worker.context == context) return worker.context.get_executor();
    return std::nullopt;
}

unsigned Runtime::default_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

Runtime::~Runtime() {
    shutdown();
    Runtime* self = this;
    current_runtime.compare_exchange_strong(self, nullptr);
}

void Runtime::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    for (auto& worker : workers_) {
        worker.guard.reset();
        worker.context.stop();
    }
    for (auto& worker : workers_) worker.thread.join();
    blocking_.join();
    hooks_.join();
    sessions_.join();
    content_.join();
}

Runtime& Runtime::current() {
    Runtime* runtime = current_runtime.load();
    assert(runtime && "no runtime");
    return *runtime;
}

struct TaskHandle::State {
    explicit State(Executor strand) : strand(std::move(strand)) {}
    Executor strand;  // the worker itself on the runtime's own
    asio::cancellation_signal signal;
    std::atomic<bool> finished{false};
};

void TaskHandle::abort() const {
    if (!state_ || state_->finished.load()) return;
    asio::post(state_->strand, [state = state_] {
        if (!state->finished.load()) state->signal.emit(asio::cancellation_type::terminal);
    });
}

bool TaskHandle::finished() const { return !state_ || state_->finished.load(); }

namespace {

using ContextStrand = asio::strand<asio::io_context::executor_type>;

// The worker of the current runtime that `executor` runs on, if any.
std::optional<Executor> worker_of(const Executor& executor) {
    Runtime* runtime = current_runtime.load();
    return runtime ? runtime->worker_of(executor) : std::nullopt;
}

// The worker itself, which runs one task at a time; else a fresh strand of the context under
// `executor`: a strand made from the spawning task's own strand would run every task in
// turn on that one.
Executor own_strand(Executor executor) {
    if (auto worker = worker_of(executor)) return *worker;
    for (;;) {
        if (auto* strand = executor.target<ContextStrand>()) return asio::make_strand(strand->get_inner_executor());
        if (auto* strand = executor.target<asio::strand<Executor>>()) {
            executor = strand->get_inner_executor();
            continue;
        }
        if (auto* context = executor.target<asio::io_context::executor_type>()) return asio::make_strand(*context);
        return asio::make_strand(executor);
    }
}

}  // namespace

TaskHandle spawn(Executor executor, Task<void> task) {
    if (worker_of(executor)) executor = Runtime::current().next_task_worker();
    return spawn_on(std::move(executor), std::move(task));
}

Executor session_worker(Executor executor) {
    return worker_of(executor) ? Runtime::current().next_session_worker() : executor;
}

TaskHandle spawn_on(Executor executor, Task<void> task) {
    auto state = std::make_shared<TaskHandle::State>(own_strand(std::move(executor)));
    // Posted, never started inline: callers spawn while holding locks the task may take.
    asio::post(state->strand, [state, task = std::move(task)]() mutable {
        asio::co_spawn(state->strand, std::move(task),
                       asio::bind_cancellation_slot(state->signal.slot(),
                                                    [state](std::exception_ptr) { state->finished.store(true); }));
    });
    return TaskHandle(std::move(state));
}

Task<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(use_awaitable);
}

std::size_t random_index(std::size_t count) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
}

}  // namespace server::runtime
