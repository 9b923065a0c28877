// The session's sizes: the one its clients ask for, the reflow that brings the program and
// the terminal to it (apart, on the session pool, while the task serves what leaves the
// terminal alone), and the settling after a client that claimed it leaves.

#include "server/session/state.h"

#include "server/runtime/runtime.h"
#include "server/session/pty.h"

#include <algorithm>
#include <atomic>

namespace server::session {

namespace asio = boost::asio;

Size bounded(Size size) {
    const vt::GridSize grid = vt::bounded_size(size.cols, size.rows);
    size.cols = grid.cols;
    size.rows = grid.rows;
    return size;
}

void State::resize(const Size& wanted) {
    if (wanted.cols == 0 || wanted.rows == 0) return;
    if (wanted.cols != size.cols || wanted.rows != size.rows) clients.tell_size(wanted.cols, wanted.rows);
    size = wanted;
    if (!reflow_due) reflow_due = std::max(Clock::now(), last_reflow + timings.reflow_interval);
}

Size State::begin_reflow() {
    reflow_due.reset();
    if (auto done = set_window_size(master.get(), size.cols, size.rows, size.width, size.height); !done)
        log::warn(log::session, "改伪终端尺寸失败", {{"session", id}, {"err", done.error().text()}});
    captured.reset();
    return size;
}

vt::Result State::reflow_terminal(vt::Terminal& terminal, const Size& size) {
    return terminal.resize(size.cols, size.rows, size.width / size.cols, size.height / size.rows);
}

void State::end_reflow(vt::Result result) {
    if (result != vt::Result::SUCCESS)
        log::warn(log::session, "改终端尺寸失败", {{"session", id}, {"err", vt::code(result)}});
    last_reflow = Clock::now();
    if (reflow_due) reflow_due = std::max(*reflow_due, last_reflow + timings.reflow_interval);
}

void State::settle_size() {
    if (!reflow_due) return;
    const Size reflowed = begin_reflow();
    end_reflow(reflow_terminal(terminal(), reflowed));
}

void State::apply_wanted_size() {
    if (const Size wanted = wanted_size(); wanted != size) resize(wanted);
}

void State::publish_driver() {
    std::optional<std::string> device;
    bool kept = false;
    if (!claims.empty())
        device = claims.back().device;
    else if (size_kept)
        device = published_device, kept = true;
    if (device == published_device && kept == published_kept) return;
    published_device = device;
    published_kept = kept;
    host->driver_changed(id, std::move(device), kept);
}

void State::restore_kept_size() {
    if (!size_kept) return;
    size_kept = false;
    apply_wanted_size();
    publish_driver();
}

void State::set_base_size(const Size& asked) {
    if (asked.cols == 0 || asked.rows == 0) return;
    base_size = bounded(asked);
    if (size_kept)
        restore_kept_size();
    else if (claims.empty() && !settle)
        resize(base_size);
}

void State::size_attach(SessionCommand& command) {
    if (auto* base = std::get_if<AttachBase>(&command)) return set_base_size(base->size);
    auto* claim = std::get_if<AttachClaim>(&command);
    if (!claim) return;
    claim->size = bounded(claim->size);
    if (claim->device) {
        claims.push_back({clients.next_id(), claim->size, claim->device});  // the id attach_claim gives it
        settle.reset();
        size_kept = false;
        if (claim->size != size) resize(claim->size);
        publish_driver();
    }
}

void State::resized(const Resize& message) {
    const std::optional<Size> size = message.size->take();
    if (!size) return;
    const auto claim =
        std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.client == message.client; });
    if (claim != claims.end()) {
        if (size->cols == 0 || size->rows == 0) return;
        Claim moved = *claim;
        claims.erase(claim);
        moved.size = bounded(*size);
        claims.push_back(std::move(moved));
        apply_wanted_size();
        publish_driver();
    } else if (clients.is_base(message.client)) {
        set_base_size(*size);
    }
}

void State::detached(const Detach& message) {
    clients.detach(message.client);
    const auto removed = std::erase_if(claims, [&](const Claim& c) { return c.client == message.client; });
    if (!removed) return;
    if (!claims.empty()) {
        apply_wanted_size();
        publish_driver();
    } else if (host->keep_phone_size()) {
        size_kept = true;
        publish_driver();
    } else {
        settle = Clock::now() + timings.settle;
    }
}

runtime::Task<bool> reflow_apart(State& state, runtime::Receiver<SessionCommand>* intake,
                                 std::optional<SessionCommand>* held) {
    struct Job {
        std::atomic<bool> done = false;
        vt::Result result = vt::Result::SUCCESS;
    };
    auto job = std::make_shared<Job>();
    const Size size = state.begin_reflow();
    asio::post(runtime::Runtime::current().session_pool(),
               [job, terminal = &state.terminal(), size, waker = state.waker] {
                   job->result = State::reflow_terminal(*terminal, size);
                   job->done.store(true);
                   waker->notify();
               });
    const auto executor = co_await asio::this_coro::executor;
    bool open = true;
    while (!job->done.load()) {
        std::size_t taken = 0;
        while (intake && open && !*held && taken < commands_per_turn) {
            std::optional<SessionCommand> command;
            const auto poll = intake->try_receive(command);
            if (poll == runtime::Poll::closed) open = false;
            if (poll != runtime::Poll::ready) break;
            ++taken;
            if (State::leaves_terminal_alone(*command))
                state.take(std::move(*command));
            else
                *held = std::move(command);
        }
        if (job->done.load()) break;
        if (taken == commands_per_turn)
            co_await asio::post(executor, runtime::use_awaitable);
        else
            co_await state.waker->wait();
    }
    state.end_reflow(job->result);
    co_return open;
}

runtime::Task<void> settle_apart(State& state) {
    if (state.reflow_due) co_await reflow_apart(state, nullptr, nullptr);
}

}  // namespace server::session
