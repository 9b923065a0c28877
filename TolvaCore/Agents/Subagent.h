#pragma once

#include "TolvaCore/Agents/AgentStatus.h"

#include <QHashFunctions>
#include <QString>

// A secondary agent that the main agent started during its turn.
struct Subagent {
    QString id;
    QString name;     // its type, as reported when it started
    QString summary;  // the task handed to it; empty when unknown
    AgentStatus status = AgentStatus::working;

    friend bool operator==(const Subagent&, const Subagent&) = default;
};

inline std::size_t qHash(const Subagent& subagent, std::size_t seed = 0) {
    return qHashMulti(seed, subagent.id, subagent.name, subagent.summary, subagent.status);
}
