#pragma once

// One read of a session's screen at a time: the readers that come while it runs wait for it and
// share its text, so that however many ask at once, the session copies its screen once for them.

#include "server/runtime/channels.h"
#include "server/runtime/runtime.h"
#include "server/session/commands.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class ScreenReads : public std::enable_shared_from_this<ScreenReads> {
public:
    using Text = std::shared_ptr<const std::string>;
    // Hands the session its command; false when there is no such session.
    using Deliver = std::function<bool(session::ReadScreen)>;

    explicit ScreenReads(runtime::Executor executor) : executor_(std::move(executor)) {}

    // The screen text of `session`; none when it has none to give.
    runtime::Task<Text> read(const std::string& session, const Deliver& deliver);

private:
    // Waits for the session's text, away from any reader's task, which may end meanwhile.
    static runtime::Task<void> answer(std::shared_ptr<ScreenReads> self, std::string session,
                                      runtime::OneshotReceiver<std::string> text);
    // Gives `text` to every reader waiting for the read of `session`, which ends.
    void give(const std::string& session, const Text& text);

    const runtime::Executor executor_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<runtime::OneshotSender<Text>>> waiting_;
};

}  // namespace server
