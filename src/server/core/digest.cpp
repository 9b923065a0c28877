#include "server/core/digest.h"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace server {

void push_hex(std::span<const unsigned char> bytes, std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
}

}  // namespace server

namespace server::handoff {

std::optional<std::string> sha256_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = file.gcount();
        if (got > 0)
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    if (file.bad()) return std::nullopt;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    std::string text;
    push_hex(digest, text);
    return text;
}

}  // namespace server::handoff
