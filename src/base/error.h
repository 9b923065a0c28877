#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <vector>

namespace base {

// An error value with the chain of causes that led to it, outermost first.
class Error {
public:
    explicit Error(std::string message);
    // Another library's error value, by its display text, as the innermost cause.
    template <typename Cause>
        requires requires(const Cause& cause) {
            { cause.display() } -> std::convertible_to<std::string>;
        }
    explicit Error(const Cause& cause) : Error(std::string(cause.display())) {}

    // This error becomes the cause of a new, outer one.
    Error context(std::string message) &&;

    const std::string& message() const { return chain_.front(); }
    const std::vector<std::string>& chain() const { return chain_; }

    // The message and its causes joined by ": ", as printed after "tolvad: ".
    std::string text() const;

    // An operating-system error: the system's description, then " (os error N)".
    static Error os(int error_number);
    // The same as the cause of `message`.
    static Error os(std::string message, int error_number);

private:
    std::vector<std::string> chain_;
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// The display text of an operating-system error number, as in `Error::os`.
std::string os_error_text(int error_number);

}  // namespace base
