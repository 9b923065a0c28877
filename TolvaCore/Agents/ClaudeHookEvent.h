#pragma once

#include "TolvaCore/Agents/AgentAction.h"
#include "TolvaCore/Agents/AgentActivityDetail.h"
#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Json/JSON.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <initializer_list>
#include <optional>

// The hook payload that Claude Code writes and nine other agents imitate, and the
// helpers every agent's parser shares. Nothing here fails: unusable input gives nothing.
namespace ClaudeHookEvent {

// An ordered list of member names: the first that qualifies wins.
using Keys = std::initializer_list<QStringView>;
// Given a transcript path, the session title stored there.
using TranscriptReader = std::function<std::optional<QString>(const QString& transcriptPath)>;

// One payload of the given agent; an empty reader fills no title from transcripts.
std::optional<AgentEvent> parse(QByteArrayView payload, AgentKind agent, std::optional<qint32> pid,
                                const TranscriptReader& readTranscript = {});

// A string member with at least one character, as received.
std::optional<QString> string(Keys keys, const JSON& hook);
// A member that is a JSON string, empty or not; nothing for any other value.
std::optional<QString> stringOf(const std::optional<JSON>& value, QStringView key);
// A member that is present and not null.
std::optional<JSON> value(Keys keys, const JSON& hook);
// A string member that is not empty once trimmed of whitespace and newlines; trimmed.
std::optional<QString> trimmedString(Keys keys, const std::optional<JSON>& input);

// A payload decoded as an object with a string "hook_event_name" (the other agents' format).
struct NamedHook {
    JSON hook;
    QString name;
};
std::optional<NamedHook> namedHook(QByteArrayView payload);

// Builds the event with the members every Claude-format event carries.
AgentEvent event(AgentEvent::Kind kind, const JSON& hook, AgentKind agent, std::optional<qint32> pid,
                 const std::optional<QString>& agentID, const std::optional<QString>& transcriptPath,
                 const TranscriptReader& readTranscript = {});

QStringList words(QStringView text);
// Keeps ASCII letters and digits only; callers lowercase first.
QString normalizedName(QStringView text);
// The first non-empty line with its whitespace runs collapsed to single blanks.
QString commandSummary(QStringView text);
// The first "*** Update File: ", "*** Add File: " or "*** Delete File: " line of a patch.
struct PatchHeader {
    bool addsFile = false;
    QString file;  // last path component
};
std::optional<PatchHeader> patchHeader(QStringView patch);
// The file of the patch's first header, or the empty string.
QString patchFile(QStringView patch);
// "mcp__server__tool" becomes "tool"; other names stay as they are.
QString mcpToolName(QStringView tool);
std::optional<QString> todoText(const JSON& item);
// The host of an address, percent-encoded; the text itself when it names no host.
QString fetchHost(const QString& address);

AgentAction action(QStringView tool, const std::optional<JSON>& input);
// A question tool's question, or planReady for the plan-approval tool.
std::optional<AgentActivityDetail> question(QStringView tool, const std::optional<JSON>& input);
bool isHighRisk(const JSON& hook, const std::optional<JSON>& input);
QString userQuery(const QString& prompt);

// A prompt event that submits a prompt; text is none when it carried none.
struct PromptSubmission {
    std::optional<QString> text;
    friend bool operator==(const PromptSubmission&, const PromptSubmission&) = default;
};
std::optional<PromptSubmission> prompt(const JSON& hook, AgentKind agent);

std::optional<AgentEvent::Kind> notification(const JSON& hook, AgentKind agent);

}  // namespace ClaudeHookEvent
