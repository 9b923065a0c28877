/*
 * Both directions of the line codec are instantiated here from the schema templates, while name_of
 * reads the JSON itself, without the schema.
 */
#include "server/protocol/control_request.h"

namespace protocol {

std::optional<ControlRequest::Name> ControlRequest::name_of(std::string_view line) {
    auto value = read_json(line);
    if (!value) return std::nullopt;
    const auto* members = value->object();
    if (!members) return std::nullopt;
    const std::string *type = nullptr, *id = nullptr;
    for (const auto& member : *members) {
        if (member.name == tag_member)
            type = member.value.string();
        else if (member.name == "id" || member.name == "hash")
            id = member.value.string();
    }
    // The pointers refer into value, so Name copies both strings before it goes. A line with
    // neither id nor hash, such as a close, gives nullopt.
    if (!type || !id || id->size() > bounds::id.bytes) return std::nullopt;
    return Name{*type, *id};
}

Decoded<ControlRequest> ControlRequest::deserialize(std::string_view line) { return decode_line<ControlRequest>(line); }
std::string ControlRequest::serialize() const { return encode_line(*this); }

}  // namespace protocol
