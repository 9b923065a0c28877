#pragma once

// A session's record of hook messages and progress signals, replayed to control
// connections that open later.

#include "server/runtime/queue.h"

#include <cstdint>
#include <memory>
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

// Records never change once logged: a connection's opening shares them instead of copying.
class EventLog {
public:
    static constexpr std::size_t max_records = 4000;
    static constexpr std::size_t max_bytes = 8'388'608;
    using Records = runtime::Queue<std::shared_ptr<const LogRecord>>;

    // Appends and trims from the oldest end; the newest record is always kept.
    void push(LogRecord record);

    const Records& records() const { return records_; }
    Records& records() { return records_; }
    std::size_t byte_total() const { return bytes_; }
    // After records were removed by hand.
    void recount();

private:
    Records records_;
    std::size_t bytes_ = 0;
};

}  // namespace server
