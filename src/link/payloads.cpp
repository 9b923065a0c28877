#include "link/payloads.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string_view>
#include <vector>

namespace machine_link {
namespace {

using nlohmann::json;

// Parses JSON and refuses an object that names a member twice.
base::Result<json> parse_strict(ByteView payload) {
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case json::parse_event_t::object_end: open_objects.pop_back(); break;
        case json::parse_event_t::key:
            if (!open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
                duplicate = parsed.get<std::string>();
            }
            break;
        default: break;
        }
        return true;
    };
    json value = json::parse(payload.begin(), payload.end(), watch, false);
    if (value.is_discarded()) return base::fail("not valid JSON");
    if (duplicate) return base::fail("duplicate field `" + *duplicate + "`");
    if (!value.is_object()) return base::fail("not a JSON object");
    return value;
}

// A member that must be text when it is there.
base::Result<std::optional<std::string>> optional_text(const json& object, const char* member) {
    auto it = object.find(member);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) return base::fail(std::string("`") + member + "` is not text");
    return it->get<std::string>();
}

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Bytes encode_device_hello(const DeviceHello& hello) {
    nlohmann::ordered_json object{{"name", hello.name}};
    if (hello.offer) object["offer"] = *hello.offer;
    return to_bytes(dump(object));
}

base::Result<DeviceHello> decode_device_hello(ByteView payload) {
    auto value = parse_strict(payload);
    if (!value) return std::unexpected(std::move(value).error());
    auto name = optional_text(*value, "name");
    if (!name) return std::unexpected(std::move(name).error());
    auto offer = optional_text(*value, "offer");
    if (!offer) return std::unexpected(std::move(offer).error());
    return DeviceHello{name->value_or(""), *offer};
}

Bytes encode_welcome(const Welcome& welcome) {
    nlohmann::ordered_json object{
        {"device", welcome.device},
        {"hostname", welcome.hostname},
        {"name", welcome.name},
        {"protocol", 1},
    };
    if (welcome.pending) object["pending"] = true;
    return to_bytes(dump(object));
}

base::Result<Welcome> decode_welcome(ByteView payload) {
    json value = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return base::fail("the welcome is not a JSON object");
    auto text = [&](const char* member) -> std::optional<std::string> {
        auto it = value.find(member);
        if (it == value.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto device = text("device");
    if (!device) return base::fail("the welcome names no device");
    auto pending = value.find("pending");
    return Welcome{*device, text("hostname").value_or(""), text("name").value_or(""),
                   pending != value.end() && pending->is_boolean() && pending->get<bool>()};
}

}  // namespace machine_link
