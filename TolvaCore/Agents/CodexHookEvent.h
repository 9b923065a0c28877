#pragma once

#include "TolvaCore/Agents/AgentAction.h"
#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Json/JSON.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>

// The hook events of Codex. Unlike the other parsers it compares names exactly.
namespace CodexHookEvent {

// Given a Codex conversation (thread) id, the thread's name from Codex's session index.
using ThreadNameReader = std::function<std::optional<QString>(const QString& conversationID)>;

// An empty reader gives no titles.
std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid,
                                const ThreadNameReader& readFile = {});

// A non-empty string member of the tool input, trimmed.
std::optional<QString> inputText(QStringView key, const std::optional<JSON>& input);
QString commandSummary(QStringView text);
// A patch that adds a file writes it; one that updates or deletes a file edits it.
AgentAction patchAction(QStringView patch);
std::optional<QString> question(const std::optional<JSON>& input);
AgentAction action(QStringView tool, const std::optional<JSON>& input);

}  // namespace CodexHookEvent
