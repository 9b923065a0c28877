#include "server/runtime/runtime.h"

#include <atomic>
#include <cassert>
#include <random>

namespace server::runtime {

namespace {
std::atomic<Runtime*> current_runtime{nullptr};
}

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : context_(*new asio::io_context), guard_(asio::make_work_guard(context_)), blocking_(blocking_threads) {
    if (workers == 0) workers = default_workers();
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { context_.run(); });
    current_runtime.store(this);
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
    guard_.reset();
    context_.stop();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    blocking_.join();
    hooks_.join();
}

Runtime& Runtime::current() {
    Runtime* runtime = current_runtime.load();
    assert(runtime && "no runtime");
    return *runtime;
}

struct TaskHandle::State {
    explicit State(Executor strand) : strand(std::move(strand)) {}
    Executor strand;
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

// A fresh strand of the context under `executor`: a strand made from the spawning task's
// own strand would run every task in turn on that one.
Executor own_strand(Executor executor) {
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
