/*
 * Turns one Claude-format payload into an AgentEvent. parse() decodes it, drops payloads that
 * belong elsewhere and reads the members several events share; kindOf() then maps the normalized
 * event name to a kind, using the shared helpers for tools, questions, prompts and notifications.
 * event() adds the common members and may ask the reader for a title, and parse() sets the prompt
 * last. A missing result at any step means that no event is reported.
 */
#include "TolvaCore/Agents/ClaudeHookEvent.h"

#include "TolvaCore/Agents/AgentPrompt.h"
#include "TolvaCore/Agents/AgentText.h"

namespace ClaudeHookEvent {

namespace {

// The lists in this group give snake_case before camelCase spellings, and the lookups try them in
// that order. As named constants they keep their key arrays alive for the whole run, which a
// copied initializer_list would not do.
const Keys eventNameKeys = {u"hook_event_name", u"hookEventName"};
const Keys agentIDKeys = {u"agent_id", u"agentId"};
const Keys toolNameKeys = {u"tool_name", u"toolName", u"name"};
const Keys toolInputKeys = {u"tool_input", u"toolInput", u"input", u"arguments"};
const Keys transcriptPathKeys = {u"transcript_path", u"transcriptPath"};
const Keys titleKeys = {u"session_title", u"sessionTitle"};
const Keys finalMessageKeys = {u"last_assistant_message", u"lastAssistantMessage"};
// The agent's last message is preferred to the error text; failureKindKeys is consulted only when
// none of these holds text.
const Keys failureMessageKeys = {u"last_assistant_message", u"lastAssistantMessage", u"error_message", u"errorMessage"};
const Keys failureKindKeys = {u"error", u"error_type", u"errorType"};

// Kinds whose title may come from the transcript when the hook carries none.
bool takesTranscriptTitle(const AgentEvent::Kind& kind) {
    return std::holds_alternative<AgentEvent::SessionStarted>(kind) ||
           std::holds_alternative<AgentEvent::PromptSubmitted>(kind) ||
           std::holds_alternative<AgentEvent::TurnFinished>(kind);
}

// Only an error that says outright that it is not recoverable ends the turn. A missing, true or
// non-boolean "recoverable" gives nothing.
std::optional<AgentEvent::Kind> errorKind(const JSON& hook) {
    const auto recoverable = hook[u"recoverable"];
    if (!recoverable || recoverable->boolean() != false) return std::nullopt;
    std::optional<QString> message;
    if (const auto error = hook[u"error"]) {
        // The error may be an object with a message or a plain string. An empty string is dropped
        // so that the failure carries either real text or none.
        message = error->object() ? string({u"message"}, *error) : error->string();
        if (message && message->isEmpty()) message.reset();
    }
    return AgentEvent::TurnFailed{message};
}

// What kindOf() found, before the common members are added. The constructor's defaults suit events
// of the main agent that have no prompt.
struct Parsed {
    Parsed(AgentEvent::Kind kind, bool fromSubagent = false, std::optional<QString> prompt = std::nullopt)
        : kind(std::move(kind)), fromSubagent(fromSubagent), prompt(std::move(prompt)) {}
    AgentEvent::Kind kind;
    bool fromSubagent;  // the event may carry the sub-agent's id
    std::optional<QString> prompt;
};

// Expects the name lowercased and stripped to letters and digits, so "PreToolUse" and
// "pre_tool_use" both arrive as "pretooluse". Unknown names give nothing.
std::optional<Parsed> kindOf(QStringView name, const JSON& hook, AgentKind agent, const std::optional<QString>& agentID,
                             const QString& tool, const std::optional<JSON>& input) {
    const auto permission = [&] { return AgentEvent::PermissionRequested{action(tool, input), mcpToolName(tool)}; };

    if (name == u"sessionstart") {
        // A start caused by compaction continues the same session and must not be reported as a
        // new one.
        if (string({u"source"}, hook) == u"compact") return std::nullopt;
        return Parsed{AgentEvent::SessionStarted{}};
    }
    if (name == u"sessionend") {
        const auto reason = string({u"reason"}, hook);
        return Parsed{AgentEvent::SessionEnded{reason == u"clear" || reason == u"resume"}};
    }
    if (name == u"userpromptsubmit") {
        const auto submission = prompt(hook, agent);
        // No submission means no event at all, whereas a submission without usable text still
        // reports the prompt, only without a summary.
        if (!submission) return std::nullopt;
        const auto summary = submission->text ? AgentPrompt::summary(*submission->text) : std::nullopt;
        return Parsed{AgentEvent::PromptSubmitted{}, true, summary};
    }
    if (name == u"pretooluse") {
        // Questions are tested first, so a question tool shows as waiting for input and not as a
        // running tool.
        if (auto detail = question(tool, input)) return Parsed{AgentEvent::InputRequested{std::move(*detail)}, true};
        // For droid a high-risk tool call is itself reported as the permission request, in place
        // of a tool start.
        if (agent == AgentKind::droid && isHighRisk(hook, input)) return Parsed{permission(), true};
        return Parsed{AgentEvent::ToolStarted{action(tool, input)}, true};
    }
    if (name == u"posttooluse") return Parsed{AgentEvent::ToolFinished{action(tool, input), true}, true};
    if (name == u"posttoolusefailure") return Parsed{AgentEvent::ToolFinished{action(tool, input), false}, true};
    if (name == u"permissionrequest") {
        // A question tool can also arrive as a permission request; it is still shown as a
        // question.
        if (auto detail = question(tool, input)) return Parsed{AgentEvent::InputRequested{std::move(*detail)}, true};
        return Parsed{permission(), true};
    }
    if (name == u"permissionresult" || name == u"elicitationresult") return Parsed{AgentEvent::InputReceived{}, true};
    if (name == u"notification") {
        auto kind = notification(hook, agent);
        if (!kind) return std::nullopt;
        return Parsed{std::move(*kind), true};
    }
    if (name == u"elicitation") {
        const QString message = string({u"message"}, hook).value_or(QString());
        return Parsed{AgentEvent::InputRequested{AgentActivityDetail::question(message)}, true};
    }
    if (name == u"stop") return Parsed{AgentEvent::TurnFinished{string(finalMessageKeys, hook)}};
    if (name == u"stopfailure") {
        // Text from the agent or the error comes first, and the bare error kind is the last
        // resort.
        auto message = string(failureMessageKeys, hook);
        if (!message) message = string(failureKindKeys, hook);
        return Parsed{AgentEvent::TurnFailed{message}};
    }
    if (name == u"stopcancelled" || name == u"interrupt") return Parsed{AgentEvent::TurnInterrupted{}};
    if (name == u"subagentstart" || name == u"subagentstop") {
        // A sub-agent's start and finish can only be paired by id, so without one both are
        // dropped. Kimi's agent name stands in for a missing id. The id travels inside the kind
        // here, which is why fromSubagent stays false.
        auto id = agentID;
        if (!id && agent == AgentKind::kimi) id = string({u"agent_name"}, hook);
        if (!id) return std::nullopt;
        if (name == u"subagentstop") return Parsed{AgentEvent::SubagentFinished{*id}};
        const QString type = string({u"agent_type", u"agent_name"}, hook).value_or(QString());
        return Parsed{AgentEvent::SubagentStarted{*id, type}};
    }
    if (name == u"erroroccurred") {
        auto kind = errorKind(hook);
        if (!kind) return std::nullopt;
        return Parsed{std::move(*kind)};
    }
    if (name == u"precompact") return Parsed{AgentEvent::CompactionStarted{}};
    if (name == u"postcompact") return Parsed{AgentEvent::CompactionFinished{string({u"trigger"}, hook) == u"manual"}};
    return std::nullopt;
}

}  // namespace

// An empty or non-string member does not end the search: with "tool_name" empty and "toolName" set
// to "Read", the result is "Read".
std::optional<QString> string(Keys keys, const JSON& hook) {
    for (QStringView key : keys) {
        const auto member = hook[key];
        if (!member) continue;
        if (auto text = member->string(); text && !text->isEmpty()) return text;
    }
    return std::nullopt;
}

// A null member counts as absent, so a later spelling can still supply the value; false, zero and
// empty strings do qualify.
std::optional<JSON> value(Keys keys, const JSON& hook) {
    for (QStringView key : keys) {
        if (auto member = hook[key]; member && !member->isNull()) return member;
    }
    return std::nullopt;
}

// Text of blanks only is passed over like a missing member, and the next key is tried.
std::optional<QString> trimmedString(Keys keys, const std::optional<JSON>& input) {
    if (!input) return std::nullopt;
    for (QStringView key : keys) {
        const auto member = (*input)[key];
        const auto text = member ? member->string() : std::nullopt;
        if (!text) continue;
        if (QString trimmed = AgentText::trimmed(*text); !trimmed.isEmpty()) return trimmed;
    }
    return std::nullopt;
}

AgentEvent event(AgentEvent::Kind kind, const JSON& hook, AgentKind agent, std::optional<qint32> pid,
                 const std::optional<QString>& agentID, const std::optional<QString>& transcriptPath,
                 const TranscriptReader& readTranscript) {
    AgentEvent event;
    event.agent = agent;
    event.conversationID = string({u"session_id", u"sessionId"}, hook);
    event.processID = pid;
    // The id "main" names the main agent, so it leaves subagentID unset.
    if (agentID != u"main") event.subagentID = agentID;
    event.title = string(titleKeys, hook);
    event.directory = string({u"cwd"}, hook);
    event.transcriptPath = transcriptPath;
    event.model = string({u"model"}, hook);
    // The reader runs only when the hook gave no title and the kind is one of the three that take
    // one, which spares a transcript read on every tool event. This must come before kind is moved
    // into the event below.
    if (readTranscript && !event.title && transcriptPath && takesTranscriptTitle(kind))
        event.title = readTranscript(*transcriptPath);
    event.kind = std::move(kind);
    return event;
}

std::optional<AgentEvent> parse(QByteArrayView payload, AgentKind agent, std::optional<qint32> pid,
                                const TranscriptReader& readTranscript) {
    const auto hook = JSON::decode(payload);
    if (!hook) return std::nullopt;
    const auto name = string(eventNameKeys, *hook);
    if (!name) return std::nullopt;
    if ((*hook)[u"cursor_version"]) return std::nullopt;  // Cursor's own events go to its parser
    // Grok payloads that carry a sub-agent type are dropped whole, whatever their event name.
    if (agent == AgentKind::grok && string({u"subagentType", u"subagent_type"}, *hook)) return std::nullopt;

    const auto agentID = string(agentIDKeys, *hook);
    const QString tool = string(toolNameKeys, *hook).value_or(QString());
    const auto input = value(toolInputKeys, *hook);
    const auto transcriptPath = string(transcriptPathKeys, *hook);

    // Lowercasing has to happen here, because normalizedName() keeps capitals and kindOf()
    // compares with lowercase words.
    auto parsed = kindOf(normalizedName(name->toLower()), *hook, agent, agentID, tool, input);
    if (!parsed) return std::nullopt;
    // The sub-agent id is passed on only for kinds that allow it. A "stop" with an agent id is
    // therefore reported without one.
    AgentEvent result = event(std::move(parsed->kind), *hook, agent, pid, parsed->fromSubagent ? agentID : std::nullopt,
                              transcriptPath, readTranscript);
    result.prompt = std::move(parsed->prompt);
    return result;
}

}  // namespace ClaudeHookEvent
