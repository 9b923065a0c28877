#pragma once

// Starting a terminal's child on the slave side of a new pseudo-terminal.

#include "base/error.h"
#include "base/fd.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace child {

using Environment = std::map<std::string, std::string>;

// The program, working directory and complete environment of a child.
struct Command {
    std::vector<std::string> args;  // args[0] is the program
    std::filesystem::path cwd;
    Environment env;
    bool operator==(const Command&) const = default;
};

struct StartedChild {
    base::Fd master;  // close-on-exec
    pid_t pid = 0;
};

// Opens a pseudo-terminal of the size (pixels too, when known) and starts the command on its slave side, in a new
// session with the slave as controlling terminal and standard streams, default signal
// handling, no other descriptor and exactly the command's environment. The slave is closed
// here once the child has started. A non-empty `argv0` is what the program gets as its
// name instead of its path (a login shell's "-bash").
base::Result<StartedChild> start_child(const Command& command, std::uint16_t cols, std::uint16_t rows,
                                       const std::string& argv0 = {}, std::uint16_t width = 0,
                                       std::uint16_t height = 0);

// TIOCSWINSZ on the master.
base::Result<> set_window_size(int fd, std::uint16_t cols, std::uint16_t rows, std::uint16_t width,
                               std::uint16_t height);

// TIOCGPGRP on the master; none when there is no foreground group.
std::optional<std::int32_t> foreground_group(int fd);

}  // namespace child
