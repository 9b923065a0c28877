#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>

// The command-line coding agents the application knows, in their declared order.
enum class AgentKind {
    claude,
    codex,
    gemini,
    cursor,
    copilot,
    opencode,
    amp,
    qwen,
    kimi,
    droid,
    grok,
    qoder,
    codebuddy,
};

inline constexpr std::array<AgentKind, 13> allAgentKinds = {
    AgentKind::claude,   AgentKind::codex, AgentKind::gemini,    AgentKind::cursor, AgentKind::copilot,
    AgentKind::opencode, AgentKind::amp,   AgentKind::qwen,      AgentKind::kimi,   AgentKind::droid,
    AgentKind::grok,     AgentKind::qoder, AgentKind::codebuddy,
};

// The agent's word on every wire and in every file.
QString rawValue(AgentKind kind);
// Exact, case-sensitive match of a raw word.
std::optional<AgentKind> agentKind(QStringView rawValue);
QString displayName(AgentKind kind);
// Names its process runs under (executable or script package), each owned by one kind.
const QStringList& programNames(AgentKind kind);
// Ten agents imitate the Claude hook payload; codex, gemini and cursor have their own.
bool usesClaudeHookFormat(AgentKind kind);

std::size_t qHash(AgentKind kind, std::size_t seed = 0);

// Coded as a JSON string holding the raw word.
void to_json(nlohmann::json& out, AgentKind kind);
void from_json(const nlohmann::json& in, AgentKind& kind);
