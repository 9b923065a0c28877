#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace hook {

// What "/proc/<pid>/stat" says about a process.
struct ProcessStatus {
    std::int64_t parent = 0;
    bool has_terminal = false;
};

// None when the status cannot be read or parsed.
std::optional<ProcessStatus> process_status(pid_t pid);

// The agent's process id as its rule finds it, or that the event must not be sent at all.
struct AgentPid {
    bool send = true;
    std::optional<std::int32_t> pid;
};

// Reads the agent's own variables from the environment and the parent chain from "/proc".
AgentPid agent_pid(std::string_view agent);

}  // namespace hook
