#pragma once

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

}  // namespace vt
