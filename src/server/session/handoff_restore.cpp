// The other end of a hand-off: a session an earlier build stopped, rebuilt around the
// master it inherited, whose child goes on running.

#include "server/session/state.h"

#include "base/base64.h"
#include "server/session/nudge.h"
#include "server/session/pty.h"

#include <signal.h>

namespace server::session {
namespace {

base::Result<TerminalState> restored_terminal(const protocol::SessionHandoff& record) {
    const Size& size = record.size;
    auto screen = new_terminal(size.cols, size.rows);
    if (!screen) return base::fail(base::Error(vt::Error(screen.error())));
    if (size.width != 0 && size.height != 0 && size.cols != 0 && size.rows != 0) {
        const auto resized =
            screen->terminal->resize(size.cols, size.rows, size.width / size.cols, size.height / size.rows);
        if (resized != vt::Result::SUCCESS) return base::fail(base::Error(vt::Error(resized)));
    }
    auto bytes = base::base64_decode(record.snapshot);
    if (!bytes) return base::fail("快照不是 base64");
    if (!bytes->empty()) screen->terminal->write(*bytes);
    *screen->progress = Progress::none;
    return std::move(*screen);
}

bool on_alternate_screen(const vt::Terminal& terminal) {
    for (const std::uint16_t mode : {1049, 1047, 47})
        if (terminal.mode(mode).value_or(false)) return true;
    return false;
}

// Two window-size changes make a full-screen program draw its screen again for the
// restored terminal.
void start_nudge(const State& state) {
    auto started = [&]() -> base::Result<> {
        auto copy = duplicate(state.master.get());
        if (!copy) return base::fail(std::move(copy.error()));
        auto master = std::make_shared<base::Fd>(std::move(*copy));
        return start_named_thread("pty-nudge", [master, size = state.size, pause = state.timings.redraw_pause] {
            nudge_thread(std::move(*master), size, pause);
        });
    }();
    if (!started)
        log::warn(log::session, "没能让全屏程序重画", {{"session", state.id}, {"err", started.error().text()}});
}

}  // namespace

base::Result<SessionHandle> restore(const protocol::SessionHandoff& record, base::Fd master,
                                    std::shared_ptr<SessionHost> host, SessionOpening opening, SessionTimings timings) {
    // The process id comes from a file: only a child of this process is served and signalled.
    // Any other has ended, or was never ours: the session ends at once, without a status.
    const bool ended = record.exited || !is_own_child(record.pid);
    auto screen = restored_terminal(record);
    if (!screen) return base::fail(std::move(screen.error()));
    auto state = std::make_unique<State>(record.id, std::move(*screen), std::move(master), record.pid, record.size,
                                         std::move(host), timings, opening.handle.worker, opening.handle.input);
    const Instant now = state->started;
    if (record.startup) {
        state->startup = record.startup;
        state->startup_deadline = now + (record.prompt_seen ? timings.startup_after_prompt : timings.startup_limit);
    }
    state->prompt_seen = record.prompt_seen;
    state->last_pwd = record.pwd;
    // A group from the file is signalled only while it is still this terminal's foreground.
    if (record.foreground && *record.foreground > 1 && foreground_group(state->master.get()) == record.foreground)
        state->foreground = record.foreground;
    if (record.client_size && *record.client_size != record.size) {
        state->base_size = bounded(*record.client_size);
        state->settle = now + timings.settle;
    }
    if (record.closing && !ended) {
        state->hang_up(SIGHUP);
        state->kill_deadline = now + timings.kill_after_hangup;
    }
    if (ended) {
        state->signal_child = false;
        state->exited = true;
        state->exit_status = record.exited;
        state->end_deadline = now + timings.end_after_exit;
    } else if (on_alternate_screen(state->terminal())) {
        start_nudge(*state);
    }
    return start_session(std::move(state), std::move(opening));
}

}  // namespace server::session
