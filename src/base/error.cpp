/*
 * Builds errors as a list of messages, outermost first, and words operating-system error numbers.
 */
#include "base/error.h"

#include <cstring>

namespace base {

Error::Error(std::string message) : chain_{std::move(message)} {}

// Callable on an rvalue only, because the chain is moved into the result.
Error Error::context(std::string message) && {
    chain_.insert(chain_.begin(), std::move(message));
    return std::move(*this);
}

std::string Error::text() const {
    std::string out;
    for (const auto& part : chain_) {
        if (!out.empty()) out += ": ";
        out += part;
    }
    return out;
}

Error Error::os(int error_number) { return Error(os_error_text(error_number)); }

// On Linux, "open" with ENOENT reads "open: No such file or directory (os error 2)".
Error Error::os(std::string message, int error_number) { return os(error_number).context(std::move(message)); }

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace base
