/*
 * Reads tool calls, questions, prompts and notifications out of hook payloads whose member names
 * and tool names differ between agents. Names are lowercased and normalized before comparison, and
 * values are looked up through ordered key lists, with trimmed text for most tool inputs. Helpers
 * for paths, commands, patches and addresses shorten the values that action() puts into an
 * AgentAction. Missing members lead to empty text, a fallback or no result.
 */
#include "TolvaCore/Agents/AgentText.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"

#include <QUrl>

namespace ClaudeHookEvent {

namespace {

using namespace Qt::Literals::StringLiterals;

// Order matters when an input holds several of these members: the first with non-blank text names
// the file.
const ClaudeHookEvent::Keys filePathKeys = {u"file_path",     u"filePath", u"path",       u"absolute_path",
                                            u"notebook_path", u"file",     u"target_file"};
// The patch text may sit under a general name such as "input" or "command", so the specific names
// come first.
const ClaudeHookEvent::Keys patchKeys = {u"patchText", u"patch", u"input", u"command"};
const ClaudeHookEvent::Keys commandKeys = {u"command", u"cmd"};
const ClaudeHookEvent::Keys searchPatternKeys = {u"pattern", u"query", u"regex"};
const ClaudeHookEvent::Keys filePatternKeys = {u"pattern", u"glob", u"filePattern", u"query"};
const ClaudeHookEvent::Keys delegateTypeKeys = {u"subagent_type", u"agent_type", u"agent_name"};

bool isOneOf(QStringView name, std::initializer_list<QStringView> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

QString fileName(const std::optional<JSON>& input) {
    return AgentText::lastPathComponent(trimmedString(filePathKeys, input).value_or(QString()));
}

// The first item in progress decides, even if it has no text. Normalizing lets "in_progress",
// "in-progress" and "inProgress" all match.
std::optional<QString> currentPlanStep(const std::optional<JSON>& input) {
    const auto todos = input ? (*input)[u"todos"] : std::nullopt;
    const JSON::Array* items = todos ? todos->array() : nullptr;
    if (!items) return std::nullopt;
    for (const JSON& item : *items) {
        const QString status = stringOf(item, u"status").value_or(QString());
        if (normalizedName(status.toLower()) == u"inprogress") return todoText(item);
    }
    return std::nullopt;
}

}  // namespace

// Unlike string(), this accepts empty text, so a caller can tell an empty member from a missing
// one.
std::optional<QString> stringOf(const std::optional<JSON>& value, QStringView key) {
    if (!value) return std::nullopt;
    const auto member = (*value)[key];
    return member ? member->string() : std::nullopt;
}

// Only the snake_case member is looked up, and an empty name is accepted; a payload that does not
// decode gives nothing.
std::optional<NamedHook> namedHook(QByteArrayView payload) {
    auto hook = JSON::decode(payload);
    if (!hook) return std::nullopt;
    auto name = stringOf(*hook, u"hook_event_name");
    if (!name) return std::nullopt;
    return NamedHook{std::move(*hook), std::move(*name)};
}

QStringList words(QStringView text) { return AgentText::words(text); }

// Dropping separators makes "run_shell_command" and "run-shell-command" equal. Capitals are kept,
// so the result matches the lowercase tables only if the caller lowercased the text.
QString normalizedName(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) kept.append(c);
    }
    return kept;
}

// "git   status" followed by a second line "ls" gives "git status". Text without any line, meaning
// empty or only newlines, gives an empty string.
QString commandSummary(QStringView text) {
    const QStringList lines = AgentText::lines(text);
    return words(lines.isEmpty() ? text : QStringView(lines.first())).join(u' ');
}

std::optional<PatchHeader> patchHeader(QStringView patch) {
    constexpr QStringView adds = u"*** Add File: ";
    // Lines form the outer loop so that the earliest header in the patch wins, whichever of the
    // three prefixes it has. "*** Add File: src/a.cpp" gives addsFile true and "a.cpp"; an
    // indented header does not match.
    for (const QString& line : AgentText::lines(patch)) {
        for (QStringView prefix :
             std::initializer_list<QStringView>{u"*** Update File: ", adds, u"*** Delete File: "}) {
            if (line.startsWith(prefix))
                return PatchHeader{prefix == adds,
                                   AgentText::lastPathComponent(QStringView(line).sliced(prefix.size()))};
        }
    }
    return std::nullopt;
}

QString patchFile(QStringView patch) {
    const auto header = patchHeader(patch);
    return header ? header->file : QString();
}

