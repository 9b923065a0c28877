#include "server/protocol/control_request.h"

namespace protocol {

namespace {

std::size_t size_of(const std::string& text) { return text.size(); }
std::size_t size_of(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

bool ControlRequest::ids_fit() const {
    return std::visit(
        [](const auto& request) {
            bool fits = true;
            if constexpr (requires { request.id; }) fits = fits && size_of(request.id) <= id_limit;
            if constexpr (requires { request.session; }) fits = fits && size_of(request.session) <= id_limit;
            return fits;
        },
        value);
}

Decoded<ControlRequest> ControlRequest::deserialize(std::string_view line) {
    return decode_line<ControlRequest>(line);
}
std::string ControlRequest::serialize() const { return encode_line(*this); }

}  // namespace protocol
