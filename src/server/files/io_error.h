#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace server::files {

// A failed file operation: the errno kind and the text the peer is shown.
struct IoError {
    int number = 0;
    std::string text;

    // The system's description of `number`, then " (os error N)".
    static IoError os(int number);
    // An error that carries its own text; `number` still decides its error word.
    static IoError with_text(int number, std::string text);
    // The current errno.
    static IoError last();
};

// The error part of a workspace reply: an error word and, for some words, a detail.
struct Failure {
    std::string error;
    std::optional<std::string> message;

    bool operator==(const Failure&) const = default;
};

// Writes all of `bytes` to a descriptor, retrying interrupted and partial writes.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

// The reply of a failed file operation, in the small vocabulary the application matches on.
Failure io_error_code(const IoError& error);

}  // namespace server::files