QString mcpToolName(QStringView tool) {
    if (!tool.startsWith(u"mcp__")) return tool.toString();
    // The last piece is the tool: "mcp__git__read_file" gives "read_file", as single underscores
    // do not split. The tested prefix leaves at least the piece "mcp", so last() always has an
    // element.
    const auto pieces = tool.split(u"__", Qt::SkipEmptyParts);
    return pieces.last().toString();
}

// The active wording is preferred to the general one. The first member that is a string wins, even
// when it is empty.
std::optional<QString> todoText(const JSON& item) {
    for (QStringView key : {u"activeForm", u"content", u"description", u"title"}) {
        if (auto text = stringOf(item, key)) return text;
    }
    return std::nullopt;
}

// Strict parsing refuses malformed addresses, and a relative path has no host; both come back
// unchanged so that there is still something to show.
QString fetchHost(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    return host.isEmpty() ? address : host;
}

// Each group gathers the names that different agents give to one kind of tool. Comparison uses the
// normalized name, so "Read", "read_file" and "ReadFile" all become reads, and input is consulted
// only for the matching group. A new tool name must be added in its normalized spelling or it will
// never match.
AgentAction action(QStringView tool, const std::optional<JSON>& input) {
    const QString name = normalizedName(tool.toString().toLower());
    const auto text = [&input](Keys keys) { return trimmedString(keys, input).value_or(QString()); };

    if (isOneOf(name, {u"bash", u"powershell", u"shell", u"runshellcommand", u"shellcommand", u"execute", u"runcommand",
                       u"exec", u"terminal"}))
        return AgentAction::command(commandSummary(text(commandKeys)), trimmedString({u"description"}, input));
    if (isOneOf(name, {u"edit", u"multiedit", u"replace", u"strreplacefile", u"strreplace", u"editfile",
                       u"notebookedit", u"applydiff"}))
        return AgentAction::edit(fileName(input));
    // Patch tools carry no path member here, so the file comes from the first patch header, or is
    // empty without one.
    if (isOneOf(name, {u"applypatch", u"patch"})) return AgentAction::edit(patchFile(text(patchKeys)));
    if (isOneOf(name, {u"write", u"writefile", u"create", u"createfile"})) return AgentAction::write(fileName(input));
    if (isOneOf(name, {u"read", u"readfile", u"view", u"viewfile"})) return AgentAction::read(fileName(input));
    if (isOneOf(name, {u"grep", u"grepsearch", u"searchfilecontent", u"search", u"ripgrep"}))
        return AgentAction::search(text(searchPatternKeys));
    if (isOneOf(name, {u"glob", u"findfiles", u"find", u"finder"}))
        return AgentAction::findFiles(text(filePatternKeys));
    if (isOneOf(name, {u"webfetch", u"fetchurl", u"fetch", u"readwebpage"})) {
        const auto url = trimmedString({u"url"}, input);
        return AgentAction::fetch(url ? fetchHost(*url) : QString());
    }
    if (isOneOf(name, {u"websearch", u"searchweb", u"googlewebsearch"}))
        return AgentAction::webSearch(text({u"query"}));
    if (isOneOf(name, {u"agent", u"task", u"subagent"})) {
        // Without a description the type doubles as the text shown, so a bare call gives
        // "general-purpose" for both.
        const QString type = trimmedString(delegateTypeKeys, input).value_or(u"general-purpose"_s);
        const auto description = trimmedString({u"description"}, input);
        return AgentAction::delegate(description ? commandSummary(*description) : type, type);
    }
    if (isOneOf(name, {u"todowrite", u"writetodos", u"todolist", u"settodolist"}))
        return AgentAction::updatePlan(currentPlanStep(input));
    // Unknown tools keep their original spelling. An MCP tool lands here even if its last part is
    // a known word: "mcp__git__read" normalizes to "mcpgitread", which is not "read".
    return AgentAction::tool(mcpToolName(tool));
}

// An empty result means that the tool asks nothing, and kindOf() then treats the call as an
// ordinary tool. A question tool without text still gives a question, with empty text.
std::optional<AgentActivityDetail> question(QStringView tool, const std::optional<JSON>& input) {
    const QString name = normalizedName(tool.toString().toLower());
    if (isOneOf(name, {u"askuserquestion", u"askuser", u"askuserchoice", u"question"})) {
        const auto questions = input ? (*input)[u"questions"] : std::nullopt;
        // Only the first of several questions is shown; the single "question" member is the
        // fallback for inputs without a list.
        const auto first = questions ? questions->element(0) : std::nullopt;
        auto text = stringOf(first, u"question");
        if (!text) text = stringOf(input, u"question");
        return AgentActivityDetail::question(text.value_or(QString()));
    }
    if (name == u"exitplanmode") return AgentActivityDetail::planReady();
    return std::nullopt;
}

