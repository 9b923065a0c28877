#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>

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
// the sessions of no task). Main thread only.
class ReviewDelivery {
public:
    virtual ~ReviewDelivery() = default;
    virtual ReviewTargets targets(const QUuid& workspace) const = 0;
    // None on success, else the sentence for the user.
    virtual QFuture<std::optional<QString>> send(const QString& text, const ReviewDestination& destination,
                                                 const QUuid& workspace) = 0;
};
