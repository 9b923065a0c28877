#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QString>
#include <QStringList>

#include <optional>

// Reads the agent's own input box off its terminal screen (Claude and Codex draw one).
namespace AgentInputBox {

// The box's lines of text, the prompt glyph dropped; none when no box shows.
std::optional<QStringList> lines(const QString& screen, AgentKind agent);
// Of the recent sends (oldest first), the latest run the box still holds, joined by line
// feeds; the last send when the box shows only a pasted-text placeholder.
std::optional<QString> unsentText(const QString& screen, AgentKind agent, const QStringList& recent);

}  // namespace AgentInputBox
