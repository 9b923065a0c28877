#pragma once

// A program that reports at full speed: finished commands, progress, pointer shapes and
// titles, each changing with every line, for the tests and benchmarks of the terminal engine.

#include <string>

namespace Testing {

// The reports of one line, two of each kind, the title numbered; the ones a flood ends with.
inline constexpr const char* reportLine = "\\033]133;D;1\\007\\033]9;4;1;50\\007\\033]22;pointer\\007\\033]2;odd\\007"
                                          "\\033]133;D;2\\007\\033]9;4;3\\007\\033]22;text\\007\\033]2;%.0f\\007";
inline constexpr const char* lastReports = "\\033]133;D;7\\007\\033]9;4;0\\007\\033]22;crosshair\\007\\033]2;END\\007";

// Once the file `start` exists in the working folder, `lines` lines of reports (none: without
// end), then the last reports and DONE.
inline std::string reportFlood(long lines, const std::string& start = "go") {
    return "until [ -e " + start + " ]; do sleep 0.05; done; seq -f \"$(printf '%b' '" + reportLine + "')\" 1 " +
           (lines > 0 ? std::to_string(lines) : std::string("inf")) + "; printf '" + lastReports + "DONE'";
}

}  // namespace Testing
