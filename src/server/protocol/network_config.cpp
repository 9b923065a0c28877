#include "server/protocol/network_config.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "server/protocol/file_io.h"

namespace protocol {

Decoded<Config> Config::deserialize(std::string_view text) { return decode_document<Config>(text); }

std::string Config::serialize() const { return encode_document(*this, true); }

server::Result<> save_config(const std::string& path, const Config& config) {
    const std::string temporary = std::filesystem::path(path).replace_extension("json.tmp").string();
    const std::string text = config.serialize();
    auto fd = open_private_file(temporary);
    if (!fd) return std::unexpected(std::move(fd.error()));
    if (auto written = write_and_close(*fd, text, true); !written) return written;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return server::fail(server::Error::os(errno));
    return {};
}

server::Result<std::optional<Config>> read_config(const std::string& path) {
    auto text = read_whole_file(path);
    if (!text) {
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored) && !ignored) return std::optional<Config>();
        return std::unexpected(std::move(text.error()));
    }
    auto config = Config::deserialize(*text);
    if (!config) return server::fail(server::Error(config.error().message).context("network.json 读不懂"));
    return std::optional<Config>(std::move(*config));
}

}  // namespace protocol
