/*
 * Decodes a message made of one JSON header line, a newline and the agent's own payload. header
 * checks the first line, parsePayload uses the agent named there to choose the parser, and decode
 * joins the session id with the resulting event. Failure at any stage gives no message instead of
 * a partial one.
 */
#include "TolvaCore/Agents/AgentHookMessage.h"

#include "TolvaCore/Agents/CursorHookEvent.h"
#include "TolvaCore/Agents/GeminiHookEvent.h"
#include "TolvaCore/Json/JSON.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <cmath>
#include <limits>

namespace {

// What the first line must supply before the payload is examined; only pid may be absent.
struct Header {
    AgentKind agent;
    QUuid session;
    std::optional<qint32> pid;
};

// An integral JSON number within the range of T; anything else is the wrong type.
template <typename T>
std::optional<T> integral(const JSON& value) {
    const auto number = value.number();
    // Rejects fractions such as 1.5, and NaN too, since it never equals itself.
    if (!number || std::trunc(*number) != *number) return std::nullopt;
    // The range is checked before the cast because converting an out-of-range double is undefined.
    // The upper bound is the negated minimum, an exact power of two, whereas the maximum of qint64
    // would be rounded as a double. For qint32, 2147483647 passes and 2147483648 does not. This
    // works for signed T only, as an unsigned minimum is 0.
    if (*number < double(std::numeric_limits<T>::min()) || *number >= -double(std::numeric_limits<T>::min()))
        return std::nullopt;
    return T(*number);
}

std::optional<Header> header(QByteArrayView line) {
    const auto json = JSON::decode(line);
    if (!json || !json->object()) return std::nullopt;
    const auto version = (*json)[u"version"];
    const auto agentWord = (*json)[u"agent"];
    const auto session = (*json)[u"session"];
    if (!version || !agentWord || !session) return std::nullopt;
    // A version that is not an integer gives an empty optional, which also differs from 1 and is
    // refused here.
    if (integral<qint64>(*version) != 1) return std::nullopt;
    const auto word = agentWord->string();
    const auto sessionText = session->string();
    if (!word || !sessionText) return std::nullopt;
    const auto agent = agentKind(*word);
    const auto sessionID = JsonCoding::parseUuid(*sessionText);
    if (!agent || !sessionID) return std::nullopt;
    std::optional<qint32> pid;
    // An absent or null pid is accepted, but one that is present and malformed rejects the whole
    // header.
    if (const auto member = (*json)[u"pid"]; member && !member->isNull()) {
        pid = integral<qint32>(*member);
        if (!pid) return std::nullopt;
    }
    return Header{*agent, *sessionID, pid};
}

std::optional<AgentEvent> parsePayload(const Header& header, QByteArrayView payload,
                                       const ClaudeHookEvent::TranscriptReader& readTranscript,
                                       const CodexHookEvent::ThreadNameReader& readFile) {
    // Tested before the switch because the Claude format is not tied to one agent kind; the parser
    // is therefore told which agent reported. A kind that matches neither this test nor a case
    // below yields no event.
    if (usesClaudeHookFormat(header.agent))
        return ClaudeHookEvent::parse(payload, header.agent, header.pid, readTranscript);
    switch (header.agent) {
    case AgentKind::codex: return CodexHookEvent::parse(payload, header.pid, readFile);
    case AgentKind::gemini: return GeminiHookEvent::parse(payload, header.pid);
    case AgentKind::cursor: return CursorHookEvent::parse(payload, header.pid);
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<AgentHookMessage> AgentHookMessage::decode(QByteArrayView message,
                                                         const ClaudeHookEvent::TranscriptReader& readTranscript,
                                                         const CodexHookEvent::ThreadNameReader& readFile) {
    try {
        // Splits at the first newline only, so the payload may contain more of them. A newline at
        // the very end gives the parser an empty payload.
        const qsizetype newline = message.indexOf('\n');
        if (newline < 0) return std::nullopt;
        const auto parsedHeader = header(message.first(newline));
        if (!parsedHeader) return std::nullopt;
        auto parsed = parsePayload(*parsedHeader, message.sliced(newline + 1), readTranscript, readFile);
        if (!parsed) return std::nullopt;
        return AgentHookMessage{parsedHeader->session, std::move(*parsed)};
    } catch (const std::exception&) {
        // Out of memory on a huge payload, or a reader that threw: the message is dropped.
        return std::nullopt;
    }
}
