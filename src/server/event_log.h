#pragma once

// A session's record of hook messages and progress signals, replayed to control
// connections that open later.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace server {

struct LogRecord {
    std::optional<std::uint64_t> time;                           // ms since the epoch, hook records
    std::optional<std::pair<std::string, std::string>> identity;  // hook kind and text
    std::string payload;  // compact JSON of a ControlEvent ("{...") or base64 of a hook message
    std::size_t size() const { return payload.size(); }
};

class EventLog {
public:
    static constexpr std::size_t max_records = 4000;
    static constexpr std::size_t max_bytes = 8'388'608;

    // Appends and trims from the oldest end; the newest record is always kept.
    void push(LogRecord record);

    const std::deque<LogRecord>& records() const { return records_; }
    std::deque<LogRecord>& records() { return records_; }
    std::size_t byte_total() const { return bytes_; }
    // After records were removed by hand.
    void recount();

private:
    std::deque<LogRecord> records_;
    std::size_t bytes_ = 0;
};

}  // namespace server
