#pragma once

// One count, daemon-wide, of what waits in memory for clients that have not taken it yet:
// session output, screen captures for attaching clients, and whatever else a stream holds
// for its reader. Each held thing is counted once, however many clients share it. Past the
// limit a client known to stand still is shed before the others, then one that is stopped now,
// then the one that stopped most often lately, the one furthest behind first among those alike,
// so that slow, silent or flipping readers cannot take the memory every session needs.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace server::runtime {

inline constexpr std::size_t output_budget_limit = 64u << 20;
// A reader that has taken nothing of what waits for it for this long stands still.
inline constexpr std::chrono::milliseconds standing_still_after{1000};
// One that took nothing for this long and then read on stopped, and counts as one that stops
// for a while after: a reader that flips between reading and not never stands still a whole
// second, while one that reads all the time stops this long only on a machine far too busy.
inline constexpr std::chrono::milliseconds stopped_after = standing_still_after / 4;
inline constexpr std::chrono::milliseconds stops_counted_for = 10 * standing_still_after;

// When a holder's reader last moved (took something, or had something begin to wait for it),
// and how often it stopped lately. While the reader waits for the daemon, having taken all it
// was given, it neither stands still nor is stopped, however long the daemon takes.
class ReaderProgress {
public:
    using Clock = std::chrono::steady_clock;
    void moved() {
        since_.store(now());
        awaiting_.store(false);
    }
    // Moved by taking something: a stand-still long enough that ends here was a stop.
    void took() {
        const Clock::rep at = now();
        if (Clock::duration(at - since_.exchange(at)) >= stopped_after) count_stop(at);
    }
    // Took all it was given and waits for more; moved() ends the wait.
    void awaits() { awaiting_.store(true); }
    bool standing_still() const { return waited_for_the_reader() >= standing_still_after; }
    // The stops within about the last `stops_counted_for`: a reader that flips stops again and
    // again, while one that reads all the time stops at most now and then, when the machine is
    // too busy to let it or the daemon read on.
    std::size_t stops_lately() const {
        const auto age = Clock::duration(now() - counted_from_.load());
        if (age < stops_counted_for) return stops_.load() + earlier_stops_.load();
        return age < 2 * stops_counted_for ? stops_.load() : 0;
    }
    // Taken nothing for as long as a stop takes, and not read on yet.
    bool stopped_now() const { return waited_for_the_reader() >= stopped_after; }

private:
    static Clock::rep now() { return Clock::now().time_since_epoch().count(); }
    Clock::duration waited_for_the_reader() const {
        return awaiting_.load() ? Clock::duration::zero() : Clock::duration(now() - since_.load());
    }
    // Stops are counted in spans of `stops_counted_for`, the one before the current kept too.
    void count_stop(Clock::rep at) {
        const auto age = Clock::duration(at - counted_from_.load());
        if (age >= stops_counted_for) {
            earlier_stops_.store(age < 2 * stops_counted_for ? stops_.load() : 0);
            stops_.store(0);
            counted_from_.store(at);
        }
        stops_.fetch_add(1);
    }
    std::atomic<Clock::rep> since_{now()};
    std::atomic<bool> awaiting_{false};
    std::atomic<Clock::rep> counted_from_{now()};
    std::atomic<std::size_t> stops_{0};
    std::atomic<std::size_t> earlier_stops_{0};
};

class OutputBudget : public std::enable_shared_from_this<OutputBudget> {
public:
    // A client whose waiting bytes count.
    class Holder {
    public:
        virtual ~Holder() = default;
        // Bytes waiting for this client, shared ones included.
        virtual std::size_t behind() const = 0;
        virtual bool is_shed() const = 0;
        // Lets go of the client. Called from any thread while other charges wait to shed: it
        // only marks and wakes; the client's owner drops what it holds.
        virtual void shed() = 0;
        // Shed, and about to give back bytes of its own: until it has, the count overstates
        // what stays, so shedding more would drop clients for nothing.
        virtual bool letting_go() const { return false; }
        // Its reader has stopped taking what waits for it (for a second, or for as long as a stop
        // takes), or how often it stopped and read on lately. One that cannot tell is weighed
        // with the readers, by how far behind it is.
        virtual bool standing_still() const { return false; }
        virtual bool stopped_now() const { return false; }
        virtual std::size_t stops_lately() const { return 0; }
    };

    // Bytes counted from its making until its end.
    class Charge {
    public:
        Charge() = default;
        Charge(Charge&& other) noexcept;
        Charge& operator=(Charge&& other) noexcept;
        ~Charge();

    private:
        friend class OutputBudget;
        Charge(std::shared_ptr<OutputBudget> budget, std::size_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
        std::shared_ptr<OutputBudget> budget_;
        std::size_t bytes_ = 0;
    };

    static std::shared_ptr<OutputBudget> make(std::size_t limit = output_budget_limit);

    // A holder counts while it lives.
    void enrol(std::weak_ptr<Holder> holder);
    // Counts `bytes`; past the limit, sheds a holder (see shed_one).
    Charge charge(std::size_t bytes);
    std::size_t used();
    std::size_t limit() const { return limit_; }

private:
    explicit OutputBudget(std::size_t limit) : limit_(limit) {}
    void give_back(std::size_t bytes);
    std::vector<std::shared_ptr<Holder>> live_holders();
    void shed_one(const std::vector<std::shared_ptr<Holder>>& holders);

    std::mutex mutex_;
    // Taken while holders are asked and shed, never with `mutex_`: a holder may give back
    // bytes, or die, at any time.
    std::mutex shedding_;
    const std::size_t limit_;
    std::size_t used_ = 0;
    std::vector<std::weak_ptr<Holder>> holders_;
    std::size_t prune_at_ = 64;
};

// `value` together with its charge: the bytes count until the last reference goes.
template <typename T>
std::shared_ptr<const T> counted(OutputBudget& budget, std::shared_ptr<const T> value, std::size_t bytes) {
    struct Held {
        std::shared_ptr<const T> value;
        OutputBudget::Charge charge;
    };
    const T* raw = value.get();
    auto held = std::make_shared<Held>(Held{std::move(value), budget.charge(bytes)});
    return std::shared_ptr<const T>(std::move(held), raw);
}

}  // namespace server::runtime
