/*
 * Looks up the fixed facts about each agent in one static table, indexed by the enum value.
 * Hashing and JSON output use the raw word, while agentKind searches the table the other way and
 * serves as the word parser for from_json.
 */
#include "TolvaCore/Agents/AgentKind.h"

#include "TolvaCore/Json/RawWordCoding.h"

#include <QHashFunctions>

namespace {

struct KindInfo {
    const char* rawValue;
    const char* displayName;
    QStringList programNames;
};

// Rows must stand in enum order, because info() uses the enum value as the index:
// AgentKind::gemini is 2 and must find the third row. A new kind needs its row at the same
// position here and in allAgentKinds.
const std::array<KindInfo, allAgentKinds.size()>& kindTable() {
    static const std::array<KindInfo, allAgentKinds.size()> table = {{
        {"claude", "Claude Code", {"claude", "claude-code"}},
        {"codex", "Codex", {"codex"}},
        {"gemini", "Gemini CLI", {"gemini", "gemini-cli"}},
        {"cursor", "Cursor CLI", {"cursor-agent"}},
        {"copilot", "Copilot CLI", {"copilot"}},
        {"opencode", "OpenCode", {"opencode", "opencode-ai", "opencode2"}},
        {"amp", "Amp", {"amp"}},
        {"qwen", "Qwen Code", {"qwen", "qwen-code"}},
        {"kimi", "Kimi Code", {"kimi", "kimi-code", "kimi-cli"}},
        {"droid", "Droid", {"droid"}},
        {"grok", "Grok", {"grok"}},
        {"qoder", "Qoder", {"qodercli", "qoderclicn"}},
        {"codebuddy", "CodeBuddy", {"codebuddy", "codebuddy-code"}},
    }};
    return table;
}

const KindInfo& info(AgentKind kind) { return kindTable()[std::size_t(kind)]; }

}  // namespace

QString rawValue(AgentKind kind) { return QString::fromLatin1(info(kind).rawValue); }

std::optional<AgentKind> agentKind(QStringView rawValue) {
    for (AgentKind kind : allAgentKinds) {
        if (rawValue == QLatin1StringView(info(kind).rawValue)) return kind;
    }
    return std::nullopt;
}

QString displayName(AgentKind kind) { return QString::fromLatin1(info(kind).displayName); }

const QStringList& programNames(AgentKind kind) { return info(kind).programNames; }

// Bit n answers for the kind with value n. 0x1FF1 has bits 0 and 4 to 12 set, so bits 1, 2 and 3
// (codex, gemini, cursor) give false. A new kind gives false until its bit is added.
bool usesClaudeHookFormat(AgentKind kind) {
    const auto index = unsigned(kind);
    return index < allAgentKinds.size() && ((0x1FF1u >> index) & 1u) != 0;
}

std::size_t qHash(AgentKind kind, std::size_t seed) { return qHash(QLatin1StringView(info(kind).rawValue), seed); }

void to_json(nlohmann::json& out, AgentKind kind) { out = info(kind).rawValue; }

void from_json(const nlohmann::json& in, AgentKind& kind) { kind = RawWordCoding::decode(in, "agent kind", agentKind); }
