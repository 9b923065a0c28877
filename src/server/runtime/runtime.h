#pragma once

// The daemon's asynchronous runtime: worker threads that each run an io_context of their
// own for tasks, timers and sockets, separate pools for blocking work, and abortable tasks.
// A task and the sockets it waits on stay on one worker, so what wakes it on that worker
// runs it there without waking another thread. Channels are in channels.h and broadcast.h.

#include <boost/asio.hpp>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

#include "server/runtime/turn_pool.h"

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

    // The first worker's: for what the server shares, its timers and channels, and the loop
    // that accepts connections.
    Executor executor() { return workers_.front().context.get_executor(); }
    // The worker after the last one given out, so that sessions spread over every worker but
    // the first (when there are others): no session's work keeps a new connection waiting.
    Executor next_session_worker();
    // The same in a turn of its own, for every other new task.
    Executor next_task_worker();
    // The worker `executor` runs on (the worker under a strand of one), if it is one of these.
    std::optional<Executor> worker_of(const Executor& executor);
    // Blocking work, taken in turns by the parties asking for it (see blocking() below).
    TurnPool& blocking_pool() { return blocking_; }
    // Hook delivery's own threads: requests that fill the blocking pool cannot hold it up.
    asio::thread_pool& hook_pool() { return hooks_; }
    // Sessions' long work over a whole terminal, off their workers; apart from the blocking
    // pool, which file reads may fill.
    asio::thread_pool& session_pool() { return sessions_; }
    // The reads of what a project holds for a chat's completions: however many are asked for,
    // and whatever the project holds, they cannot take the blocking pool from the other work,
    // and each project's wait behind the others' is one turn.
    TurnPool& content_pool() { return content_; }

    // Runs `task` on the first worker and blocks the calling thread until it ends.
    template <typename T>
    T block_on(Task<T> task) {
        auto future = asio::co_spawn(executor(), std::move(task), asio::use_future);
        return future.get();
    }

    // Stops every worker, then joins them in turn; no task runs after it. The tasks still
    // suspended are left as they are: destroying their frames would run their destructors
    // against services that are already shut down, and the process is about to end anyway.
    void shutdown();

    // The runtime of this process; there is one at a time.
    static Runtime& current();

private:
    struct Worker {
        // One thread runs it: posts from that thread stay on it, and nothing needs a strand.
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
        std::thread thread;
    };
    // The next worker in turn from the `first` one on.
    Executor next_worker(std::atomic<std::size_t>& turn, std::size_t first);
    // Deliberately never destroyed, see shutdown(); a deque, as workers never move.
    std::deque<Worker>& workers_;
    std::atomic<std::size_t> session_turn_{0}, task_turn_{0};
    TurnPool blocking_;
    asio::thread_pool hooks_{4};
    asio::thread_pool sessions_;
    TurnPool content_{4, 1};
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
    friend TaskHandle spawn_on(Executor, Task<void>);
};

// Starts `task` beside every other task: on the runtime's next worker when `executor` is
// one of its workers, else on a strand of its own in the context under `executor`.
// Exceptions that escape it are dropped.
TaskHandle spawn(Executor executor, Task<void> task);
// Starts `task` on the worker of `executor` itself, taking turns with the tasks there (on a
// strand of its own when `executor` is not one of the runtime's).
TaskHandle spawn_on(Executor executor, Task<void> task);

// Where a new session goes: the runtime's next worker for sessions when `executor` is one of
// its workers, else `executor` itself.
Executor session_worker(Executor executor);

// Runs `work` on `pool` and resumes the caller on its own executor with the result. The work
// runs to its end even when the caller is aborted meanwhile.
namespace detail {
// A coroutine function, not a lambda coroutine with captures: g++ 12 destroys such
// captures twice once the lambda has been moved into co_spawn.
template <typename R, typename F>
Task<R> run_work(std::shared_ptr<F> work) {
    co_return (*work)();
}
}  // namespace detail

template <typename F>
Task<std::invoke_result_t<F&>> blocking(F work, asio::thread_pool& pool) {
    using R = std::invoke_result_t<F&>;
    auto shared = std::make_shared<F>(std::move(work));
    // Cancellation is not passed on: the pool thread would end the process with it. A caller
    // that loses a race waits for the work, and ends at its next wait.
    co_return co_await asio::co_spawn(pool, detail::run_work<R>(std::move(shared)),
                                      asio::bind_cancellation_slot(asio::cancellation_slot(), use_awaitable));
}

// Runs `work` on the blocking pool in the turn of `party`: whom the work is for (a device, the
// application, other programs), or none for the daemon's own.
template <typename F>
Task<std::invoke_result_t<F&>> blocking(F work, std::string party = {}) {
    return blocking(std::move(work), Runtime::current().blocking_pool(), std::move(party));
}

// Waits for `duration` on the caller's executor.
Task<void> sleep_for(std::chrono::steady_clock::duration duration);

// A uniformly chosen index below `count`, from a cheap per-thread generator.
std::size_t random_index(std::size_t count);

}  // namespace server::runtime
