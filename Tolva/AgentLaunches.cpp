/*
 * Builds the line a new terminal types first and keeps it, with its prompt, under a fresh session
 * id until it has been typed. Launching stores the entry, environment() and startupCommand() read
 * it without removing it, and startupCommandTyped() drops it. A session without an entry falls
 * back to its stored agent conversation.
 */
#include "Tolva/AgentLaunches.h"

#include "Agents/AgentResume.h"
#include "Projects/TaskSetup.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

std::optional<QUuid> AgentLaunches::launchAgent(std::optional<AgentKind> agent, const QString& prompt,
                                                const std::optional<QString>& setup) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    QStringList parts;
    // Setup comes first: with both parts the line reads "setup && agent", so a failing setup keeps
    // the agent from starting.
    if (setup) parts << shellCommand(*setup);
    if (agent) {
        // Only the variable's name goes into the command; the prompt's text travels through
        // environment().
        const auto variable = prompt.isEmpty() ? std::nullopt : std::optional(promptVariable);
        if (const auto command = AgentResume::launchCommand(*agent, variable)) parts << *command;
    }
    if (parts.isEmpty()) return std::nullopt;
    const QUuid session = QUuid::createUuid();
    launches_.insert(session, Launch{parts.join(QStringLiteral(" && ")), prompt});
    return session;
}

std::optional<AgentLaunches::Launch> AgentLaunches::launch(const QUuid& session) const {
    const auto found = launches_.constFind(session);
    if (found == launches_.constEnd()) return std::nullopt;
    return *found;
}

QMap<QString, QString> AgentLaunches::environment(const QUuid& session) const {
    QMap<QString, QString> environment;
    // Copied first, so that a pending launch's prompt replaces a variable of the same name.
    const auto variables = source_.sessionEnvironment(session);
    for (auto variable = variables.begin(); variable != variables.end(); ++variable)
        environment.insert(variable.key(), variable.value());
    // An empty prompt is still handed over: the agent was asked to start with none.
    if (const auto pending = launch(session)) environment.insert(promptVariable, pending->prompt);
    return environment;
}

std::optional<QString> AgentLaunches::startupCommand(const QUuid& session) const {
    // A pending launch wins over a stored conversation, in a test run too.
    if (const auto pending = launch(session)) return pending->command;
    if (isTestRun_) return std::nullopt;
    const auto stored = source_.storedSession(session);
    if (!stored || !stored->agent) return std::nullopt;
    return AgentResume::command(*stored->agent, stored->directory);
}

void AgentLaunches::startupCommandTyped(const QUuid& session) {
    // Once the entry is gone, a later startupCommand() can't repeat the launch and looks at the
    // stored session instead.
    launches_.remove(session);
    if (isTestRun_) return;
    const auto stored = source_.storedSession(session);
    if (stored && stored->agent) source_.beginResume(*stored->agent, session);
}

QList<AgentKind> AgentLaunches::taskAgents() const {
    QList<AgentKind> agents;
    for (const AgentKind agent : allAgentKinds)
        if (AgentResume::launchCommand(agent, std::nullopt) && source_.isFound(agent)) agents << agent;
    return agents;
}
