// Every reader of a hook message over arbitrary bytes: none may crash, hang or throw.
#include "server/hooks/agent_events.h"
#include "server/hooks/agent_notification.h"
#include "server/hooks/conversation.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace server::hooks;
    (void)header_session(bytes);
    HookMessage message = HookMessage::read(bytes);
    (void)event_identity(message);
    (void)build_hook_event(message);
    (void)parse_event(message);
    (void)detect_agent(message);
    (void)message.transcript_path();
    (void)message.cwd();
    return 0;
}
