/*
 * Converts statuses to and from their raw words through one small array, which also feeds hashing
 * and JSON.
 */
#include "TolvaCore/Agents/AgentStatus.h"

#include "TolvaCore/Json/RawWordCoding.h"

#include <QHashFunctions>

namespace {

const char* word(AgentStatus status) {
    // The words must follow the enum order, since the status value is the index: needsInput is 2
    // and picks the third word. Changing a word changes the JSON that is written and accepted.
    static constexpr const char* words[] = {"idle", "working", "needsInput", "done", "failed"};
    return words[std::size_t(status)];
}

}  // namespace

QString rawValue(AgentStatus status) { return QString::fromLatin1(word(status)); }

std::optional<AgentStatus> agentStatus(QStringView rawValue) {
    for (AgentStatus status : allAgentStatuses) {
        if (rawValue == QLatin1StringView(word(status))) return status;
    }
    return std::nullopt;
}

std::size_t qHash(AgentStatus status, std::size_t seed) { return qHash(QLatin1StringView(word(status)), seed); }

void to_json(nlohmann::json& out, AgentStatus status) { out = word(status); }

void from_json(const nlohmann::json& in, AgentStatus& status) {
    status = RawWordCoding::decode(in, "agent status", agentStatus);
}
