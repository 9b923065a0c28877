/*
 * Turns one Codex hook payload into an AgentEvent. parse unpacks the payload, lets kindOf choose
 * the event kind by hook name, and then fills in the fields that do not depend on the kind, guided
 * by two flags returned with it. Hooks about tools go through action, which maps a tool name and
 * its input to an AgentAction. Nothing is kept between calls, and a payload without a usable hook
 * gives nullopt.
 */
#include "TolvaCore/Agents/CodexHookEvent.h"

#include "TolvaCore/Agents/AgentPrompt.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"

namespace CodexHookEvent {

namespace {

using ClaudeHookEvent::stringOf;
using namespace Qt::Literals::StringLiterals;

// The chosen kind plus what parse must still add to the event. Both flags default to false, so a
// branch of kindOf has to ask for a subagent id or a title.
struct Parsed {
    Parsed(AgentEvent::Kind kind, bool carriesAgentID = false, bool takesTitle = false)
        : kind(std::move(kind)), carriesAgentID(carriesAgentID), takesTitle(takesTitle) {}
    AgentEvent::Kind kind;
    // Makes parse copy agent_id into subagentID. SubagentStart and SubagentStop leave it false and
    // hold the id in the kind itself.
    bool carriesAgentID;
    bool takesTitle;  // the thread's name from the session index
};

std::optional<Parsed> kindOf(const QString& name, const JSON& hook, const std::optional<QString>& agentID,
                             const QString& tool, const std::optional<JSON>& input) {
    // A request_user_input call becomes InputRequested whether PreToolUse or PermissionRequest
    // reports it; other tools keep the kind passed in. That kind is built before the tool is
    // checked, so action runs even when its result is dropped.
    const auto askOrElse = [&](AgentEvent::Kind otherwise) -> Parsed {
        if (tool == u"request_user_input")
            return Parsed(
                AgentEvent::InputRequested{AgentActivityDetail::question(question(input).value_or(QString()))}, true);
        return Parsed(std::move(otherwise), true);
    };

    if (name == u"SessionStart") {
        // A session start caused by compaction gives no event, so it does not look like a new
        // session.
        if (stringOf(hook, u"source") == u"compact") return std::nullopt;
        return Parsed{AgentEvent::SessionStarted{}, false, true};
    }
    if (name == u"SessionEnd") return Parsed{AgentEvent::SessionEnded{false}};
    // A prompt that has an agent_id gets no title, so the thread name is not looked up for a
    // subagent.
    if (name == u"UserPromptSubmit") return Parsed{AgentEvent::PromptSubmitted{}, true, !agentID};
    if (name == u"PreToolUse") return askOrElse(AgentEvent::ToolStarted{action(tool, input)});
    if (name == u"PermissionRequest")
        return askOrElse(AgentEvent::PermissionRequested{action(tool, input), ClaudeHookEvent::mcpToolName(tool)});
    if (name == u"PostToolUse") return Parsed{AgentEvent::ToolFinished{action(tool, input), true}, true};
    if (name == u"Stop")
        return Parsed{AgentEvent::TurnFinished{stringOf(hook, u"last_assistant_message")}, false, true};
    if (name == u"Interrupt") return Parsed{AgentEvent::TurnInterrupted{}, false, true};
    if (name == u"SubagentStart") {
        // The kind is built from the id, so the dereference below depends on this check.
        if (!agentID) return std::nullopt;
        return Parsed{AgentEvent::SubagentStarted{*agentID, stringOf(hook, u"agent_type").value_or(QString())}};
    }
    if (name == u"SubagentStop") {
        if (!agentID) return std::nullopt;
        return Parsed{AgentEvent::SubagentFinished{*agentID}};
    }
    if (name == u"PreCompact") return Parsed{AgentEvent::CompactionStarted{}, true};
    if (name == u"PostCompact")
        return Parsed{AgentEvent::CompactionFinished{stringOf(hook, u"trigger") == u"manual"}, true};
    return std::nullopt;
}

}  // namespace

std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid, const ThreadNameReader& readFile) {
    const auto named = ClaudeHookEvent::namedHook(payload);
    if (!named) return std::nullopt;
    const JSON& hook = named->hook;
    const QString& name = named->name;
    const auto agentID = stringOf(hook, u"agent_id");
    // A transcript_path that is present but null drops the hook, unless an agent_id came with it.
    // A payload without the key carries on.
    if (const auto transcript = hook[u"transcript_path"]; transcript && transcript->isNull() && !agentID)
        return std::nullopt;
    const QString tool = stringOf(hook, u"tool_name").value_or(QString());
    const auto input = hook[u"tool_input"];
    const auto sessionID = stringOf(hook, u"session_id");

    auto parsed = kindOf(name, hook, agentID, tool, input);
    if (!parsed) return std::nullopt;

    AgentEvent event;
    event.agent = AgentKind::codex;
    event.kind = std::move(parsed->kind);
    event.conversationID = sessionID;
    event.processID = pid;
    if (parsed->carriesAgentID) event.subagentID = agentID;
    // The reader is tested before the call because calling an empty std::function throws.
    if (parsed->takesTitle && readFile && sessionID) event.title = readFile(*sessionID);
    if (name == u"UserPromptSubmit") {
        const auto prompt = stringOf(hook, u"prompt");
        event.prompt = prompt ? AgentPrompt::summary(*prompt) : std::nullopt;
    }
    event.directory = stringOf(hook, u"cwd");
    event.transcriptPath = stringOf(hook, u"transcript_path");
    return event;
}

