#pragma once

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>

// What an agent in a terminal is doing, as the sidebar and agent marks show it.
enum class AgentStatus {
    idle,
    working,
    needsInput,
    done,
    failed,
};

inline constexpr std::array<AgentStatus, 5> allAgentStatuses = {
    AgentStatus::idle, AgentStatus::working, AgentStatus::needsInput, AgentStatus::done, AgentStatus::failed,
};

QString rawValue(AgentStatus status);
std::optional<AgentStatus> agentStatus(QStringView rawValue);

std::size_t qHash(AgentStatus status, std::size_t seed = 0);

void to_json(nlohmann::json& out, AgentStatus status);
void from_json(const nlohmann::json& in, AgentStatus& status);
