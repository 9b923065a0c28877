#pragma once

// The daemon's asynchronous runtime: a multi-threaded io_context for tasks, timers and
// sockets, separate pools for blocking work, and abortable tasks. Channels are in
// channels.h and broadcast.h.

#include <boost/asio.hpp>

#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace server::runtime {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
template <typename T = void>
using Task = asio::awaitable<T>;
using asio::use_awaitable;

class Runtime {
public:
    // `workers` 0 means the default: one per processor.
    explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 64);
    static unsigned default_workers();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Executor executor() { return context_.get_executor(); }
    asio::io_context& context() { return context_; }
    asio::thread_pool& blocking_pool() { return blocking_; }
    // Hook delivery's own threads: requests that fill the blocking pool cannot hold it up.
    asio::thread_pool& hook_pool() { return hooks_; }

    // Runs `task` on the runtime and blocks the calling thread until it ends.
    template <typename T>
    T block_on(Task<T> task) {
        auto future = asio::co_spawn(asio::make_strand(context_), std::move(task), asio::use_future);
        return future.get();
    }

    // Stops every worker; no task runs after it. The tasks still suspended are left as they
    // are: destroying their frames would run their destructors against services that are
    // already shut down, and the process is about to end anyway.
    void shutdown();

    // The runtime of this process; there is one at a time.
    static Runtime& current();

private:
    asio::io_context& context_;  // deliberately never destroyed, see shutdown()
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    asio::thread_pool blocking_;
    asio::thread_pool hooks_{4};
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

// A handle on a spawned task; abort() cancels whatever the task is waiting on, and the
// task's next wait throws, so it ends at its next suspension point.
class TaskHandle {
public:
    TaskHandle() = default;
    void abort() const;
    bool finished() const;

private:
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
    friend TaskHandle spawn(Executor, Task<void>);
};

// Starts `task` on a strand of its own, beside every other task: `executor` may be a
// task's strand, whose context is then used. Exceptions that escape it are dropped.
TaskHandle spawn(Executor executor, Task<void> task);

// Runs `work` on the blocking pool (or `pool`) and resumes the caller on its own executor with the result.
// The work runs to its end even when the caller is aborted meanwhile.
namespace detail {
// A coroutine function, not a lambda coroutine with captures: g++ 12 destroys such
// captures twice once the lambda has been moved into co_spawn.
template <typename R, typename F>
Task<R> run_work(std::shared_ptr<F> work) {
    co_return (*work)();
}
}  // namespace detail

template <typename F>
Task<std::invoke_result_t<F&>> blocking(F work, asio::thread_pool& pool = Runtime::current().blocking_pool()) {
    using R = std::invoke_result_t<F&>;
    auto shared = std::make_shared<F>(std::move(work));
    // Cancellation is not passed on: the pool thread would end the process with it. A caller
    // that loses a race waits for the work, and ends at its next wait.
    co_return co_await asio::co_spawn(pool, detail::run_work<R>(std::move(shared)),
                                      asio::bind_cancellation_slot(asio::cancellation_slot(), use_awaitable));
}

// Waits for `duration` on the caller's executor.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

// A uniformly chosen index below `count`, from a cheap per-thread generator.
std::size_t random_index(std::size_t count);

}  // namespace server::runtime
