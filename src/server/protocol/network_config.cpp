#include "server/protocol/network_config.h"

#include <filesystem>

#include "server/protocol/file_io.h"

namespace protocol {

Decoded<Config> Config::deserialize(std::string_view text) { return decode_document<Config>(text); }

std::string Config::serialize() const { return encode_document(*this, true); }

base::Result<> save_config(const std::string& path, const Config& config) {
    return replace_private_file(path, config.serialize(), true);
}

base::Result<std::optional<Config>> read_config(const std::string& path) {
    auto text = read_own_file(path);
    if (!text) {
        // A link in its place is not missing: it is refused like any file that is not ours.
        std::error_code ignored;
        if (std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::not_found)
            return std::optional<Config>();
        return std::unexpected(std::move(text.error()));
    }
    auto config = Config::deserialize(*text);
    if (!config) return base::fail(base::Error(config.error().message).context("network.json 读不懂"));
    return std::optional<Config>(std::move(*config));
}

}  // namespace protocol
