#include "tolva_hook/agent_pid.h"

#include "tolva_hook/hook_message.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace hook {

namespace {

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool fits_i32(std::int64_t pid) { return pid >= INT32_MIN && pid <= INT32_MAX; }

std::optional<std::int32_t> as_pid(std::int64_t pid) {
    if (!fits_i32(pid)) return std::nullopt;
    return static_cast<std::int32_t>(pid);
}

// The parent's own parent, counted only when it is a real process (above 1).
std::optional<std::int32_t> grandparent(const std::optional<ProcessStatus>& parent) {
    if (!parent || parent->parent <= 1) return std::nullopt;
    return as_pid(parent->parent);
}

}  // namespace

std::optional<ProcessStatus> process_status(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields start after its last ")".
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state, group, session;
    std::int64_t parent = 0, terminal = 0;
    if (!(fields >> state >> parent >> group >> session >> terminal)) return std::nullopt;
    return ProcessStatus{parent, terminal != 0};
}

AgentPid agent_pid(std::string_view agent) {
    pid_t parent_pid = getppid();
    if (agent == "claude") {
        // Other agents run claude's hook entries too; their events are not claude's.
        if (is_set("CURSOR_VERSION") || is_set("GROK_HOOK_EVENT") || is_set("DEVIN_PROJECT_DIR")) return {false, {}};
        const char* value = std::getenv("CLAUDE_PID");
        return {true, value ? parse_decimal_i32(value) : std::nullopt};
    }
    if (agent == "kimi") return {true, as_pid(parent_pid)};
    if (agent == "gemini") {
        const char* relaunch = std::getenv("GEMINI_CLI_NO_RELAUNCH");
        if (relaunch && std::string_view(relaunch) == "true") return {true, grandparent(process_status(parent_pid))};
        return {true, as_pid(parent_pid)};
    }
    if (agent == "codex" || agent == "qwen") {
        // A parent without a terminal is a wrapper the agent runs its hooks through.
        auto parent = process_status(parent_pid);
        if (!parent || parent->has_terminal) return {true, as_pid(parent_pid)};
        if (agent == "codex") return {false, {}};
        return {true, grandparent(process_status(parent_pid))};
    }
    return {true, {}};
}

}  // namespace hook
