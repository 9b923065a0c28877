#pragma once

// Waiting on several sources of one task at once. Each source is polled without waiting;
// a round of polls starts at a randomly chosen source and goes round in order, so that a
// busy source cannot starve the others. When no source is ready, the task waits on the
// waker that all its sources share and polls again:
//
//     while (!poll_ready(poll_a, poll_b)) co_await waker->wait();

#include "server/runtime/runtime.h"

#include <tuple>
#include <utility>

namespace server::runtime {

// Each poll returns true when it took something (and stored it where the caller wants it).
template <typename... Polls>
bool poll_ready(Polls&&... polls) {
    constexpr std::size_t count = sizeof...(Polls);
    auto all = std::forward_as_tuple(polls...);
    const std::size_t start = random_index(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = (start + i) % count;
        bool took = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((I == index ? (took = std::get<I>(all)(), true) : false) || ...);
        }(std::index_sequence_for<Polls...>{});
        if (took) return true;
    }
    return false;
}

}  // namespace server::runtime
