#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

// One conversation of one agent, kept in a terminal's session record so it can be resumed.
struct AgentConversation {
    AgentKind agent = AgentKind::claude;
    QString id;
    std::optional<QString> title;
    std::optional<QString> directory;

    friend bool operator==(const AgentConversation&, const AgentConversation&) = default;
};

std::size_t qHash(const AgentConversation& conversation, std::size_t seed = 0);

// "agent" and "id" always; "title" and "directory" only when present. Decoding takes a
// JSON null like an absent member and ignores other members.
void to_json(nlohmann::json& out, const AgentConversation& conversation);
void from_json(const nlohmann::json& in, AgentConversation& conversation);
