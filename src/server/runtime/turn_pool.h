#pragma once

// Blocking work of many parties on a few threads: each party runs one piece at a time, and the
// parties with work waiting take turns, so that a party's flood waits behind itself alone.

#include <boost/asio.hpp>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace server::runtime {

class TurnPool {
public:
    explicit TurnPool(unsigned threads) : threads_(threads) {}
    TurnPool(const TurnPool&) = delete;
    TurnPool& operator=(const TurnPool&) = delete;

    // Runs `work`, which throws nothing, on one of the threads when `party`'s turn comes.
    void post(const std::string& party, std::move_only_function<void()> work);
    // Waits for the work posted so far, then ends the threads.
    void join() { threads_.join(); }

private:
    // Runs the first piece of the party whose turn it is; posted once for each turn queued.
    void run_turn();

    boost::asio::thread_pool threads_;
    std::mutex mutex_;
    struct Party {
        std::deque<std::move_only_function<void()>> waiting;
        bool running = false;
    };
    // Each party that has work waiting or running.
    std::map<std::string, Party> parties_;
    // The parties whose next piece may run, in the order their turns came.
    std::deque<std::string> turns_;
};

// Runs `work` on `pool` in `party`'s turn and resumes the caller on its own executor with the
// result. The work runs to its end even when the caller is aborted meanwhile.
template <typename F>
boost::asio::awaitable<std::invoke_result_t<F&>> blocking(F work, TurnPool& pool, const std::string& party) {
    using R = std::invoke_result_t<F&>;
    auto result = std::make_shared<std::optional<R>>();
    auto initiate = [&pool, &party](auto handler, F work, std::shared_ptr<std::optional<R>> result) {
        auto executor = boost::asio::get_associated_executor(handler);
        pool.post(party, [handler = std::move(handler), work = std::move(work), result = std::move(result),
                          executor = std::move(executor)]() mutable {
            std::exception_ptr error;
            try {
                result->emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            boost::asio::post(executor, [handler = std::move(handler), error]() mutable { std::move(handler)(error); });
        });
    };
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(std::exception_ptr)>(
        initiate, boost::asio::use_awaitable, std::move(work), result);
    co_return std::move(**result);
}

}  // namespace server::runtime
