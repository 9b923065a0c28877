/*
 * Describes one report as an agent, a kind and optional context. The kind is a variant that holds
 * the data only its own case has, while the optionals hold what any report may add.
 * AgentHookMessage::decode delivers such events, and AgentActivity::reduce consumes them, using
 * subagentID to choose between its main and sub-agent handling. The equality operators on the
 * nested types are what make the whole event comparable.
 */
#pragma once

#include "TolvaCore/Agents/AgentAction.h"
#include "TolvaCore/Agents/AgentActivityDetail.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

// One hook event of any agent, in the application's own vocabulary.
struct AgentEvent {
    // In AgentActivity::reduce, a main agent's end with switching false drops the activity, while
    // true empties it and keeps it for the next conversation.
    struct SessionEnded {
        bool switching;  // the agent stays and moves to another conversation
        friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
    };
    struct ToolStarted {
        AgentAction action;
        friend bool operator==(const ToolStarted&, const ToolStarted&) = default;
    };
    // A permission ask is cleared by comparing actions, as there is no request id. The action
    // therefore has to equal the one in the earlier PermissionRequested.
    struct ToolFinished {
        AgentAction action;
        // AgentActivity reads this only for delegations, where false marks the matching sub-agent
        // as failed.
        bool succeeded;
        friend bool operator==(const ToolFinished&, const ToolFinished&) = default;
    };
    struct PermissionRequested {
        AgentAction action;
        QString tool;
        friend bool operator==(const PermissionRequested&, const PermissionRequested&) = default;
    };
    // The detail is displayed as it comes, so whoever builds the event decides how the wait is
    // presented.
    struct InputRequested {
        AgentActivityDetail detail;
        friend bool operator==(const InputRequested&, const InputRequested&) = default;
    };
    // Weaker than InputRequested: AgentActivity ignores it while something is already waiting.
    struct AttentionNeeded {
        std::optional<QString> message;
        friend bool operator==(const AttentionNeeded&, const AttentionNeeded&) = default;
    };
    // The full closing text; turnSummary cuts it down to one line later.
    struct TurnFinished {
        std::optional<QString> message;
        friend bool operator==(const TurnFinished&, const TurnFinished&) = default;
    };
    struct TurnFailed {
        std::optional<QString> message;
        friend bool operator==(const TurnFailed&, const TurnFailed&) = default;
    };
    // The id identifies the entry in later events; the type helps to find the delegation whose
    // task becomes its summary.
    struct SubagentStarted {
        QString id;
        QString type;
        friend bool operator==(const SubagentStarted&, const SubagentStarted&) = default;
    };
    struct SubagentFinished {
        QString id;
        friend bool operator==(const SubagentFinished&, const SubagentFinished&) = default;
    };
    struct CompactionFinished {
        // True leaves the agent idle afterwards; false means the running turn goes on.
        bool manual;
        friend bool operator==(const CompactionFinished&, const CompactionFinished&) = default;
    };
    struct SessionStarted {
        friend bool operator==(const SessionStarted&, const SessionStarted&) = default;
    };
    struct PromptSubmitted {
        friend bool operator==(const PromptSubmitted&, const PromptSubmitted&) = default;
    };
    // Has an effect only while the activity needs input.
    struct InputReceived {
        friend bool operator==(const InputReceived&, const InputReceived&) = default;
    };
    struct TurnInterrupted {
        friend bool operator==(const TurnInterrupted&, const TurnInterrupted&) = default;
    };
    struct CompactionStarted {
        friend bool operator==(const CompactionStarted&, const CompactionStarted&) = default;
    };

    using Kind =
        std::variant<SessionEnded, ToolStarted, ToolFinished, PermissionRequested, InputRequested, AttentionNeeded,
                     TurnFinished, TurnFailed, SubagentStarted, SubagentFinished, CompactionFinished, SessionStarted,
                     PromptSubmitted, InputReceived, TurnInterrupted, CompactionStarted>;

    AgentKind agent = AgentKind::claude;
    // Left unset, this is the first alternative, a SessionEnded with switching false, which reduce
    // takes as the end of the session. Every producer has to set it, and reordering Kind changes
    // this default.
    Kind kind{};
    // An event without this id matches any conversation of the same agent in
    // AgentActivity::accepts.
    std::optional<QString> conversationID{};
    std::optional<qint32> processID{};
    std::optional<QString> subagentID{};  // set when a sub-agent, not the main agent, reported it
    std::optional<QString> title{};
    // AgentActivity takes it over only with a PromptSubmitted from the main agent.
    std::optional<QString> prompt{};
    std::optional<QString> directory{};
    std::optional<QString> transcriptPath{};
    std::optional<QString> model{};

    friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

// The kinds after which the user counts the agent as last active.
inline bool stampsActivity(const AgentEvent::Kind& kind) {
    // Tool, compaction and sub-agent lifecycle kinds are left out, so a long turn counts at its
    // prompt, its waits and its end, not at each step. Only the kind is examined, so a permission
    // request from a sub-agent counts as well.
    return std::holds_alternative<AgentEvent::PermissionRequested>(kind) ||
           std::holds_alternative<AgentEvent::InputRequested>(kind) ||
           std::holds_alternative<AgentEvent::AttentionNeeded>(kind) ||
           std::holds_alternative<AgentEvent::TurnFinished>(kind) ||
           std::holds_alternative<AgentEvent::TurnFailed>(kind) ||
           std::holds_alternative<AgentEvent::PromptSubmitted>(kind);
}
