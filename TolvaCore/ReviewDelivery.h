#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

// A running agent that review notes can be sent to.
struct ReviewAgent {
    QUuid id;  // the session's
    AgentKind agent;
    QString title;
    QString detail;
    std::optional<QString> unavailable;  // why it can't take the notes now
    bool operator==(const ReviewAgent&) const = default;
};

struct ReviewTargets {
    QList<ReviewAgent> running;
    QList<AgentKind> newAgents;
    bool operator==(const ReviewTargets&) const = default;
};

// A running session, or a new session of an agent.
using ReviewDestination = std::variant<QUuid, AgentKind>;

// How the review views reach the agents of a workspace (a task's id, or a project's for
// the sessions of no task). Main thread only; `send` answers none on success, else the
// sentence for the user.
struct ReviewDelivery {
    std::function<ReviewTargets(const QUuid& workspace)> targets;
    std::function<QFuture<std::optional<QString>>(const QString& text, const ReviewDestination& destination,
                                                  const QUuid& workspace)>
        send;
};
