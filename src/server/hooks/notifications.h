#pragma once

// Agent notifications on their way to the back-end link, after the repeat filter.

#include "server/hooks/agent_notification.h"
#include "server/runtime/broadcast.h"

#include <mutex>

namespace server::hooks {

struct Notifications {
    static constexpr std::size_t capacity = 64;

    // The filter has a lock of its own, never taken while the registry lock is held.
    std::mutex mutex;
    NotifyFilter filter;
    runtime::Broadcast<AgentNotification> channel{capacity};
};

}  // namespace server::hooks
