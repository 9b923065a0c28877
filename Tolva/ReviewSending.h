#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/ReviewDelivery.h"

class AgentLaunches;
class AgentMonitor;
class AgentSetup;
class ProjectsModel;
class TerminalSessions;

// Review notes sent to an agent: typed into a running one, or handed to a new agent's
// terminal as its starting prompt. Main thread only.
class ReviewSending final : public ReviewDelivery {
public:
    struct Models {
        ProjectsModel& projects;
        TerminalSessions& terminals;
        AgentMonitor& monitor;
        AgentSetup& setup;
        AgentLaunches& launches;
    };

    explicit ReviewSending(Models models) : models_(models) {}

    // The running agents of the workspace's sessions, in their order, and the agents that can be started there.
    ReviewTargets targets(const QUuid& workspace) const override;
    // Why the session's agent can't take notes now; none when it can.
    std::optional<QString> unavailability(const QUuid& session, const std::optional<AgentActivity>& activity) const;
    QFuture<std::optional<QString>> send(const QString& text, const ReviewDestination& destination,
                                         const QUuid& workspace) override;

private:
    Platform::Task<std::optional<QString>> sending(QString text, ReviewDestination destination, QUuid workspace);

    Models models_;
};