// The level in the hook itself outranks the one in the tool input. Case and surrounding blanks do
// not matter, so " High" counts, while a missing level is not high risk.
bool isHighRisk(const JSON& hook, const std::optional<JSON>& input) {
    auto level = string({u"riskLevel", u"risk_level"}, hook);
    if (!level) level = stringOf(input, u"riskLevel");
    if (!level) level = stringOf(input, u"risk_level");
    return level && AgentText::trimmedBlanks(*level).toLower() == u"high";
}

// A prompt without the opening tag is returned untouched, not even trimmed. The closing tag is
// removed only at the very end, and its absence does not keep the opening one in place.
QString userQuery(const QString& prompt) {
    constexpr QStringView opening = u"<user_query>";
    constexpr QStringView closing = u"</user_query>";
    if (!prompt.startsWith(opening)) return prompt;
    QStringView rest = QStringView(prompt).sliced(opening.size());
    if (rest.endsWith(closing)) rest.chop(closing.size());
    return AgentText::trimmed(rest);
}

// No result means that the hook is not a new prompt; a result without text means that a prompt was
// submitted but its words are unknown. kindOf() reports an event only for the second.
std::optional<PromptSubmission> prompt(const JSON& hook, AgentKind agent) {
    switch (agent) {
    case AgentKind::grok: {
        const auto text = string({u"prompt"}, hook);
        return PromptSubmission{text ? std::optional(userQuery(*text)) : std::nullopt};
    }
    case AgentKind::kimi: {
        // A steering message is not counted as a new prompt. Anything but a true boolean in
        // "is_steer" lets the prompt through.
        if (const auto steer = value({u"is_steer"}, hook); steer && steer->boolean() == true) return std::nullopt;
        const auto parts = hook[u"prompt"];
        // A prompt in parts is joined with one newline between texts, skipping parts that are not
        // objects or have no text. If nothing remains, the submission has no text. A prompt that
        // is not an array is read as a plain string below.
        if (const JSON::Array* elements = parts ? parts->array() : nullptr) {
            QStringList texts;
            for (const JSON& part : *elements) {
                if (!part.object()) continue;
                if (auto text = stringOf(part, u"text")) texts.append(*text);
            }
            const QString joined = texts.join(u'\n');
            return PromptSubmission{joined.isEmpty() ? std::nullopt : std::optional(joined)};
        }
        return PromptSubmission{string({u"prompt"}, hook)};
    }
    case AgentKind::qwen: {
        const auto text = string({u"submitted_prompt"}, hook);
        // For qwen the absence of "submitted_prompt" means no submission; the plain "prompt"
        // member is not used as a substitute.
        if (!text) return std::nullopt;
        return PromptSubmission{text};
    }
    default: return PromptSubmission{string({u"prompt"}, hook)};
    }
}

std::optional<AgentEvent::Kind> notification(const JSON& hook, AgentKind agent) {
    const auto typeText = string({u"notification_type", u"notificationType", u"type"}, hook);
    const std::optional<QString> type = typeText ? std::optional(normalizedName(typeText->toLower())) : std::nullopt;
    const auto message = string({u"message"}, hook);
    const QString lowered = message.value_or(QString()).toLower();

    // For droid the message wording decides and the type is ignored. Waiting for input is tested
    // first, so a message that also mentions approval still ends the turn instead of asking for
    // attention.
    if (agent == AgentKind::droid) {
        if (lowered.contains(u"waiting for your input") || lowered.contains(u"waiting for input"))
            return AgentEvent::TurnInterrupted{};
        if (lowered.contains(u"permission") || lowered.contains(u"approve") || lowered.contains(u"approval"))
            return AgentEvent::AttentionNeeded{message};
        return std::nullopt;
    }
    if (!type) return std::nullopt;
    // This stock message says nothing about what needs permission, so it raises no attention mark.
    // Grok permission prompts with any other text pass on to the test below.
    if (agent == AgentKind::grok && *type == u"permissionprompt" &&
        AgentText::trimmedBlanks(lowered) == u"tool permission requested")
        return std::nullopt;
    if (isOneOf(*type, {u"permissionprompt", u"elicitationdialog", u"elicitationurldialog"}))
        return AgentEvent::AttentionNeeded{message};
    if (*type == u"idleprompt") {
        // An idle prompt from claude is ignored, while for the other agents that reach this point
        // it reports the turn as interrupted.
        if (agent == AgentKind::claude) return std::nullopt;
        return AgentEvent::TurnInterrupted{};
    }
    return std::nullopt;
}

}  // namespace ClaudeHookEvent
