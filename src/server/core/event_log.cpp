#include "server/core/event_log.h"

#include <algorithm>

namespace server {

namespace {

// A record as the log keeps it.
struct Logged final : LogRecord {
    Logged(LogRecord record, std::uint64_t seq) : LogRecord(std::move(record)), seq(seq) {}
    const std::uint64_t seq;
    // Both under the registry lock: set when the log let go of it while an opening held it.
    mutable bool released = false;
    mutable runtime::OutputBudget::Charge charge;
};

const Logged& logged(const LogRecord& record) { return static_cast<const Logged&>(record); }

}  // namespace

void LogPin::written(const LogRecord& record) {
    const Logged& done = logged(record);
    next_ = done.seq + 1;
    if (done.released) hold_->released.fetch_sub(done.size());
}

EventLog& EventLog::operator=(EventLog&& other) noexcept {
    if (this == &other) return *this;
    clear();
    records_ = std::move(other.records_);
    bytes_ = std::exchange(other.bytes_, 0);
    next_seq_ = other.next_seq_;
    pins_ = std::move(other.pins_);
    return *this;
}

void EventLog::push(LogRecord record) {
    bytes_ += record.size();
    records_.push_back(std::make_shared<const Logged>(std::move(record), next_seq_++));
    while ((bytes_ > max_bytes || records_.size() > max_records) && records_.size() > 1) {
        bytes_ -= records_.front()->size();
        let_go(records_.front());
        records_.pop_front();
    }
}

void EventLog::keep(Records kept) {
    auto next_kept = kept.begin();
    for (const auto& record : records_) {
        if (next_kept != kept.end() && *next_kept == record)
            ++next_kept;
        else
            let_go(record);
    }
    records_ = std::move(kept);
    bytes_ = 0;
    for (const auto& record : records_) bytes_ += record->size();
}

std::pair<EventLog::Records, std::shared_ptr<LogPin>> EventLog::pin(std::shared_ptr<ReplayHold> hold) {
    const std::uint64_t first = records_.empty() ? next_seq_ : logged(*records_.front()).seq;
    std::shared_ptr<LogPin> pin(new LogPin(std::move(hold), first, next_seq_));
    std::erase_if(pins_, [](const std::weak_ptr<LogPin>& held) { return held.expired(); });
    pins_.push_back(pin);
    return {records_, std::move(pin)};
}

void EventLog::let_go(const std::shared_ptr<const LogRecord>& record) {
    const Logged& leaving = logged(*record);
    for (const auto& weak : pins_) {
        auto pin = weak.lock();
        if (!pin || leaving.seq < pin->next_ || leaving.seq >= pin->end_) continue;
        pin->hold_->released.fetch_add(leaving.size());
        if (!leaving.released) leaving.charge = pin->hold_->budget->charge(leaving.size());
        leaving.released = true;
    }
}

}  // namespace server
