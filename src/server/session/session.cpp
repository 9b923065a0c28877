// The session task: its loop, and the commands it serves itself. The families beside it
// (clients, sizes, prompts and keys, the hand-off) are named in state.h.

#include "server/session/state.h"

#include "server/core/process_info.h"
#include "server/session/command.h"
#include "server/session/process.h"
#include "server/session/pty.h"

#include <signal.h>

#include <algorithm>

namespace server::session {

namespace asio = boost::asio;

State::State(std::string id, TerminalState screen, base::Fd master, pid_t pid, Size size,
             std::shared_ptr<SessionHost> host, SessionTimings timings, runtime::Executor executor,
             std::shared_ptr<InputQueue> queue)
    : id(std::move(id)), screen(std::move(screen)), master(std::move(master)), pid(pid), started(Clock::now()),
      host(std::move(host)), timings(timings), executor(std::move(executor)), input(std::move(queue)),
      reader(std::make_shared<ReaderControl>()), clients(this->executor, this->host->output_budget()),
      size(bounded(size)), base_size(this->size), last_update(started) {}

void State::log_refusal(std::string_view message, std::string_view reason) {
    if (auto held = refusal_lines.admit(log::RepeatLimit::Clock::now()))
        log::info(log::session, message, {{"session", id}, {"reason", reason}, {"held_back", *held}});
}

// ---- title, directory, foreground

void State::refresh() {
    last_update = Clock::now();
    // The raw bytes first: decoding is only worth it once they changed.
    if (terminal().title() != raw_title) {
        raw_title = terminal().title();
        auto title = terminal_title(terminal());
        if (title != last_title) {
            last_title = title;
            host->title_changed(id, std::move(title));
        }
    }
    if (terminal().pwd() != raw_pwd) {
        raw_pwd = terminal().pwd();
        if (auto pwd = terminal_pwd(terminal()); pwd && pwd != last_pwd) {
            last_pwd = pwd;
            if (auto path = cwd_from_url(*pwd)) host->directory_changed(id, std::move(*path));
        }
    }
    const auto group = foreground_group(master.get());
    std::optional<std::string> name = group ? process_name(*group) : std::nullopt;
    if (group != foreground || (group && name != last_process_name)) {
        foreground = group;
        last_process_name = name;
        host->foreground_changed(id, group, group ? process_info(*group) : std::nullopt);
    }
}

// ---- clients

std::expected<std::shared_ptr<const vt::ReplayCapture>, vt::Result> State::capture() {
    settle_size();
    if (auto held = captured.lock()) return held;
    auto taken = vt::capture_replay(terminal());
    if (!taken) return std::unexpected(taken.error());
    const std::size_t bytes = vt::held_bytes(**taken);
    auto shared = runtime::counted(host->output_budget(), std::move(*taken), bytes);
    captured = shared;
    return shared;
}

vt::Terminal& State::changed_terminal() {
    captured.reset();
    return terminal();
}

void State::attach_base(AttachBase message) {
    auto taken = capture();
    if (!taken) log::warn(log::session, "快照失败", {{"session", id}, {"err", vt::code(taken.error())}});
    auto attached = clients.attach_base(taken.value_or(nullptr));
    std::move(message.reply)
        .send(AttachAnswer{std::move(attached.output), input.queue(), attached.id, size.cols, size.rows});
}

void State::attach_claim(AttachClaim message) {
    auto attached = clients.attach_claim(capture().value_or(nullptr));
    std::move(message.reply)
        .send(AttachAnswer{std::move(attached.output), input.queue(), attached.id, size.cols, size.rows});
}

bool State::catching_up() const { return clients.catching_up(!captured.expired()); }

void State::catch_up_clients() {
    const auto screen = [&] { return capture().value_or(nullptr); };
    clients.give_screen(Clients::Behind::reached_loss, screen);
    if (captured.expired()) return;
    clients.give_screen(Clients::Behind::lost_output, screen);
}

// ---- input

void State::typed(Input message) {
    input.queue()->release(input_command_cost);
    if (!clients.is_attached(message.client)) return input.queue()->release(message.bytes.size());
    if (clients.is_base(message.client) && size_kept) restore_kept_size();
    if (auto simple = decode_key(message.bytes)) host->key_typed(id, *simple);
    type(std::move(message.bytes), Room::reserved);
}

void State::type(std::string bytes, Room room) {
    settle_size();
    if (room == Room::reserved)
        input.send_reserved(std::move(bytes));
    else
        input.send(std::move(bytes));
    if (handoff) drain();
}

// ---- output, exit, close

std::size_t State::output(Output& chunk, std::size_t budget) {
    const vt::Terminal::Taken taken = changed_terminal().write(chunk.bytes, budget);
    std::string fed;
    if (taken.bytes == chunk.bytes.size()) {
        fed = std::exchange(chunk.bytes, {});
    } else {
        fed = chunk.bytes.substr(0, taken.bytes);
        chunk.bytes.erase(0, taken.bytes);
    }
    if (*screen.progress != Progress::none) {
        if (*screen.progress != last_progress) {
            last_progress = *screen.progress;
            host->progress_changed(id, last_progress == Progress::active);
        }
        *screen.progress = Progress::none;
    }
    clients.forward(std::move(fed));
    reader->consumed(taken.bytes);
    if (startup && !prompt_seen && !terminal().pwd().empty()) {
        prompt_seen = true;
        const Instant soon = Clock::now() + timings.startup_after_prompt;
        if (!startup_deadline || soon < *startup_deadline) startup_deadline = soon;
    }
    if (Clock::now() - last_update >= timings.refresh_after_output) refresh();
    return taken.bytes + taken.repeated;
}

void State::type_startup() {
    startup_deadline.reset();
    if (auto command = std::exchange(startup, std::nullopt)) {
        log_info("敲启动命令");
        type(*command + "\r");
    }
}

void State::hang_up(int signal) {
    if (signal_child) ::kill(-pid, signal);
    if (foreground) ::kill(-*foreground, signal);
    if (signal_child) ::kill(pid, signal);
}

void State::close() {
    log_info("关会话");
    hang_up(SIGHUP);
    kill_deadline = Clock::now() + timings.kill_after_hangup;
}

void State::child_exited(const ChildExited& message) {
    // A child that ended before a hand-off was waited for by the earlier build; this
    // build's waiter then learns nothing, and the status handed over stands.
    if (exited) return;
    log::info(log::session, "shell 退出了",
              {{"session", id}, {"status", message.status ? std::to_string(*message.status) : "none"}});
    exited = true;
    exit_status = message.status;
    kill_deadline.reset();
    if (!reader_ended) end_deadline = Clock::now() + timings.end_after_exit;
}

// ---- the loop

void State::take(SessionCommand command) {
    if (queued_behind(command))
        from_reader.push_back(std::move(command));
    else
        handle(std::move(command));
}

void State::take_output(std::size_t budget) {
    for (std::size_t taken = 0; !from_reader.empty() && taken < budget;) {
        if (auto* chunk = std::get_if<Output>(&from_reader.front())) {
            taken += output(*chunk, budget - taken);
            if (chunk->bytes.empty()) from_reader.pop_front();
            continue;
        }
        SessionCommand next = std::move(from_reader.front());
        from_reader.pop_front();
        handle(std::move(next));
    }
}

void State::handle(SessionCommand command) {
    std::visit(
        [&]<typename T>(T& message) {
            if constexpr (std::is_same_v<T, ReaderEnded>) {
                reader_ended = reader_stopped = true;
                check_handoff();
            } else if constexpr (std::is_same_v<T, ChildExited>)
                child_exited(message);
            else if constexpr (std::is_same_v<T, ReaderPaused>) {
                reader_stopped = true;
                nudge_deadline.reset();
                check_handoff();
            } else if constexpr (std::is_same_v<T, HandoffBegin>)
                handoff_begin(std::move(message));
            else if constexpr (std::is_same_v<T, HandoffCapture>)
                handoff_capture(std::move(message));
            else if constexpr (std::is_same_v<T, HandoffCancel>)
                handoff_cancel();
            else if constexpr (std::is_same_v<T, WriterDrained>)
                writer_drain_answered();
            else if constexpr (std::is_same_v<T, AttachBase>)
                attach_base(std::move(message));
            else if constexpr (std::is_same_v<T, AttachClaim>)
                attach_claim(std::move(message));
            else if constexpr (std::is_same_v<T, Input>)
                typed(std::move(message));
            else if constexpr (std::is_same_v<T, Resize>)
                resized(message);
            else if constexpr (std::is_same_v<T, Detach>)
                detached(message);
            else if constexpr (std::is_same_v<T, Close>)
                close();
            else if constexpr (std::is_same_v<T, Prompt>)
                prompt(std::move(message));
            else if constexpr (std::is_same_v<T, Keys>)
                keys(std::move(message));
            else if constexpr (std::is_same_v<T, ReadScreen>)
                std::move(message.reply).send(plain_screen_text(terminal()).value_or(""));
            else if constexpr (std::is_same_v<T, RestoreSize>)
                restore_kept_size();
        },
        command);
}

bool State::typing_due(Instant now) const {
    return !handed_over &&
           (due(startup_deadline, now) || (!enter_queue.empty() && enter_queue.front().deadline <= now) ||
            (!key_queue.empty() && key_queue.front().deadline <= now));
}

void State::run_deadlines(Instant now) {
    if (!handed_over) {
        if (due(startup_deadline, now)) type_startup();
        if (!enter_queue.empty() && enter_queue.front().deadline <= now) press_enter();
        if (!key_queue.empty() && key_queue.front().deadline <= now) key_step();
    }
    if (due(end_deadline, now)) end_deadline.reset();
    if (due(kill_deadline, now)) {
        kill_deadline.reset();
        hang_up(SIGKILL);
    }
    if (due(nudge_deadline, now)) nudge();
    if (due(settle, now)) {
        settle.reset();
        apply_wanted_size();
        publish_driver();
    }
    if (due(handoff_deadline, now)) {
        handoff_deadline.reset();
        handoff_limit_passed = true;
        check_handoff();
    }
}

Instant State::earliest(Instant tick) const {
    Instant next = tick;
    auto consider = [&](const Deadline& deadline) {
        if (deadline && *deadline < next) next = *deadline;
    };
    if (!handed_over) {
        consider(startup_deadline);
        if (!enter_queue.empty()) consider(enter_queue.front().deadline);
        if (!key_queue.empty()) consider(key_queue.front().deadline);
    }
    consider(end_deadline);
    consider(kill_deadline);
    consider(nudge_deadline);
    consider(settle);
    consider(reflow_due);
    consider(handoff_deadline);
    return next;
}

void State::end() {
    take_output(SIZE_MAX);  // what the reader handed over reaches the clients before the exit
    clients.end(exit_status.value_or(0));
    host->session_ended(id, exit_status);
}

namespace {

runtime::Task<void> serve_deadlines(State& state, Instant now) {
    if (state.typing_due(now)) co_await settle_apart(state);
    state.run_deadlines(now);
}

// Each turn serves the queued commands first, then a slice of output, and lets the worker
// go between turns while work is left, so that a busy child neither starves its own
// session's input nor any other task.
runtime::Task<void> run(std::unique_ptr<State> state, runtime::Receiver<SessionCommand> commands) {
    auto executor = co_await asio::this_coro::executor;
    auto waker = commands.waker();
    state->waker = waker;
    state->clients.wake(waker);
    runtime::Alarm alarm(executor, waker);
    Instant next_tick = Clock::now();
    std::optional<SessionCommand> after_reflow;  // came while a reflow ran; next in turn
    for (;;) {
        bool commands_left = true;
        for (std::size_t served = 0; served < commands_per_turn; ++served) {
            std::optional<SessionCommand> command = std::exchange(after_reflow, std::nullopt);
            if (!command) {
                const auto poll = commands.try_receive(command);
                if (poll == runtime::Poll::closed) co_return;
                if (poll == runtime::Poll::empty) {
                    commands_left = false;
                    break;
                }
            }
            state->size_attach(*command);
            if (!State::leaves_terminal_alone(*command)) co_await settle_apart(*state);
            state->take(std::move(*command));
            // What fell due before the next command goes first, as keys typed for a request.
            co_await serve_deadlines(*state, Clock::now());
        }
        const Instant now = Clock::now();
        if (now >= next_tick) {
            state->refresh();
            next_tick = now + state->timings.tick;
        }
        co_await serve_deadlines(*state, now);
        if (State::due(state->reflow_due, now)) {
            const bool open = co_await reflow_apart(*state, &commands, &after_reflow);
            if (!open) co_return;
        }
        if (state->catching_up()) {
            co_await settle_apart(*state);
            state->catch_up_clients();
        }
        // From the hand-off's request on the reader's output waits, to go with the capture or,
        // when the hand-off is cancelled, to the terminal: taking it in would only hold up every
        // session of the worker in their stop.
        const bool handing_over = state->handoff || state->handed_over;
        const auto held = handing_over ? std::optional(Instant::max()) : state->clients.output_held_until(now);
        if (!held) state->take_output(output_per_turn);
        if (state->finished()) {
            state->end();
            co_return;
        }
        if (commands_left || after_reflow || (!held && !state->from_reader.empty())) {
            co_await asio::post(executor, runtime::use_awaitable);
            continue;
        }
        Instant wake_at = state->earliest(next_tick);
        if (held && *held < wake_at) wake_at = *held;
        alarm.set(wake_at);
        co_await waker->wait();
    }
}

}  // namespace

base::Result<SessionHandle> start_session(std::unique_ptr<State> state, SessionOpening opening) {
    const SessionHandle& handle = opening.handle;
    if (auto started = start_pty_threads(state->id, state->master.get(), state->pid, state->reader, handle.input,
                                         handle.requests, handle.worker);
        !started)
        return base::fail(std::move(started.error()));
    runtime::spawn_on(handle.worker, run(std::move(state), std::move(opening.commands)));
    return std::move(opening.handle);
}

SessionOpening open_session(runtime::Executor executor) {
    // The task, its channels and timers, and the connections attached to it share one worker.
    auto worker = runtime::session_worker(std::move(executor));
    auto channel = runtime::unbounded_channel<SessionCommand>(worker);
    return SessionOpening{SessionHandle{std::move(channel.sender), std::make_shared<InputQueue>(), worker},
                          std::move(channel.receiver)};
}

base::Result<SessionHandle> spawn(std::string id, const protocol::CreateSession& request, std::uint16_t asked_cols,
                                  std::uint16_t asked_rows, const std::string& hooks_socket,
                                  std::shared_ptr<SessionHost> host, runtime::Executor executor,
                                  SessionTimings timings) {
    const auto [cols, rows] = vt::bounded_size(asked_cols, asked_rows);
    const ChildCommand command = build_command(request, hooks_socket, HostFacts::current());
    auto child = start_child(command, cols, rows);
    if (!child) return base::fail(std::move(child.error()));
    std::string argv;
    for (const auto& arg : command.args) argv += (argv.empty() ? "" : " ") + arg;
    log::info(log::session, "会话开了",
              {{"session", id}, {"pid", child->pid}, {"argv", "[" + argv + "]"}, {"cwd", command.cwd.string()}});
    auto screen = new_terminal(cols, rows);
    if (!screen) return base::fail(base::Error(vt::Error(screen.error())));
    auto opening = open_session(std::move(executor));
    auto state = std::make_unique<State>(std::move(id), std::move(*screen), std::move(child->master), child->pid,
                                         Size{cols, rows, 0, 0}, std::move(host), timings, opening.handle.worker,
                                         opening.handle.input);
    if (request.startup) {
        state->startup = request.startup;
        state->startup_deadline = state->started + timings.startup_limit;
    }
    return start_session(std::move(state), std::move(opening));
}

}  // namespace server::session
