#pragma once

#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Json/JSON.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The hook events of the Cursor agent's command-line tool, in Cursor's own format.
namespace CursorHookEvent {

std::optional<AgentEvent> parse(QByteArrayView payload, std::optional<qint32> pid);
AgentEvent event(const JSON& hook, AgentEvent::Kind kind, std::optional<qint32> pid);

}  // namespace CursorHookEvent
