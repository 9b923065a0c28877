#pragma once

#include "TolvaCore/Agents/AgentAction.h"
#include "TolvaCore/Agents/AgentActivityDetail.h"
#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Json/JSON.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The hook events of the Gemini command-line agent.
namespace GeminiHookEvent {

std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid);
AgentEvent event(const JSON& hook, AgentEvent::Kind kind, std::optional<qint32> pid);
AgentAction action(QStringView tool, const std::optional<JSON>& input);
std::optional<AgentActivityDetail> question(QStringView tool, const std::optional<JSON>& input);
// A "ToolPermission" notification, from its details and message.
AgentEvent::Kind permission(const std::optional<JSON>& details, const std::optional<QString>& message);

}  // namespace GeminiHookEvent
