#pragma once

#include <cstdint>
#include <string>

namespace vt {

// Result codes of the engine's calls; 0 is success, failures are negative.
enum class Result : int {
    SUCCESS = 0,
    OUT_OF_MEMORY = -1,
    INVALID_VALUE = -2,
    OUT_OF_SPACE = -3,
    NO_VALUE = -4,
    IO_ERROR = -5,
    LIMIT_EXCEEDED = -6,
    REJECTED = -7,
};

inline int code(Result result) { return static_cast<int>(result); }

// A call of the engine that failed, by the code it returned: an error value of its own,
// which the session's errors carry as their cause.
class Error {
public:
    explicit Error(std::int32_t code) : code_(code) {}
    explicit Error(Result result) : code_(vt::code(result)) {}

    std::int32_t code() const { return code_; }
    std::string display() const { return "libghostty-vt 返回 " + std::to_string(code_); }
    std::string debug() const { return "Error(" + std::to_string(code_) + ")"; }

private:
    std::int32_t code_;
};

}  // namespace vt
