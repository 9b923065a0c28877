/*
 * Turns one Gemini hook payload into an AgentEvent. parse lets kindOf pick the kind by exact hook
 * name, event adds the shared fields, and a prompt summary is added for BeforeAgent alone. Tool
 * hooks go through question and action, while permission notifications go through permission,
 * which reads a details object in place of the tool name and input.
 */
#include "TolvaCore/Agents/GeminiHookEvent.h"

#include "TolvaCore/Agents/AgentPrompt.h"
#include "TolvaCore/Agents/AgentText.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"

namespace GeminiHookEvent {

namespace {

using ClaudeHookEvent::stringOf;
using namespace Qt::Literals::StringLiterals;

std::optional<QString> firstQuestion(const std::optional<JSON>& input) {
    const auto questions = input ? (*input)[u"questions"] : std::nullopt;
    return stringOf(questions ? questions->element(0) : std::nullopt, u"question");
}

// The target of a web_fetch sits inside a free-text prompt, so the first word that begins with a
// lowercase http or https scheme is taken and later ones are ignored. A prompt without one gives
// an empty host.
QString fetchedHost(const QString& prompt) {
    for (const QString& word : ClaudeHookEvent::words(prompt)) {
        if (word.startsWith(u"http://") || word.startsWith(u"https://")) return ClaudeHookEvent::fetchHost(word);
    }
    return QString();
}

std::optional<AgentEvent::Kind> kindOf(const QString& name, const JSON& hook) {
    const QString tool = stringOf(hook, u"tool_name").value_or(QString());
    const auto input = hook[u"tool_input"];

    if (name == u"SessionStart") return AgentEvent::SessionStarted{};
    // Only the reason "clear" sets the flag; a missing or different reason leaves it false.
    if (name == u"SessionEnd") return AgentEvent::SessionEnded{stringOf(hook, u"reason") == u"clear"};
    if (name == u"BeforeAgent") return AgentEvent::PromptSubmitted{};
    if (name == u"AfterAgent") {
        auto response = stringOf(hook, u"prompt_response");
        // This placeholder is dropped so that the event carries no response instead of showing it
        // as the agent's words.
        if (response == u"[no response text]") response.reset();
        return AgentEvent::TurnFinished{response};
    }
    if (name == u"BeforeTool") {
        // Questions are checked first, so ask_user and exit_plan_mode appear as waiting for input
        // and not as a running tool.
        if (auto detail = question(tool, input)) return AgentEvent::InputRequested{std::move(*detail)};
        return AgentEvent::ToolStarted{action(tool, input)};
    }
    if (name == u"AfterTool") {
        const auto response = hook[u"tool_response"];
        const auto error = response ? (*response)[u"error"] : std::nullopt;
        // Success means that error is absent or null. Any other value counts as a failure, even an
        // empty string, and a missing tool_response counts as success.
        return AgentEvent::ToolFinished{action(tool, input), !error || error->isNull()};
    }
    if (name == u"Notification") {
        if (stringOf(hook, u"notification_type") != u"ToolPermission") return std::nullopt;
        return permission(hook[u"details"], stringOf(hook, u"message"));
    }
    if (name == u"PreCompress") return AgentEvent::CompactionStarted{};
    return std::nullopt;
}

}  // namespace

std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid) {
    const auto named = ClaudeHookEvent::namedHook(payload);
    if (!named) return std::nullopt;
    auto kind = kindOf(named->name, named->hook);
    if (!kind) return std::nullopt;
    AgentEvent result = event(named->hook, std::move(*kind), pid);
    if (named->name == u"BeforeAgent") {
        const auto prompt = stringOf(named->hook, u"prompt");
        result.prompt = prompt ? AgentPrompt::summary(*prompt) : std::nullopt;
    }
    return result;
}

