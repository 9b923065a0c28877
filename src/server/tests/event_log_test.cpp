/*
 * Pins down two separate behaviours: how the event log drops old records once it passes its count
 * or byte limit, and how a stored record becomes an event again. The limit tests push records of
 * chosen sizes and compare the log's running byte total with what remains. The replay test calls
 * replay_event on single records, with no log involved.
 */
#include "server/core/event_log.h"
#include "server/daemon/registry.h"

#include <gtest/gtest.h>

using server::EventLog;
using server::LogRecord;

namespace {
LogRecord record_of(std::size_t size, char fill = 'a') {
    return LogRecord{std::nullopt, std::nullopt, std::string(size, fill)};
}
}  // namespace

TEST(EventLog, KeepsAtMost4000RecordsAndTheirBytes) {
    EventLog log;
    // Sizes cycle through 1 to 7, so subtracting the wrong record's size on eviction would show:
    // the dropped record has 1 byte, while the newest has 1 + 4000 % 7 = 4.
    for (int i = 0; i < 4001; ++i) log.push(record_of(static_cast<std::size_t>(1 + i % 7)));
    EXPECT_EQ(log.records().size(), 4000u);
    std::size_t total = 0;
    for (const auto& record : log.records()) total += record->size();
    EXPECT_EQ(log.byte_total(), total);
    EXPECT_EQ(log.records().front()->size(), 2u);  // the first record (size 1) went
}

TEST(EventLog, AnOversizedNewestRecordStaysAloneUntilTheNextPush) {
    EventLog log;
    log.push(record_of(10));
    log.push(record_of(9u << 20));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.byte_total(), 9u << 20);
    log.push(record_of(5));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.byte_total(), 5u);
}

TEST(EventLog, ReplayRule) {
    struct Case {
        std::string payload;
        std::optional<std::uint64_t> time;
        std::optional<std::string> replayed;  // the event's line, or none when skipped
    };
    // JSON of a known type replays without its trailing whitespace, and other JSON is skipped. A
    // payload that is not JSON is wrapped as a hook event for the given session, with "at" present
    // only when the record has a time.
    const std::vector<Case> cases = {
        {R"({"type":"signal","session":"S","progress":true})", std::nullopt,
         R"({"type":"signal","session":"S","progress":true})"},
        {"{\"type\":\"signal\",\"session\":\"S\",\"progress\":false}  \r\n\t", std::nullopt,
         R"({"type":"signal","session":"S","progress":false})"},
        {"{}", std::nullopt, std::nullopt},
        {R"({"type":"no_such_event"})", std::nullopt, std::nullopt},
        {"eyJ2ZXJzaW9uIjoxfQo=", 1234, R"({"type":"hook","session":"S","data":"eyJ2ZXJzaW9uIjoxfQo=","at":1234})"},
        {"eyJ2ZXJzaW9uIjoxfQo=", std::nullopt, R"({"type":"hook","session":"S","data":"eyJ2ZXJzaW9uIjoxfQo="})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto event = server::replay_event("S", LogRecord{c.time, std::nullopt, c.payload});
        ASSERT_EQ(event.has_value(), c.replayed.has_value());
        if (event) {
            EXPECT_EQ(event->serialize(), *c.replayed);
        }
    }
}
