/*
 * Gives agent conversations a JSON form and a hash. Reading and hashing both treat title and
 * directory as optional through the small helpers, while the agent and id must be present.
 */
#include "TolvaCore/AgentConversation.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

namespace {

QString text(const nlohmann::json& in, const char* key)
{
    // Checked before get_ref so that the error names the offending key.
    if (!in.is_string())
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" must be a string", &in);
    // Borrows the stored string instead of copying it; passing the size keeps embedded NULs.
    const auto& utf8 = in.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::optional<QString> optionalText(const nlohmann::json& in, const char* key)
{
    const auto member = in.find(key);
    // Absent and null both read as none, but another non-string value still throws in text().
    if (member == in.end() || member->is_null()) return std::nullopt;
    return text(*member, key);
}

std::size_t hashOptional(std::size_t seed, const std::optional<QString>& value)
{
    // Presence is hashed first, so none and an empty string feed different input to the hash.
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

}  // namespace

std::size_t qHash(const AgentConversation& conversation, std::size_t seed)
{
    seed = qHashMulti(seed, conversation.agent, conversation.id);
    seed = hashOptional(seed, conversation.title);
    return hashOptional(seed, conversation.directory);
}

void to_json(nlohmann::json& out, const AgentConversation& conversation)
{
    out = nlohmann::json::object();
    out["agent"] = conversation.agent;
    out["id"] = conversation.id.toStdString();
    if (conversation.title) out["title"] = conversation.title->toStdString();
    if (conversation.directory) out["directory"] = conversation.directory->toStdString();
}

void from_json(const nlohmann::json& in, AgentConversation& conversation)
{
    if (!in.is_object())
        throw nlohmann::json::type_error::create(302, "an agent conversation must be an object", &in);
    // Decoding into a local leaves the caller's value untouched if a member throws.
    AgentConversation decoded;
    decoded.agent = in.at("agent").get<AgentKind>();
    decoded.id = text(in.at("id"), "id");
    decoded.title = optionalText(in, "title");
    decoded.directory = optionalText(in, "directory");
    conversation = std::move(decoded);
}
