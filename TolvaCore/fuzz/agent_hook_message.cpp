// Hook messages come from whatever program runs as an agent: decoding any bytes must give
// nothing or a well-formed event, and folding that event into an activity must hold.

#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Agents/AgentHookMessage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

void fold(const AgentHookMessage& message) {
    std::optional<AgentActivity> activity = AgentActivity::reduce(std::nullopt, message.event, false);
    activity = AgentActivity::reduce(activity, message.event, true);
    if (activity) {
        activity->handleSignal(u"\r");
        activity->handleSignal(u"\x1b");
    }
}

const ClaudeHookEvent::TranscriptReader transcript = [](const QString& path) { return std::optional(path); };
const CodexHookEvent::ThreadNameReader thread = [](const QString& id) { return std::optional(id); };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));

    // The whole input as a message, header line included.
    if (const auto message = AgentHookMessage::decode(input, transcript, thread)) fold(*message);

    // The first byte picks an agent; the rest is its payload behind a valid header, so the
    // fuzzer spends its time in the parsers rather than on finding a header.
    if (size > 0) {
        const AgentKind agent = allAgentKinds[data[0] % allAgentKinds.size()];
        QByteArray framed = R"({"version":1,"agent":")" + rawValue(agent).toUtf8() +
                            R"(","session":"0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40","pid":7})" + '\n';
        framed.append(input.sliced(1));
        if (const auto message = AgentHookMessage::decode(framed, transcript, thread)) fold(*message);
    }
    return 0;
}
