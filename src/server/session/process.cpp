#include "server/session/process.h"

#include "base/utf8.h"

namespace server::session {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> cwd_from_url(std::string_view url) {
    bool decode = false;
    if (url.starts_with("file://")) {
        url.remove_prefix(7);
        decode = true;
    } else if (url.starts_with("kitty-shell-cwd://")) {
        url.remove_prefix(18);
    } else {
        return std::nullopt;
    }
    const auto slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    url.remove_prefix(slash);
    if (!decode) return std::string(url);
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hex_value(url[i + 1]) >= 0 && hex_value(url[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2])));
            i += 2;
        } else {
            path.push_back(url[i]);
        }
    }
    if (!is_valid_utf8(path)) return std::nullopt;
    return path;
}

}  // namespace server::session
