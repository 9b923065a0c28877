#include "server/handoff/upgrade.h"

#include "base/spawn.h"
#include "server/core/descriptor_room.h"
#include "server/handoff/check.h"
#include "server/handoff/descriptors.h"
#include "server/handoff/sessions.h"
#include "server/core/log.h"
#include "server/protocol/handoff.h"
#include "server/daemon/run.h"
#include "vt/snapshot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace server::handoff {

namespace {

using Clock = std::chrono::steady_clock;

// A snapshot goes to the file in pieces of about this size.
constexpr std::size_t snapshot_piece_bytes = 64u << 10;

// From here until the upgrade ends hook messages wait in the socket's backlog, made the
// system's longest, for whichever build serves next; those taken in before get half a second
// to arrive.
runtime::Task<void> wait_for_hook_deliveries(ServerState& state, int hooks_fd) {
    set_listen_queue(hooks_fd, SOMAXCONN);
    state.hook_accepts.pause();
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    while (state.hook_accepts.counted() != 0 && Clock::now() < deadline)
        co_await runtime::sleep_for(std::chrono::milliseconds(10));
}

// The pieces of a capture, each let go before the next is made, then the output the
// terminal had not taken in.
protocol::SnapshotPieces pieces_of(session::HandoffScreen& screen) {
    auto writer = screen.replay ? std::make_shared<vt::ReplayWriter>(std::move(screen.replay)) : nullptr;
    return [writer, unread = std::move(screen.unread_output)]() mutable {
        std::string piece;
        while (writer && piece.empty() && !writer->done()) piece = writer->next(snapshot_piece_bytes);
        return piece.empty() ? std::exchange(unread, {}) : piece;
    };
}

// Writes the records of `stopped`, each session's screen captured, written and let go before
// the next, so that what is held at once is one capture, its record and a piece. Their ids go
// to `handed`, and the descriptors to pass to `passed`; returns how many were written.
runtime::Task<base::Result<std::size_t>> write_records(ServerState& state, protocol::HandoffWriter& writer,
                                                       const std::vector<protocol::SessionHandoff>& stopped,
                                                       std::set<std::string>& handed, std::vector<int>& passed) {
    std::size_t written = 0;
    for (const auto& record : stopped) {
        handed.insert(record.id);
        auto screen = co_await capture_session(state, record.id);
        if (!screen) co_return base::fail(std::move(screen.error()));
        if (!*screen) continue;  // ended since it stopped
        refresh_record(state, (*screen)->record);
        if (auto put = writer.write((*screen)->record, pieces_of(**screen)); !put)
            co_return base::fail(std::move(put.error()));
        passed.push_back((*screen)->record.master_fd);
        ++written;
    }
    co_return written;
}

struct Round {
    std::size_t stopped = 0;
    std::size_t written = 0;
};

// Stops the sessions made since the others were asked, and writes their records.
runtime::Task<base::Result<Round>> write_made_since(ServerState& state, protocol::HandoffWriter& writer,
                                                    std::set<std::string>& handed, std::vector<int>& passed) {
    auto stopped = co_await stop_sessions(state, handed);
    if (!stopped) co_return base::fail(std::move(stopped.error()));
    auto written = co_await write_records(state, writer, *stopped, handed, passed);
    if (!written) co_return base::fail(std::move(written.error()));
    co_return Round{stopped->size(), *written};
}

// Writes the file a session at a time while the daemon goes on serving: the sessions made
// meanwhile are stopped and written in turn. Then the accepts pause, and once no connection
// is in its opening the last sessions made are written and the creation gate closes, so that
// the file has every session and what opens from then on waits for the build that serves
// next. Past the stop limit creations are held at once, so that a stream of new terminals
// cannot hold the upgrade.
runtime::Task<base::Result<std::size_t>> write_sessions(ServerState& state, const std::filesystem::path& path,
                                                        HeldDescriptors held,
                                                        const std::vector<protocol::SessionHandoff>& stopped,
                                                        std::vector<int>& passed) {
    const protocol::Handoff head{protocol::kHandoffVersion, held.daemon_fd, held.hooks_fd, held.lock_fd, {}};
    auto writer = protocol::HandoffWriter::open(path.string(), head);
    if (!writer) co_return base::fail(std::move(writer.error()));
    const auto hold_from = Clock::now() + stop_limit;
    std::set<std::string> handed;
    auto written = co_await write_records(state, *writer, stopped, handed, passed);
    if (!written) co_return base::fail(std::move(written.error()));
    for (Round round{1, 0}; round.stopped != 0 && Clock::now() < hold_from;) {
        auto next = co_await write_made_since(state, *writer, handed, passed);
        if (!next) co_return base::fail(std::move(next.error()));
        round = *next;
        *written += round.written;
    }
    co_await state.openings.pause_and_drain();
    for (;;) {
        auto complete = close_creations(state, handed);
        if (complete) break;
        if (Clock::now() >= hold_from) hold_creations(state);
        auto next = co_await write_made_since(state, *writer, handed, passed);
        if (!next) co_return base::fail(std::move(next.error()));
        // Those left out do not hand over a record: the upgrade would lose them.
        if (next->stopped == 0) co_return base::fail(std::move(complete.error()));
        *written += next->written;
    }
    if (auto finished = writer->finish(); !finished) co_return base::fail(std::move(finished.error()));
    co_return *written;
}

// Lets the descriptors pass and execs; returns only with the error.
base::Error exec_new_program(const std::string& program, const std::filesystem::path& dir,
                             const std::filesystem::path& path, std::size_t sessions, const std::vector<int>& passed) {
    for (int fd : passed)
        if (auto made = set_inheritable(fd, true); !made) return made.error();
    close_others_at_exec(passed);
    log::info(log::core, "exec 新版本", {{"sessions", sessions}, {"program", program}});
    std::string server_word = "server", dir_option = "--dir", dir_text = dir.string();
    std::string handoff_option = "--handoff", path_text = path.string(), program_text = program;
    char* argv[] = {program_text.data(),
                    server_word.data(),
                    dir_option.data(),
                    dir_text.data(),
                    handoff_option.data(),
                    path_text.data(),
                    nullptr};
    // The new build notes the limit its children get from here: its own start sees the raised one.
    std::vector<std::string> environment_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) environment_texts.emplace_back(*entry);
    environment_texts.push_back(started_limit_entry());
    const std::vector<char*> envp = base::null_terminated(environment_texts);
    ::execve(program_text.c_str(), argv, envp.data());
    return base::Error::os(errno).context("exec " + program + " 失败");
}

