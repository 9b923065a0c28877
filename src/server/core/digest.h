#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace server {

// Appends each byte as two lower-case hexadecimal digits.
void push_hex(std::span<const unsigned char> bytes, std::string& text);

}  // namespace server

namespace server::handoff {

// The SHA-256 of a file's contents in lower-case hexadecimal; none when it cannot be read.
std::optional<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace server::handoff