std::optional<QString> inputText(QStringView key, const std::optional<JSON>& input) {
    return ClaudeHookEvent::trimmedString({key}, input);
}

QString commandSummary(QStringView text) { return ClaudeHookEvent::commandSummary(text); }

AgentAction patchAction(QStringView patch) {
    const auto header = ClaudeHookEvent::patchHeader(patch);
    // A patch whose header is not recognised still counts as an edit, with an empty file name.
    if (!header) return AgentAction::edit(QString());
    return header->addsFile ? AgentAction::write(header->file) : AgentAction::edit(header->file);
}

// Looks at the first entry of questions only. Any step that finds nothing ends in nullopt, which
// kindOf turns into an empty question.
std::optional<QString> question(const std::optional<JSON>& input) {
    const auto questions = input ? (*input)[u"questions"] : std::nullopt;
    const auto first = questions && questions->array() ? questions->element(0) : std::nullopt;
    if (!first) return std::nullopt;
    const auto text = (*first)[u"question"];
    return text ? text->string() : std::nullopt;
}

AgentAction action(QStringView tool, const std::optional<JSON>& input) {
    if (tool == u"Bash") {
        constexpr QStringView networkAccess = u"network-access ";
        const auto description = inputText(u"description", input);
        // "network-access host port" becomes a fetch of "host port", and the command is ignored.
        // As inputText trims, a bare "network-access" lacks the final space and fails this test,
        // so the slice is not empty.
        if (description && description->startsWith(networkAccess))
            return AgentAction::fetch(description->sliced(networkAccess.size()));
        return AgentAction::command(commandSummary(inputText(u"command", input).value_or(QString())), description);
    }
    if (tool == u"apply_patch") return patchAction(inputText(u"command", input).value_or(QString()));
    if (tool == u"spawn_agent") {
        // A missing type becomes "default", and a missing message lets the type serve as the
        // description too: type "worker" alone gives delegate("worker", "worker").
        const QString type = inputText(u"agent_type", input).value_or(u"default"_s);
        const auto message = inputText(u"message", input);
        return AgentAction::delegate(message ? commandSummary(*message) : type, type);
    }
    return AgentAction::tool(ClaudeHookEvent::mcpToolName(tool));
}

}  // namespace CodexHookEvent
