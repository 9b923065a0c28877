#pragma once

#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/ProjectLibrary.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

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
    // What the launches ask of the agents, the projects and the agent setup; each answer
    // left out is none, empty or false.
    class Source {
    public:
        virtual ~Source() = default;
        virtual QHash<QString, QString> sessionEnvironment(const QUuid&) const { return {}; }
        // The projects model's session with that id.
        virtual std::optional<Session> storedSession(const QUuid&) const { return std::nullopt; }
        virtual void beginResume(const AgentConversation&, const QUuid&) {}
        // Whether the agent setup found the agent's program.
        virtual bool isFound(AgentKind) const { return false; }
    };

    static inline const QString promptVariable = QStringLiteral("TOLVA_PROMPT");

    // The source outlives the launches; a test run resumes no stored conversation.
    AgentLaunches(Source& source, bool isTestRun) : source_(source), isTestRun_(isTestRun) {}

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
    Source& source_;
    const bool isTestRun_;
    QHash<QUuid, Launch> launches_;
};
