#include "server/core/event_log.h"

namespace server {

void EventLog::push(LogRecord record) {
    bytes_ += record.size();
    records_.push_back(std::make_shared<const LogRecord>(std::move(record)));
    while ((bytes_ > max_bytes || records_.size() > max_records) && records_.size() > 1) {
        bytes_ -= records_.front()->size();
        records_.pop_front();
    }
}

void EventLog::recount() {
    bytes_ = 0;
    for (const auto& record : records_) bytes_ += record->size();
}

}  // namespace server
