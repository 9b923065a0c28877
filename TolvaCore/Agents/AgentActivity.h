#pragma once

#include "TolvaCore/Agents/AgentAction.h"
#include "TolvaCore/Agents/AgentActivityDetail.h"
#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/AgentEvent.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Agents/Subagent.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

// What is known about the agent in one terminal, folded from its events and typed keys.
class AgentActivity {
public:
    using Detail = AgentActivityDetail;

    // Who an activity that needs input waits for: the main agent or one sub-agent.
    struct Waiter {
        std::optional<QString> subagentID;  // none for the main agent
        static Waiter main() { return {}; }
        static Waiter subagent(QString id) { return {std::move(id)}; }
        friend bool operator==(const Waiter&, const Waiter&) = default;
    };
    // A permission request not yet answered.
    struct Ask {
        Waiter waiter;
        AgentAction action;
        QString tool;
        friend bool operator==(const Ask&, const Ask&) = default;
    };
    // A delegation announced by the main agent whose sub-agent has not started yet.
    struct Delegation {
        QString task;
        QString type;
        friend bool operator==(const Delegation&, const Delegation&) = default;
    };

    AgentKind agent;
    std::optional<QString> title;
    std::optional<QString> prompt;
    AgentStatus status = AgentStatus::idle;
    std::optional<Detail> detail;
    std::vector<Subagent> subagents;
    bool isUnread = false;
    std::optional<QString> conversationID;
    std::optional<qint32> processID;
    std::optional<QString> directory;       // the first one reported
    std::optional<QString> transcriptPath;  // the last one reported
    std::optional<QString> model;
    std::optional<QDateTime> lastActivity;  // stamped by the owner, never by the reducer

    explicit AgentActivity(AgentKind agent, std::optional<QString> title = std::nullopt,
                           std::optional<QString> prompt = std::nullopt, AgentStatus status = AgentStatus::idle,
                           std::optional<Detail> detail = std::nullopt, std::vector<Subagent> subagents = {},
                           bool isUnread = false, std::optional<QString> conversationID = std::nullopt,
                           std::optional<qint32> processID = std::nullopt,
                           std::optional<QString> directory = std::nullopt,
                           std::optional<QString> transcriptPath = std::nullopt);
    // A terminal that resumes a stored conversation: idle until its agent reports.
    explicit AgentActivity(const AgentConversation& conversation);

    // The next activity after one event; none when the main agent's session ended.
    // focused: the user is looking at the terminal, so a turn that ends now is seen.
    static std::optional<AgentActivity> reduce(std::optional<AgentActivity> previous, const AgentEvent& event,
                                               bool focused);

    std::optional<AgentConversation> conversation() const;
    bool isActive() const { return status == AgentStatus::working || status == AgentStatus::needsInput; }
    bool accepts(const AgentEvent& event) const;
    void markRead() { isUnread = false; }
    // Ends a running turn as interrupted.
    void settle();
    // The user answered what the activity waited for.
    void resume();
    // One key typed into the terminal.
    void handleSignal(QStringView key);

    const std::optional<Waiter>& waiter() const { return waiter_; }
    const std::vector<Ask>& asks() const { return asks_; }

    friend bool operator==(const AgentActivity&, const AgentActivity&) = default;

private:
    std::optional<Waiter> waiter_;
    std::vector<Ask> asks_;  // oldest first; the first is the one shown
    std::vector<Delegation> pendingDelegations_;

    void applyMain(const AgentEvent::Kind& kind, const AgentEvent& event, bool focused);
    void applySubagent(const AgentEvent::Kind& kind, const QString& subagent);
    void reset();
    void addAsk(Ask ask);
    bool showNextAsk();
    void advanceAsks();
    void removeFirstAsk(const Waiter& waiter, const AgentAction& action);
    void finishTurn(AgentStatus finished, std::optional<Detail> finalDetail, bool focused);
    QString takeDelegation(const QString& type);
    void keepWorkingSubagents();
};

// The one-line summary of a turn's closing message, without markdown marks.
std::optional<QString> turnSummary(QStringView message);

// The folder a session's agent works in: the one its hooks report when known (it may have
// been started with "cd elsewhere && agent"), else the session's own directory.
QString workingFolder(const std::optional<AgentActivity>& activity, const QString& sessionDirectory);
