/*
 * Turns one Cursor hook payload into an AgentEvent. parse lowercases and normalizes the hook name,
 * which is why kindOf compares against lowercase spellings, and event then wraps the chosen kind
 * with the ids, directory and model read from the same hook. A name that kindOf does not know
 * gives nullopt.
 */
#include "TolvaCore/Agents/CursorHookEvent.h"

#include "TolvaCore/Agents/ClaudeHookEvent.h"

namespace CursorHookEvent {

namespace {

using ClaudeHookEvent::stringOf;

std::optional<AgentEvent::Kind> kindOf(QStringView name, const JSON& hook) {
    // Every tool event Cursor sends reports a tool that has already run.
    const auto ranTool = [&hook] {
        return AgentEvent::ToolStarted{
            ClaudeHookEvent::action(stringOf(hook, u"tool_name").value_or(QString()), hook[u"tool_input"])};
    };
    if (name == u"sessionstart") return AgentEvent::SessionStarted{};
    if (name == u"sessionend") return AgentEvent::SessionEnded{false};
    // A failed tool use gives the same kind as a successful one, so the event does not tell them
    // apart.
    if (name == u"posttooluse" || name == u"posttoolusefailure") return ranTool();
    // Here and for afterfileedit the hook itself serves as the tool input, under a fixed tool
    // name.
    if (name == u"aftershellexecution") return AgentEvent::ToolStarted{ClaudeHookEvent::action(u"Shell", hook)};
    if (name == u"afterfileedit") return AgentEvent::ToolStarted{ClaudeHookEvent::action(u"Edit", hook)};
    if (name == u"stop") {
        const auto status = stringOf(hook, u"status");
        if (status == u"aborted") return AgentEvent::TurnInterrupted{};
        if (status == u"error") return AgentEvent::TurnFailed{};
        // A missing or unrecognised status counts as a normal finish.
        return AgentEvent::TurnFinished{};
    }
    if (name == u"precompact") return AgentEvent::CompactionStarted{};
    return std::nullopt;
}

}  // namespace

std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid) {
    const auto named = ClaudeHookEvent::namedHook(payload);
    if (!named) return std::nullopt;
    auto kind = kindOf(ClaudeHookEvent::normalizedName(named->name.toLower()), named->hook);
    if (!kind) return std::nullopt;
    return event(named->hook, std::move(*kind), pid);
}

AgentEvent event(const JSON& hook, AgentEvent::Kind kind, std::optional<qint32> pid) {
    AgentEvent event;
    event.agent = AgentKind::cursor;
    event.kind = std::move(kind);
    event.conversationID = stringOf(hook, u"conversation_id");
    if (!event.conversationID) event.conversationID = stringOf(hook, u"session_id");
    event.processID = pid;
    event.directory = stringOf(hook, u"cwd");
    // Without a cwd the first workspace root is used: roots "/a" and "/b" give "/a".
    if (!event.directory) {
        const auto roots = hook[u"workspace_roots"];
        const auto first = roots ? roots->element(0) : std::nullopt;
        event.directory = first ? first->string() : std::nullopt;
    }
    event.transcriptPath = stringOf(hook, u"transcript_path");
    event.model = stringOf(hook, u"model");
    return event;
}

}  // namespace CursorHookEvent
