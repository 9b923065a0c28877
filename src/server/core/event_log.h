#pragma once

// A session's record of hook messages and progress signals, replayed to control
// connections that open later.

#include "server/runtime/output_budget.h"
#include "server/runtime/queue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct LogRecord {
    std::optional<std::uint64_t> time;                            // ms since the epoch, hook records
    std::optional<std::pair<std::string, std::string>> identity;  // hook kind and text
    std::string payload;  // compact JSON of a ControlEvent ("{...") or base64 of a hook message
    std::size_t size() const { return payload.size(); }
};

// What one opening holds of the logs: the bytes of records the logs let go of before the
// opening wrote them. They count in the daemon's output budget, once however many openings
// hold them, and for each opening that holds them as what it is behind.
struct ReplayHold {
    explicit ReplayHold(std::shared_ptr<runtime::OutputBudget> budget) : budget(std::move(budget)) {}
    const std::shared_ptr<runtime::OutputBudget> budget;
    std::atomic<std::size_t> released{0};
};

// An opening's hold on one log, kept under the registry lock like the log itself.
class LogPin {
public:
    // After the opening wrote `record`, one of the records it was given, oldest first.
    void written(const LogRecord& record);

private:
    friend class EventLog;
    LogPin(std::shared_ptr<ReplayHold> hold, std::uint64_t next, std::uint64_t end)
        : hold_(std::move(hold)), next_(next), end_(end) {}
    std::shared_ptr<ReplayHold> hold_;
    std::uint64_t next_;  // the first record not written yet
    std::uint64_t end_;   // past the newest record given
};

// Records never change once logged: a connection's opening shares them instead of copying.
class EventLog {
public:
    static constexpr std::size_t max_records = 4000;
    static constexpr std::size_t max_bytes = 8'388'608;
    using Records = runtime::Queue<std::shared_ptr<const LogRecord>>;

    EventLog() = default;
    EventLog(EventLog&&) = default;
    EventLog& operator=(EventLog&& other) noexcept;
    // A session's log that ends lets go of its records like those it drops.
    ~EventLog() { clear(); }

    // Appends and trims from the oldest end; the newest record is always kept.
    void push(LogRecord record);
    // Keeps only `kept`, records of this log in their order.
    void keep(Records kept);
    void clear() { keep({}); }

    const Records& records() const { return records_; }
    std::size_t byte_total() const { return bytes_; }
    // The records for an opening, which holds them through the pin until it wrote them.
    std::pair<Records, std::shared_ptr<LogPin>> pin(std::shared_ptr<ReplayHold> hold);

private:
    // The record leaves the log; while an opening still holds it, it counts for that one.
    void let_go(const std::shared_ptr<const LogRecord>& record);

    Records records_;
    std::size_t bytes_ = 0;
    std::uint64_t next_seq_ = 0;
    std::vector<std::weak_ptr<LogPin>> pins_;
};

}  // namespace server
