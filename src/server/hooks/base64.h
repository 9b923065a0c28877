#pragma once

// Standard base64 with padding, strict on reading.

#include <optional>
#include <string>
#include <string_view>

namespace server::hooks {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace server::hooks
