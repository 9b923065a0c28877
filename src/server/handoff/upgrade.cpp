#include "server/handoff/upgrade.h"

#include "base/spawn.h"
#include "server/core/descriptor_room.h"
#include "server/handoff/check.h"
#include "server/handoff/descriptors.h"
#include "server/handoff/sessions.h"
#include "server/core/log.h"
#include "server/protocol/handoff.h"
#include "server/core/run.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace server::handoff {

namespace {

using Clock = std::chrono::steady_clock;

// Hook messages being read when the upgrade starts get half a second to arrive.
runtime::Task<void> wait_for_hook_deliveries(ServerState& state) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    while (state.hook_work.in_flight() != 0 && Clock::now() < deadline)
        co_await runtime::sleep_for(std::chrono::milliseconds(10));
}

// Writes the file, lets the descriptors pass and execs; returns only with the error.
Error exec_new_program(const std::string& program, const std::filesystem::path& dir,
                          const std::filesystem::path& path, const protocol::Handoff& handoff,
                          const std::vector<int>& passed) {
    if (auto written = protocol::write_handoff(path.string(), handoff); !written) return written.error();
    for (int fd : passed)
        if (auto made = set_inheritable(fd, true); !made) return made.error();
    close_others_at_exec(passed);
    log::info(log::core, "exec 新版本", {{"sessions", handoff.sessions.size()}, {"program", program}});
    std::string server_word = "server", dir_option = "--dir", dir_text = dir.string();
    std::string handoff_option = "--handoff", path_text = path.string(), program_text = program;
    char* argv[] = {program_text.data(),    server_word.data(), dir_option.data(), dir_text.data(),
                    handoff_option.data(), path_text.data(),   nullptr};
    // The new build notes the limit its children get from here: its own start sees the raised one.
    std::vector<std::string> environment_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) environment_texts.emplace_back(*entry);
    environment_texts.push_back(started_limit_entry());
    const std::vector<char*> envp = null_terminated(environment_texts);
    ::execve(program_text.c_str(), argv, envp.data());
    return Error::os(errno).context("exec " + program + " 失败");
}

void undo(const std::vector<int>& passed, const std::filesystem::path& path) {
    for (int fd : passed) (void)set_inheritable(fd, false);
    ::unlink(path.c_str());
}

// Returns only when the program did not take over.
runtime::Task<Error> hand_over(ServerState& state, const std::string& program, HeldDescriptors held) {
    auto checked = co_await check_new_program(program);
    if (!checked) co_return checked.error();
    log::info(log::core, "换新版本：停下会话", {{"program", program}});
    co_await wait_for_hook_deliveries(state);

    auto records = co_await stop_sessions(state);
    if (!records) co_return records.error();
    if (auto refreshed = refresh_records(state, *records); !refreshed) {
        resume_sessions(state);
        co_return refreshed.error();
    }
    std::vector<int> passed{held.daemon_fd, held.hooks_fd, held.lock_fd};
    for (const auto& record : *records) passed.push_back(record.master_fd);
    const protocol::Handoff handoff{protocol::kHandoffVersion, held.daemon_fd, held.hooks_fd, held.lock_fd,
                                    std::move(*records)};
    const auto path = state.dir / "handoff.json";
    Error failed = exec_new_program(program, state.dir, path, handoff, passed);
    undo(passed, path);
    resume_sessions(state);
    co_return failed;
}

}  // namespace

runtime::Task<void> upgrade(ServerState& state, UpgradeRequest request,
                            const std::optional<std::filesystem::path>& own_program, HeldDescriptors held) {
    if (!request && !own_program) co_return;
    const std::string program = request ? *request : own_program->string();
    const Error failed = co_await hand_over(state, program, held);
    const std::string error = failed.text();
    log::warn(log::core, "没换成新版本，接着跑", {{"error", error}});
    send_upgrade_failed(state, error);
}

}  // namespace server::handoff
