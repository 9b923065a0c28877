#pragma once

// Blocking work of many parties on a few threads: the parties with work waiting take turns, each
// runs at most its share of the threads at once, and some threads are kept for the daemon's own
// work (the party named ""), so that a party's flood waits behind itself alone. Work whose
// requester has gone is not started, and a long piece already running can see that and stop.

#include <boost/asio.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace server::runtime {

class TurnPool {
public:
    // At most `per_party` pieces of one party run at once, and those of the parties other than
    // the daemon's own take no more than `threads - kept` threads together.
    TurnPool(unsigned threads, unsigned per_party, unsigned kept = 0);
    ~TurnPool() { join(); }
    TurnPool(const TurnPool&) = delete;
    TurnPool& operator=(const TurnPool&) = delete;

    // Runs `work`, which throws nothing, on one of the threads when `party`'s turn comes;
    // while it runs, work_cancelled() there reads `cancelled`.
    void post(const std::string& party, std::move_only_function<void()> work,
              std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);
    // Waits for the work posted so far, then ends the threads.
    void join();

private:
    struct Piece {
        std::move_only_function<void()> work;
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };
    struct Party {
        std::deque<Piece> waiting;
        unsigned running = 0;
    };
    void serve();
    // The first waiting piece of the first party in turn that may run one now, that party's
    // turn moved to the back; none when no party may.
    std::optional<std::pair<std::string, Piece>> next_piece();

    const unsigned per_party_;
    const unsigned others_most_;  // threads the parties but the daemon's own take together
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Party> parties_;  // each with work waiting or running
    std::deque<std::string> turns_;         // the parties with work waiting, in turn
    unsigned others_running_ = 0;
    // Set once the pool ends: the work waiting still runs, but a long piece may stop.
    std::atomic<bool> joining_ = false;
    std::vector<std::thread> threads_;
};

// Whether the requester of the piece running on this thread has gone, or its pool ends: a long
// piece stops at it.
bool work_cancelled();

// Runs `work` on `pool` in `party`'s turn and resumes the caller on its own executor with the
// result. A caller cancelled before the work starts drops it (and throws), and while it runs
// the work sees work_cancelled(); the caller resumes only once the work has ended, as it may
// refer to the caller's own.
template <typename F>
boost::asio::awaitable<std::invoke_result_t<F&>> blocking(F work, TurnPool& pool, std::string party) {
    namespace asio = boost::asio;
    using R = std::invoke_result_t<F&>;
    using Kept = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto result = std::make_shared<std::optional<Kept>>();
    auto initiate = [&pool, &party](auto handler, F work, std::shared_ptr<std::optional<Kept>> result) {
        auto executor = asio::get_associated_executor(handler);
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        if (auto slot = asio::get_associated_cancellation_slot(handler); slot.is_connected())
            slot.assign([cancelled](asio::cancellation_type) { cancelled->store(true); });
        pool.post(
            party,
            [handler = std::move(handler), work = std::move(work), result = std::move(result),
             executor = std::move(executor), cancelled]() mutable {
                std::exception_ptr error;
                try {
                    if (cancelled->load()) throw boost::system::system_error(asio::error::operation_aborted);
                    if constexpr (std::is_void_v<R>) {
                        work();
                        result->emplace();
                    } else {
                        result->emplace(work());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                asio::post(executor, [handler = std::move(handler), error]() mutable {
                    asio::get_associated_cancellation_slot(handler).clear();
                    std::move(handler)(error);
                });
            },
            cancelled);
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr)>(
        initiate, asio::use_awaitable, std::move(work), result);
    if constexpr (!std::is_void_v<R>) co_return std::move(**result);
}

}  // namespace server::runtime
