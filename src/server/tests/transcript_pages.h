#pragma once

// A subscription's pages handed to an event channel as they come, uncounted, for tests and
// benchmarks that read its events themselves.

#include "server/transcript/subscription.h"

#include <memory>

namespace transcript_test {

class EventPages final : public server::transcript::PageOutlet {
public:
    explicit EventPages(server::transcript::EventSender events) : events_(std::move(events)) {}
    server::runtime::Task<server::runtime::PartyShare> room_for(std::size_t) override {
        co_return server::runtime::PartyShare();
    }
    server::runtime::Task<bool> send(const protocol::ControlEvent& event, server::runtime::PartyShare,
                                     std::shared_ptr<const void>) override {
        protocol::ControlEvent sent = event;
        co_return co_await events_.send(std::move(sent));
    }

private:
    server::transcript::EventSender events_;
};

}  // namespace transcript_test
