/*
 * Logs a warning for an unreadable line unless its offset and path are still remembered. A set
 * answers the lookup, a queue gives the eviction order, and one mutex guards both.
 */
#include "server/transcript/skipped.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

#include "server/core/log.h"

namespace server::transcript {

namespace {

struct Logged {
    std::mutex mutex;
    std::unordered_set<std::string> keys;
    std::deque<std::string> order;
};

Logged& logged() {
    static Logged instance;
    return instance;
}

}  // namespace

void note_skipped_line(std::string_view path, std::uint64_t at, std::uint64_t length) {
    std::string key = std::to_string(at);
    // The separator keeps the offset's digits apart from a path that begins with digits.
    key.push_back('\0');
    key.append(path);
    {
        Logged& seen = logged();
        std::lock_guard lock(seen.mutex);
        if (!seen.keys.insert(key).second) return;
        seen.order.push_back(std::move(key));
        if (seen.order.size() > remembered_skipped_lines) {
            // A line forgotten here is logged again if reread.
            seen.keys.erase(seen.order.front());
            seen.order.pop_front();
        }
    }
    log::warn(log::transcript, "会话记录里有一行读不了，聊天里不显示", {{"path", path}, {"at", at}, {"bytes", length}});
}

}  // namespace server::transcript
