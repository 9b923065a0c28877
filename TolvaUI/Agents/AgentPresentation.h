#pragma once

#include "TolvaCore/Agents/AgentActivityDetail.h"
#include "TolvaCore/Agents/AgentStatus.h"

#include <QColor>
#include <QString>

class InterfaceStyle;

// How an agent's activity and status read and look wherever an agent is shown.
namespace AgentPresentation {

// One line saying what the agent is doing or waiting for.
QString phrase(const AgentActivityDetail& detail);
QString label(AgentStatus status);
// Follows the style's status colours; the platform's colours without a style. Views
// that show warnings, successes and failures use needsInput, done and failed.
QColor color(AgentStatus status, const InterfaceStyle& style);

// The platform colours the status colours fall back to.
QColor secondaryColor();

}  // namespace AgentPresentation