AgentEvent event(const JSON& hook, AgentEvent::Kind kind, std::optional<qint32> pid) {
    AgentEvent event;
    event.agent = AgentKind::gemini;
    event.kind = std::move(kind);
    event.conversationID = stringOf(hook, u"session_id");
    event.processID = pid;
    event.directory = stringOf(hook, u"cwd");
    event.transcriptPath = stringOf(hook, u"transcript_path");
    return event;
}

AgentAction action(QStringView tool, const std::optional<JSON>& input) {
    if (tool == u"web_fetch") return AgentAction::fetch(fetchedHost(stringOf(input, u"prompt").value_or(QString())));
    if (tool == u"invoke_agent") {
        // With no prompt the agent's name is also the description: agent_name "helper" alone gives
        // delegate("helper", "helper"), and no name at all gives "agent" for both.
        const QString type = stringOf(input, u"agent_name").value_or(u"agent"_s);
        const auto prompt = stringOf(input, u"prompt");
        return AgentAction::delegate(prompt ? ClaudeHookEvent::commandSummary(*prompt) : type, type);
    }
    // One four-character "mcp_" prefix is cut before the shared mapping sees the name, so
    // "mcp_docs_find" arrives as "docs_find".
    return ClaudeHookEvent::action(tool.startsWith(u"mcp_") ? tool.sliced(4) : tool, input);
}

std::optional<AgentActivityDetail> question(QStringView tool, const std::optional<JSON>& input) {
    if (tool == u"ask_user") return AgentActivityDetail::question(firstQuestion(input).value_or(QString()));
    if (tool == u"exit_plan_mode") return AgentActivityDetail::planReady();
    return std::nullopt;
}

// Chooses the request from the type in details. The label, which is the title, else the message,
// else empty, names the request when the type is missing or unknown, and also serves as the
// question text for ask_user.
AgentEvent::Kind permission(const std::optional<JSON>& details, const std::optional<QString>& message) {
    const QString label = stringOf(details, u"title").value_or(message.value_or(QString()));
    const auto labelled = [&label] { return AgentEvent::PermissionRequested{AgentAction::tool(label), label}; };
    // Details that are not an object have no type to read and take the labelled path.
    const bool isObject = details && details->object();
    const auto type = isObject ? stringOf(details, u"type") : std::nullopt;
    if (!type) return labelled();

    if (*type == u"exec") {
        const QString command = ClaudeHookEvent::commandSummary(stringOf(details, u"command").value_or(QString()));
        return AgentEvent::PermissionRequested{AgentAction::command(command), u"Shell"_s};
    }
    if (*type == u"edit") {
        auto file = stringOf(details, u"fileName");
        // The full path is only a fallback and is cut to its last component. transform passes an
        // absent path through, so with both fields missing the edit has an empty file name.
        if (!file) file = stringOf(details, u"filePath").transform(AgentText::lastPathComponent);
        return AgentEvent::PermissionRequested{AgentAction::edit(file.value_or(QString())), u"Edit"_s};
    }
    if (*type == u"mcp") {
        // The display name wins over toolName, and the label is the last resort.
        auto name = stringOf(details, u"toolDisplayName");
        if (!name) name = stringOf(details, u"toolName");
        const QString tool = name.value_or(label);
        return AgentEvent::PermissionRequested{AgentAction::tool(tool), tool};
    }
    if (*type == u"info") {
        // Only the first address is shown, even when the request lists several; without one the
        // host is empty.
        const auto urls = (*details)[u"urls"];
        const auto first = urls ? urls->element(0) : std::nullopt;
        const auto address = first ? first->string() : std::nullopt;
        return AgentEvent::PermissionRequested{
            AgentAction::fetch(address ? ClaudeHookEvent::fetchHost(*address) : QString()), u"WebFetch"_s};
    }
    // These two types wait for an answer from the user, so they become InputRequested, matching
    // what question gives for the same tools.
    if (*type == u"ask_user") return AgentEvent::InputRequested{AgentActivityDetail::question(label)};
    if (*type == u"exit_plan_mode") return AgentEvent::InputRequested{AgentActivityDetail::planReady()};
    return labelled();
}

}  // namespace GeminiHookEvent