void undo(const std::vector<int>& passed, const std::filesystem::path& path) {
    for (int fd : passed) (void)set_inheritable(fd, false);
    ::unlink(path.c_str());
}

// Returns only with the error: every session has stopped by now.
runtime::Task<base::Error> write_and_exec(ServerState& state, const std::string& program, HeldDescriptors held,
                                          const std::vector<protocol::SessionHandoff>& stopped,
                                          const std::filesystem::path& path, std::vector<int>& passed) {
    auto sessions = co_await write_sessions(state, path, held, stopped, passed);
    if (!sessions) co_return sessions.error();
    co_return exec_new_program(program, state.dir, path, *sessions, passed);
}

// Returns only when the program did not take over.
runtime::Task<base::Error> hand_over(ServerState& state, const std::string& program, HeldDescriptors held) {
    auto checked = co_await check_new_program(program);
    if (!checked) co_return checked.error();
    log::info(log::core, "换新版本：停下会话", {{"program", program}});
    co_await wait_for_hook_deliveries(state, held.hooks_fd);

    auto stopped = co_await stop_sessions(state);
    if (!stopped) co_return stopped.error();
    const auto path = state.dir / "handoff.json";
    std::vector<int> passed{held.daemon_fd, held.hooks_fd, held.lock_fd};
    base::Error failed = co_await write_and_exec(state, program, held, *stopped, path, passed);
    undo(passed, path);
    resume_sessions(state);
    open_creations(state);
    state.openings.resume();
    co_return failed;
}

runtime::Task<void> upgrade(std::shared_ptr<ServerState> state, std::string program, HeldDescriptors held) {
    const base::Error failed = co_await hand_over(*state, program, held);
    const std::string error = failed.text();
    log::warn(log::core, "没换成新版本，接着跑", {{"error", error}});
    set_listen_queue(held.hooks_fd, hook_backlog);
    state->hook_accepts.resume();
    state->upgrading.store(false);
    send_upgrade_failed(*state, error);
}

}  // namespace

void start_upgrade(const std::shared_ptr<ServerState>& state, UpgradeRequest request,
                   const std::optional<std::filesystem::path>& own_program, HeldDescriptors held) {
    if (!request && !own_program) return;
    const std::string program = request ? *request : own_program->string();
    auto refuse = [&](const std::string& error) {
        log::warn(log::core, "没换成新版本，接着跑", {{"error", error}});
        send_upgrade_failed(*state, error);
    };
    // Sessions handed over by the build before can be stopped only once they run.
    if (state->adopting.load()) return refuse("旧版本交过来的会话还在重建");
    if (state->upgrading.exchange(true)) return refuse("已经在换新版本了");
    runtime::spawn(state->executor, upgrade(state, program, held));
}

}  // namespace server::handoff
