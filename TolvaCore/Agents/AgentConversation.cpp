/*
 * Hashes a conversation and converts it to and from JSON, in free functions that Qt containers and
 * nlohmann::json find by argument-dependent lookup. The hash covers the same four fields as the
 * equality operator, as it must for equal conversations to hash alike.
 */
#include "TolvaCore/Agents/AgentConversation.h"

#include "TolvaCore/Json/JsonCoding.h"

#include <QHashFunctions>

namespace {

// Mixes in the presence flag first, so an absent value and an empty string take different paths.
std::size_t hashOptional(std::size_t seed, const std::optional<QString>& value) {
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

}  // namespace

std::size_t qHash(const AgentConversation& conversation, std::size_t seed) {
    seed = qHashMulti(seed, conversation.agent, conversation.id);
    seed = hashOptional(seed, conversation.title);
    return hashOptional(seed, conversation.directory);
}

void to_json(nlohmann::json& out, const AgentConversation& conversation) {
    out = nlohmann::json::object();
    out["agent"] = conversation.agent;
    out["id"] = conversation.id;
    JsonCoding::setOptional(out, "title", conversation.title);
    JsonCoding::setOptional(out, "directory", conversation.directory);
}

void from_json(const nlohmann::json& in, AgentConversation& conversation) {
    JsonCoding::expectObject(in, "an agent conversation");
    // The new value is built completely before it is assigned, so an exception while reading a
    // member leaves the target unchanged.
    conversation = AgentConversation{
        JsonCoding::required<AgentKind>(in, "agent"),
        JsonCoding::required<QString>(in, "id"),
        JsonCoding::optional<QString>(in, "title"),
        JsonCoding::optional<QString>(in, "directory"),
    };
}
