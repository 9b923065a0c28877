#pragma once

#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Agents started in a new terminal: the command to type and the prompt, registered under
// the id of the session about to open, handed to its terminal as its startup command and
// TOLVA_PROMPT. The same provider makes a reopened session resume its stored conversation.
// Main thread only.
class AgentLaunches {
public:
    struct Launch {
        QString command;
        QString prompt;
        bool operator==(const Launch&) const = default;
    };
    // Absent providers answer none, empty or false.
    struct Wiring {
        bool isTestRun = false;
        std::function<QHash<QString, QString>(const QUuid&)> sessionEnvironment;
        // The projects model's session with that id.
        std::function<std::optional<Session>(const QUuid&)> storedSession;
        std::function<void(const AgentConversation&, const QUuid&)> beginResume;
        // Whether the agent setup found the agent's program.
        std::function<bool(AgentKind)> isFound;
    };

    static inline const QString promptVariable = QStringLiteral("TOLVA_PROMPT");

    explicit AgentLaunches(Wiring wiring) : wiring_(std::move(wiring)) {}

    // The session id the launch waits under; none when there is nothing to run.
    std::optional<QUuid> launchAgent(std::optional<AgentKind> agent, const QString& prompt,
                                     const std::optional<QString>& setup);
    std::optional<Launch> launch(const QUuid& session) const;

    // The providers and hook of the terminal registry, and the agents a new task may start.
    QMap<QString, QString> environment(const QUuid& session) const;
    std::optional<QString> startupCommand(const QUuid& session) const;
    void startupCommandTyped(const QUuid& session);
    QList<AgentKind> taskAgents() const;

private:
    Wiring wiring_;
    QHash<QUuid, Launch> launches_;
};
