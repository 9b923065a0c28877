#include "server/session/session.h"

#include "base/base64.h"
#include "server/core/log.h"
#include "server/session/command.h"
#include "server/core/process_info.h"
#include "server/session/process.h"
#include "server/session/pty.h"
#include "server/session/nudge.h"
#include "server/session/screen.h"
#include "server/session/threads.h"
#include "vt/paste.h"
#include "vt/snapshot.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace server::session {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Deadline = std::optional<Instant>;

// A size within the terminal's limits: whoever asks for more gets the largest screen, and
// the program, the screen and the clients all see that one.
Size bounded(Size size) {
    const vt::GridSize grid = vt::bounded_size(size.cols, size.rows);
    size.cols = grid.cols;
    size.rows = grid.rows;
    return size;
}

// A client further behind than this holds the session's output back while it keeps reading
// and no other client keeps up: a lone reader is paced instead of losing output, and the
// fastest client sets the pace, never a slower one beside it, nor one that stood still for
// `client_stall`.
constexpr std::size_t client_pace_bytes = 1u << 20;

// What a queued message costs its client: its bytes and its place in the queue, so that a
// storm of sizes counts like output.
std::size_t queued_bytes(const ClientQueued& message) {
    const auto* output = std::get_if<ClientOutput>(&message);
    return sizeof(ClientQueued) + (output ? output->bytes->size() : 0);
}

// Where a client's output goes, with how far behind the client is.
struct ClientSink {
    runtime::Sender<ClientQueued> sender;
    std::shared_ptr<ClientBacklog> backlog;
    std::size_t counted = 0, dropped = 0;  // of what was queued in all

    // False when the client is gone or shed, its queue let go of. Past its own bound the
    // client loses its queue instead (see lose_queue), and its output waits for the screen.
    // A size replaces one the client has not taken yet.
    bool send(ClientQueued message) {
        if (backlog->is_shed()) {
            sender.take_queued();
            return false;
        }
        if (const auto* size = std::get_if<ClientSize>(&message); size && !backlog->size.put(*size)) return true;
        const bool output = std::holds_alternative<ClientOutput>(message);
        const std::size_t bytes = queued_bytes(message);
        if (backlog->lost.load() && output) return forfeit(bytes);
        if (backlog->queued.load() + bytes > client_output_budget) {
            lose_queue();
            if (output) return forfeit(bytes);
        }
        return queue(std::move(message));
    }

    bool forfeit(std::size_t bytes) {
        backlog->forfeited.fetch_add(bytes);
        return true;
    }

    // What the client has taken so far.
    std::size_t progress() const { return counted - dropped - backlog->queued.load(); }
    // Whether it can take output now, and whether it keeps up with it.
    bool taking() const { return !backlog->is_shed() && !backlog->lost.load(); }
    bool keeps_up() const { return backlog->queued.load() <= client_pace_bytes; }

    // Drops what waits for the client but the size it was last told, and asks for the screen
    // in the place of the output lost (once: a client already lost still has its mark, or
    // already asked).
    void lose_queue() {
        const bool asked_before = backlog->lost.exchange(true);
        auto taken_back = sender.take_queued();
        std::size_t bytes = 0;
        std::optional<ClientSize> told;
        bool had_mark = false;
        for (const auto& message : taken_back) {
            bytes += queued_bytes(message);
            if (const auto* size = std::get_if<ClientSize>(&message)) told = *size;
            if (const auto* replay = std::get_if<ClientReplay>(&message); replay && replay->screen)
                backlog->replay_held.fetch_sub(vt::held_bytes(*replay->screen));
            had_mark = had_mark || std::holds_alternative<ClientCatchUp>(message) ||
                       std::holds_alternative<ClientReplay>(message);
        }
        backlog->queued.fetch_sub(bytes);
        forfeit(bytes);
        dropped += bytes;
        if (told) queue(*told);
        if (!asked_before || had_mark) queue(ClientCatchUp{});
    }

    // False when the client is gone.
    bool queue(ClientQueued message) {
        const std::size_t bytes = queued_bytes(message);
        // Something begins to wait for a client that had nothing: it stands still from now.
        if (backlog->queued.fetch_add(bytes) == 0 && backlog->replay_held.load() == 0) backlog->moved();
        counted += bytes;
        return !sender.try_send(std::move(message)).has_value();
    }

    // The screen in the place of the lost output; what comes after it is queued again. A
    // client that has not reached the point where it lost output yet is given the screen
    // there instead.
    void catch_up(std::shared_ptr<const vt::ReplayCapture> screen) {
        if (!backlog->wants_screen.load()) {
            auto taken_back = sender.take_queued();
            for (auto& message : taken_back) {
                const std::size_t bytes = queued_bytes(message);
                if (!std::holds_alternative<ClientCatchUp>(message)) {
                    sender.try_send(std::move(message));
                    continue;
                }
                backlog->queued.fetch_sub(bytes);
                dropped += bytes;
            }
        }
        backlog->wants_screen.store(false);
        backlog->lost.store(false);
        if (screen) backlog->replay_held.fetch_add(vt::held_bytes(*screen));
        queue(ClientReplay{std::move(screen)});
    }
};

struct Client {
    std::uint64_t id = 0;
    ClientSink sink;
    // The client's progress as last seen, and since when it has stood there.
    std::size_t taken = 0;
    Instant taken_since = Clock::now();
};

// How much a session task does in one turn before other tasks of its worker get theirs:
// the commands queued for it first, then a slice of its child's output.
constexpr std::size_t commands_per_turn = 64;
constexpr std::size_t output_per_turn = 64u << 10;

struct Claim {
    std::uint64_t client = 0;
    Size size;
    std::optional<std::string> device;
};

struct EnterStep {
    std::string prompt_id;
    Instant deadline;
    std::optional<std::int32_t> expect;
};

struct KeyRequest {
    runtime::Queue<Key> keys;
    std::vector<std::string> screen;
    std::size_t screen_bytes = 0;
    std::optional<std::int32_t> expect;
    Instant deadline;
    runtime::OneshotSender<std::optional<std::string>> reply;
    bool started = false;
};

struct State {
    std::string id;
    TerminalState screen;
    base::Fd master;
    pid_t pid = 0;
    Instant started;
    std::shared_ptr<SessionHost> host;
    SessionTimings timings;
    runtime::Executor executor;
    std::shared_ptr<runtime::Notify> waker;  // the task's, once it runs
    InputSender input;
    std::shared_ptr<ReaderControl> reader;
    // Of the terminal as it stands, while a client's replay still holds it: an idle session
    // keeps no copy of its screen.
    std::weak_ptr<const vt::ReplayCapture> captured;
    // What the reader sent (output, then its pause or its end), in its order, until the loop
    // takes it in: commands behind it are served first.
    runtime::Queue<SessionCommand> from_reader;

    // Clients and sizes.
    std::vector<Client> clients;
    std::vector<Claim> claims;
    std::optional<Client> base_client;
    Size size, base_size;
    std::uint64_t next_client = 0;
    std::optional<std::string> published_device;
    bool published_kept = false;
    bool size_kept = false;
    Deadline settle;
    Instant last_reflow{};
    Deadline reflow_due;  // a reflow to `size` waits for its turn

    runtime::Queue<EnterStep> enter_queue;
    runtime::Queue<KeyRequest> key_queue;
    std::size_t key_screen_bytes = 0;  // of the queued requests

    std::optional<std::string> startup;
    Deadline startup_deadline;
    std::optional<std::string> last_process_name, last_pwd, last_title;
    std::string raw_title, raw_pwd;  // as the terminal holds them, before decoding
    std::optional<std::int32_t> foreground;
    bool exited = false;
    std::optional<std::int32_t> exit_status;
    Instant last_update;
    Deadline end_deadline, kill_deadline, nudge_deadline, handoff_deadline;
    std::optional<runtime::OneshotSender<protocol::SessionHandoff>> handoff;
    // False for a child an earlier build already waited for: its process id is only a
    // number from a file and may name another process by now.
    bool signal_child = true;
    std::size_t drains_pending = 0;  // drain markers the writer has not answered yet
    // The record went out: nothing more is typed until the hand-off is cancelled, since the
    // next build would not know of it.
    bool handed_over = false;
    std::vector<Prompt> held_prompts;
    bool reader_stopped = false, writer_drained = false, handoff_limit_passed = false, prompt_seen = false,
         reader_ended = false;
    Progress last_progress = Progress::none;

    State(std::string id, TerminalState screen, base::Fd master, pid_t pid, Size size, std::shared_ptr<SessionHost> host,
          SessionTimings timings, runtime::Executor executor, std::shared_ptr<InputQueue> queue)
        : id(std::move(id)), screen(std::move(screen)), master(std::move(master)), pid(pid),
          started(Clock::now()), host(std::move(host)), timings(timings), executor(std::move(executor)),
          input(std::move(queue)), reader(std::make_shared<ReaderControl>()), size(bounded(size)), base_size(this->size),
          last_update(started) {}
    ~State() { reader->release(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    vt::Terminal& terminal() { return *screen.terminal; }

    void log_info(std::string_view message) { log::info(log::session, message, {{"session", id}}); }

    // Refused prompts and keys, which a client repeats at will: a few lines, not the log.
    log::RepeatLimit refusal_lines;
    void log_refusal(std::string_view message, std::string_view reason) {
        if (auto held = refusal_lines.admit(log::RepeatLimit::Clock::now()))
            log::info(log::session, message, {{"session", id}, {"reason", reason}, {"held_back", *held}});
    }

    // ---- title, directory, foreground

    void refresh() {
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

    // ---- clients and size

    // The screen for a new client as it stands now. Clients that attach while the terminal
    // stays as it is share one capture.
    std::expected<std::shared_ptr<const vt::ReplayCapture>, vt::Result> capture() {
        settle_size();
        if (auto held = captured.lock()) return held;
        auto taken = vt::capture_replay(terminal());
        if (!taken) return std::unexpected(taken.error());
        const std::size_t bytes = vt::held_bytes(**taken);
        auto shared = runtime::counted(host->output_budget(), std::move(*taken), bytes);
        captured = shared;
        return shared;
    }

    // Everything that changes the terminal goes through here, so that no capture outlives it.
    vt::Terminal& changed_terminal() {
        captured.reset();
        return terminal();
    }

    std::pair<ClientSink, ClientReceiver> client_channel(std::shared_ptr<const vt::ReplayCapture> replay) {
        auto channel = runtime::unbounded_channel<ClientQueued>(executor);
        auto backlog = std::make_shared<ClientBacklog>(executor, waker, replay ? vt::held_bytes(*replay) : 0);
        host->output_budget().enrol(backlog);
        return {ClientSink{std::move(channel.sender), backlog},
                ClientReceiver(std::move(replay), std::move(channel.receiver), backlog)};
    }

    // The clients learn of a new size at once; the program and the terminal, whose reflow
    // goes over the whole history, get it in a reflow at most once per reflow interval.
    void resize(const Size& wanted) {
        if (wanted.cols == 0 || wanted.rows == 0) return;
        if (wanted.cols != size.cols || wanted.rows != size.rows)
            std::erase_if(clients, [&](Client& client) {
                return !client.sink.send(ClientSize{wanted.cols, wanted.rows});
            });
        size = wanted;
        if (!reflow_due) reflow_due = std::max(Clock::now(), last_reflow + timings.reflow_interval);
    }

    // A reflow's first half, on the task: the program learns the size, and no capture
    // outlives the terminal as it was. The size for the terminal's half.
    Size begin_reflow() {
        reflow_due.reset();
        if (auto done = set_window_size(master.get(), size.cols, size.rows, size.width, size.height); !done)
            log::warn(log::session, "改伪终端尺寸失败", {{"session", id}, {"err", done.error().text()}});
        captured.reset();
        return size;
    }

    // The terminal's half, which goes over the whole history: on any thread, while the task
    // leaves the terminal alone.
    static vt::Result reflow_terminal(vt::Terminal& terminal, const Size& size) {
        return terminal.resize(size.cols, size.rows, size.width / size.cols, size.height / size.rows);
    }

    // The interval counts from a reflow's end, so that a long one leaves the session its turns.
    void end_reflow(vt::Result result) {
        if (result != vt::Result::SUCCESS)
            log::warn(log::session, "改终端尺寸失败", {{"session", id}, {"err", vt::code(result)}});
        last_reflow = Clock::now();
        if (reflow_due) reflow_due = std::max(*reflow_due, last_reflow + timings.reflow_interval);
    }

    // What the program is typed and what a snapshot shows go with the size the clients were
    // told: a reflow that waits is done first. The loop does it apart before it serves what
    // may need it; this is for what comes within that.
    void settle_size() {
        if (!reflow_due) return;
        const Size reflowed = begin_reflow();
        end_reflow(reflow_terminal(terminal(), reflowed));
    }

    Size wanted_size() const { return claims.empty() ? base_size : claims.back().size; }

    void apply_wanted_size() {
        if (const Size wanted = wanted_size(); wanted != size) resize(wanted);
    }

    void publish_driver() {
        std::optional<std::string> device;
        bool kept = false;
        if (!claims.empty()) device = claims.back().device;
        else if (size_kept) device = published_device, kept = true;
        if (device == published_device && kept == published_kept) return;
        published_device = device;
        published_kept = kept;
        host->driver_changed(id, std::move(device), kept);
    }

    void restore_kept_size() {
        if (!size_kept) return;
        size_kept = false;
        apply_wanted_size();
        publish_driver();
    }

    void set_base_size(const Size& asked) {
        if (asked.cols == 0 || asked.rows == 0) return;
        base_size = bounded(asked);
        if (size_kept) restore_kept_size();
        else if (claims.empty() && !settle) resize(base_size);
    }

    // The size an attach asks for, taken before its screen is captured, so that the loop
    // does the reflow that size calls for apart.
    void size_attach(SessionCommand& command) {
        if (auto* base = std::get_if<AttachBase>(&command)) return set_base_size(base->size);
        auto* claim = std::get_if<AttachClaim>(&command);
        if (!claim) return;
        claim->size = bounded(claim->size);
        if (claim->device) {
            claims.push_back({next_client, claim->size, claim->device});  // the id attach_claim gives it
            settle.reset();
            size_kept = false;
            if (claim->size != size) resize(claim->size);
            publish_driver();
        }
    }

    // After size_attach.
    void attach_base(AttachBase message) {
        auto taken = capture();
        if (!taken) log::warn(log::session, "快照失败", {{"session", id}, {"err", vt::code(taken.error())}});
        auto [sink, receiver] = client_channel(taken.value_or(nullptr));
        if (base_client) base_client->sink.send(ClientExit{0});
        const std::uint64_t client = next_client++;
        base_client = Client{client, std::move(sink)};
        std::move(message.reply)
            .send(AttachAnswer{std::move(receiver), input.queue(), client, size.cols, size.rows});
    }

    // After size_attach.
    void attach_claim(AttachClaim message) {
        const std::uint64_t client = next_client++;
        auto [sink, receiver] = client_channel(capture().value_or(nullptr));
        clients.push_back({client, std::move(sink)});
        std::move(message.reply).send(AttachAnswer{std::move(receiver), input.queue(), client, size.cols, size.rows});
    }

    bool is_attached(std::uint64_t client) const {
        return (base_client && base_client->id == client) ||
               std::any_of(clients.begin(), clients.end(), [&](const Client& c) { return c.id == client; });
    }

    // The client reserved room in the input queue for these bytes, and for the command.
    void typed(Input message) {
        input.queue()->release(input_command_cost);
        if (!is_attached(message.client)) return input.queue()->release(message.bytes.size());
        if (base_client && base_client->id == message.client && size_kept) restore_kept_size();
        if (auto simple = decode_key(message.bytes)) host->key_typed(id, *simple);
        type(std::move(message.bytes), Room::reserved);
    }

    void resized(const Resize& message) {
        const std::optional<Size> size = message.size->take();
        if (!size) return;
        const auto claim = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.client == message.client; });
        if (claim != claims.end()) {
            if (size->cols == 0 || size->rows == 0) return;
            Claim moved = *claim;
            claims.erase(claim);
            moved.size = bounded(*size);
            claims.push_back(std::move(moved));
            apply_wanted_size();
            publish_driver();
        } else if (base_client && base_client->id == message.client) {
            set_base_size(*size);
        }
    }

    void detached(const Detach& message) {
        if (base_client && base_client->id == message.client) base_client.reset();
        std::erase_if(clients, [&](const Client& c) { return c.id == message.client; });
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

    // One piece, counted once, for every client.
    void forward_output(std::string bytes) {
        if (clients.empty() && !base_client) return;
        const std::size_t size = bytes.size();
        const ClientOutput piece{
            runtime::counted(host->output_budget(), std::make_shared<const std::string>(std::move(bytes)), size)};
        std::erase_if(clients, [&](Client& client) { return !client.sink.send(piece); });
        if (base_client && !base_client->sink.send(piece)) base_client.reset();
    }

    // While the clients that take output are all far behind and one of them is still reading,
    // the child's output waits: the instant at which the one that stood still longest counts
    // as stalled. Nothing when a client keeps up, so that none waits for a slower one.
    std::optional<Instant> output_held_until(Instant now) {
        std::optional<Instant> until;
        bool kept_up = false;
        auto consider = [&](Client& client) {
            if (!client.sink.taking()) return;
            if (client.sink.keeps_up()) return void(kept_up = true);
            const std::size_t taken = client.sink.progress();
            if (taken != client.taken) client.taken = taken, client.taken_since = now;
            const Instant stalled = client.taken_since + client_stall;
            if (stalled > now && (!until || stalled < *until)) until = stalled;
        };
        for (auto& client : clients) consider(client);
        if (base_client) consider(*base_client);
        return kept_up ? std::nullopt : until;
    }

    // A client that reached the point where it lost output wants the screen; one that lost
    // output and has not reached it yet takes a screen captured anyway, so that clients
    // wanting one at the same moment share it.
    bool catching_up() const {
        auto wants = [](const Client& client) { return client.sink.backlog->wants_screen.load(); };
        auto lost = [](const Client& client) { return client.sink.backlog->lost.load(); };
        auto any = [&](auto& which) { return std::ranges::any_of(clients, which) || (base_client && which(*base_client)); };
        return any(wants) || (!captured.expired() && any(lost));
    }

    // Clients that reached the point where they lost output are given the screen as it stands,
    // and so are the others that lost output once there is a screen of this moment.
    void catch_up_clients() {
        auto each = [&](auto&& tend) {
            for (auto& client : clients) tend(client);
            if (base_client) tend(*base_client);
        };
        each([&](Client& client) {
            if (client.sink.backlog->wants_screen.load()) client.sink.catch_up(capture().value_or(nullptr));
        });
        if (captured.expired()) return;
        each([&](Client& client) {
            if (client.sink.backlog->lost.load()) client.sink.catch_up(capture().value_or(nullptr));
        });
    }

    void send_exit(std::int32_t status) {
        for (auto& client : clients) client.sink.send(ClientExit{status});
        if (base_client) base_client->sink.send(ClientExit{status});
        clients.clear();
        base_client.reset();
    }

    // ---- prompts and keys

    std::string enter_bytes() { return encode_key(terminal(), {Key::Kind::Enter}); }

    bool foreground_matches(const std::optional<std::int32_t>& expect) const {
        return !expect || (foreground && *foreground == *expect);
    }

    void prompt(Prompt message) {
        if (handed_over) return held_prompts.push_back(std::move(message));
        refresh();
        const bool bracketed = terminal().mode(2004).value_or(false);
        auto refuse = [&](std::string word, std::string_view reason) {
            input.queue()->release(message.reserved);
            log_refusal("不送文字", reason);
            host->prompt_answered(message.id, std::move(word));
        };
        if (message.text.empty()) return refuse("empty", "没有要送的文字");
        if (exited) return refuse("ended", "会话已经结束了");
        if (!foreground_matches(message.expect)) return refuse("foreground-changed", "前台的程序换了");
        if (!bracketed && message.text.find('\n') != std::string::npos)
            return refuse("not-bracketed", "程序没开括号粘贴，送不了多行的文字");
        log::info(log::session, "送文字",
                  {{"session", id}, {"bytes", message.text.size()}, {"submit", message.submit}});
        std::string pasted = vt::encode_paste(message.text, bracketed);
        input.queue()->resize_reservation(message.reserved, pasted.size());
        type(std::move(pasted), Room::reserved);
        if (!message.submit) return host->prompt_answered(message.id, std::nullopt);
        enter_queue.push_back({std::move(message.id), Clock::now() + timings.enter_after_paste, message.expect});
    }

    void press_enter() {
        EnterStep step = std::move(enter_queue.front());
        enter_queue.pop_front();
        refresh();
        if (foreground_matches(step.expect)) {
            host->key_typed(id, "\r");
            type(enter_bytes());
            host->prompt_answered(step.prompt_id, std::nullopt);
        } else {
            log_info("前台的程序换了，没按回车");
            host->prompt_answered(step.prompt_id, "foreground-changed");
        }
        check_handoff();
    }

    void keys(Keys message) {
        if (message.keys.empty()) return void(std::move(message.reply).send("empty"));
        if (exited) return void(std::move(message.reply).send("ended"));
        std::size_t screen_bytes = 0;
        for (const auto& text : message.screen) screen_bytes += text.size();
        if (key_queue.size() >= key_requests_limit || key_screen_bytes + screen_bytes > key_screens_limit)
            return void(std::move(message.reply).send("busy"));
        key_screen_bytes += screen_bytes;
        key_queue.push_back({runtime::Queue<Key>(message.keys.begin(), message.keys.end()), std::move(message.screen),
                             screen_bytes, message.expect, Clock::now(), std::move(message.reply)});
    }

    void finish_key_request(std::optional<std::string> error) {
        std::move(key_queue.front().reply).send(std::move(error));
        key_screen_bytes -= key_queue.front().screen_bytes;
        key_queue.pop_front();
    }

    std::optional<std::string> key_refusal(KeyRequest& request) {
        if (exited) return "ended";
        if (!foreground_matches(request.expect)) return "foreground-changed";
        if (request.started || request.screen.empty()) return std::nullopt;
        auto text = plain_screen_text(terminal());
        if (!text) return "screen-changed";
        const std::string screen = compact_text(*text);
        for (const auto& expected : request.screen) {
            const std::string wanted = compact_text(expected);
            if (!wanted.empty() && screen.find(wanted) == std::string::npos) return "screen-changed";
        }
        return std::nullopt;
    }

    void key_step() {
        refresh();
        if (key_queue.empty()) return;
        KeyRequest& request = key_queue.front();
        if (auto refusal = key_refusal(request)) {
            log_refusal("没替用户按键", *refusal);
            finish_key_request(std::move(*refusal));
            return check_handoff();
        }
        request.started = true;
        const Key key = request.keys.front();
        request.keys.pop_front();
        request.deadline = Clock::now() + timings.between_keys;
        if (auto simple = key_bytes(key)) host->key_typed(id, *simple);
        type(encode_key(terminal(), key));
        if (!request.keys.empty()) return;
        finish_key_request(std::nullopt);
        if (!key_queue.empty()) key_queue.front().deadline = Clock::now() + timings.between_keys;
        check_handoff();
    }

    // ---- output, exit, close

    void output(std::string bytes) {
        changed_terminal().write(bytes);
        if (*screen.progress != Progress::none) {
            if (*screen.progress != last_progress) {
                last_progress = *screen.progress;
                host->progress_changed(id, last_progress == Progress::active);
            }
            *screen.progress = Progress::none;
        }
        forward_output(std::move(bytes));
        if (startup && !prompt_seen && !terminal().pwd().empty()) {
            prompt_seen = true;
            const Instant soon = Clock::now() + timings.startup_after_prompt;
            if (!startup_deadline || soon < *startup_deadline) startup_deadline = soon;
        }
        if (Clock::now() - last_update >= timings.refresh_after_output) refresh();
    }

    void type_startup() {
        startup_deadline.reset();
        if (auto command = std::exchange(startup, std::nullopt)) {
            log_info("敲启动命令");
            type(*command + "\r");
        }
    }

    void hang_up(int signal) {
        if (signal_child) ::kill(-pid, signal);
        if (foreground) ::kill(-*foreground, signal);
        if (signal_child) ::kill(pid, signal);
    }

    void close() {
        log_info("关会话");
        hang_up(SIGHUP);
        kill_deadline = Clock::now() + timings.kill_after_hangup;
    }

    void child_exited(const ChildExited& message) {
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

    bool finished() const { return exited && (reader_ended || !end_deadline); }

    // ---- hand-off

    void handoff_begin(HandoffBegin message) {
        handoff.emplace(std::move(message.reply));
        handoff_limit_passed = false;
        drain();
        handoff_deadline = Clock::now() + timings.handoff_limit;
        if (reader_ended) {
            reader_stopped = true;
        } else {
            reader_stopped = false;
            reader->request_pause();
            reader->interrupt();
            nudge_deadline = Clock::now() + timings.handoff_nudge;
        }
        check_handoff();
    }

    void nudge() {
        nudge_deadline.reset();
        if (handoff && !reader_ended) {
            reader->interrupt();
            nudge_deadline = Clock::now() + timings.handoff_nudge;
        }
    }

    // Input queued while a hand-off waits is covered by a drain marker of its own, so the
    // record is taken only once the writer has written it.
    enum class Room { counted_now, reserved };
    void type(std::string bytes, Room room = Room::counted_now) {
        settle_size();
        if (room == Room::reserved) input.send_reserved(std::move(bytes));
        else input.send(std::move(bytes));
        if (handoff) drain();
    }

    void drain() {
        input.send_drain_marker();
        ++drains_pending;
        writer_drained = false;
    }

    void writer_drain_answered() {
        if (drains_pending > 0) --drains_pending;
        writer_drained = drains_pending == 0;
        check_handoff();
    }

    void handoff_cancel() {
        handoff.reset();
        handed_over = false;
        for (auto& held : std::exchange(held_prompts, {})) prompt(std::move(held));
        nudge_deadline.reset();
        handoff_deadline.reset();
        handoff_limit_passed = reader_stopped = false;
        reader->resume();
    }

    void check_handoff() {
        if (!handoff || !reader_stopped) return;
        if (!writer_drained || !enter_queue.empty() || !key_queue.empty()) {
            if (!handoff_limit_passed) return;
            log::warn(log::session, "交接时输入没写完，不等了", {{"session", id}});
        }
        auto reply = std::move(*handoff);
        handoff.reset();
        nudge_deadline.reset();
        handoff_deadline.reset();
        handed_over = true;
        std::move(reply).send(handoff_record());
    }

    // The screen is captured only when its turn to be written comes, after every session
    // has stopped: the upgrade holds one at a time.
    void handoff_capture(HandoffCapture message) {
        if (!handed_over) return;
        auto taken = capture();
        if (!taken) log::warn(log::session, "交接时拍不了快照", {{"session", id}, {"err", vt::code(taken.error())}});
        std::string unread;
        for (const auto& waiting : from_reader)
            if (const auto* chunk = std::get_if<Output>(&waiting)) unread += chunk->bytes;
        std::move(message.reply).send(HandoffScreen{handoff_record(), taken ? *taken : nullptr, std::move(unread)});
    }

    // Everything but the snapshot, which is written from the capture.
    protocol::SessionHandoff handoff_record() const {
        protocol::SessionHandoff record;
        record.id = id;
        record.master_fd = master.get();
        record.pid = pid;
        record.size = size;
        if (base_size != size) record.client_size = base_size;
        record.startup = startup;
        record.prompt_seen = prompt_seen;
        record.pwd = last_pwd;
        record.closing = kill_deadline.has_value();
        if (exited) record.exited = exit_status;  // none when it ended without a status
        record.foreground = foreground;
        return record;
    }

    // ---- the loop

    // The reader's output and its end, which wait their turn behind the other commands.
    static bool queued_behind(const SessionCommand& command) {
        return std::holds_alternative<Output>(command) || std::holds_alternative<ReaderEnded>(command);
    }

    // What may be taken while the terminal is reflowed apart (a pause may capture it for a hand-off).
    static bool leaves_terminal_alone(const SessionCommand& command) {
        return std::holds_alternative<Resize>(command) || queued_behind(command);
    }

    // The reader's messages wait their turn behind the other commands; the rest are served.
    // A pause is served at once: the reader has stopped, and what it read before goes with the
    // hand-off, so a session that a program floods stops as soon as one that is idle.
    void take(SessionCommand command) {
        if (queued_behind(command)) from_reader.push_back(std::move(command));
        else handle(std::move(command));
    }

    // Takes in about `budget` bytes of the reader's output, and its pause or end behind them.
    void take_output(std::size_t budget) {
        for (std::size_t taken = 0; !from_reader.empty() && taken < budget;) {
            SessionCommand next = std::move(from_reader.front());
            from_reader.pop_front();
            if (auto* chunk = std::get_if<Output>(&next)) taken += chunk->bytes.size();
            handle(std::move(next));
        }
    }

    void handle(SessionCommand command) {
        std::visit(
            [&]<typename T>(T& message) {
                if constexpr (std::is_same_v<T, Output>) {
                    const std::size_t bytes = message.bytes.size();
                    output(std::move(message.bytes));
                    reader->consumed(bytes);
                } else if constexpr (std::is_same_v<T, ReaderEnded>) {
                    reader_ended = reader_stopped = true;
                    check_handoff();
                } else if constexpr (std::is_same_v<T, ChildExited>) child_exited(message);
                else if constexpr (std::is_same_v<T, ReaderPaused>) {
                    reader_stopped = true;
                    nudge_deadline.reset();
                    check_handoff();
                } else if constexpr (std::is_same_v<T, HandoffBegin>) handoff_begin(std::move(message));
                else if constexpr (std::is_same_v<T, HandoffCapture>) handoff_capture(std::move(message));
                else if constexpr (std::is_same_v<T, HandoffCancel>) handoff_cancel();
                else if constexpr (std::is_same_v<T, WriterDrained>) writer_drain_answered(); else if constexpr (std::is_same_v<T, AttachBase>) attach_base(std::move(message));
                else if constexpr (std::is_same_v<T, AttachClaim>) attach_claim(std::move(message));
                else if constexpr (std::is_same_v<T, Input>) typed(std::move(message));
                else if constexpr (std::is_same_v<T, Resize>) resized(message);
                else if constexpr (std::is_same_v<T, Detach>) detached(message);
                else if constexpr (std::is_same_v<T, Close>) close();
                else if constexpr (std::is_same_v<T, Prompt>) prompt(std::move(message));
                else if constexpr (std::is_same_v<T, Keys>) keys(std::move(message));
                else if constexpr (std::is_same_v<T, ReadScreen>)
                    std::move(message.reply).send(plain_screen_text(terminal()).value_or(""));
                else if constexpr (std::is_same_v<T, RestoreSize>) restore_kept_size();
            },
            command);
    }

    static bool due(const Deadline& deadline, Instant now) { return deadline && *deadline <= now; }

    // Whether run_deadlines types into the program.
    bool typing_due(Instant now) const {
        return !handed_over && (due(startup_deadline, now) || (!enter_queue.empty() && enter_queue.front().deadline <= now) ||
                                (!key_queue.empty() && key_queue.front().deadline <= now));
    }

    void run_deadlines(Instant now) {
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

    Instant earliest(Instant tick) const {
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

    void end() {
        take_output(SIZE_MAX);  // what the reader handed over reaches the clients before the exit
        send_exit(exit_status.value_or(0));
        host->session_ended(id, exit_status);
    }
};

// Reflows the terminal to the session's size on the session pool while the task waits, so
// that its worker serves its other tasks meanwhile. With `intake`, sizes and the reader's
// messages are taken meanwhile, a turn at a time, until another command comes: that one is
// `held` for after. False when the channel closed meanwhile.
runtime::Task<bool> reflow_apart(State& state, runtime::Receiver<SessionCommand>* intake,
                                 std::optional<SessionCommand>* held) {
    struct Job {
        std::atomic<bool> done = false;
        vt::Result result = vt::Result::SUCCESS;
    };
    auto job = std::make_shared<Job>();
    const Size size = state.begin_reflow();
    asio::post(runtime::Runtime::current().session_pool(), [job, terminal = &state.terminal(), size, waker = state.waker] {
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
            if (State::leaves_terminal_alone(*command)) state.take(std::move(*command));
            else *held = std::move(command);
        }
        if (job->done.load()) break;
        if (taken == commands_per_turn) co_await asio::post(executor, runtime::use_awaitable);
        else co_await state.waker->wait();
    }
    state.end_reflow(job->result);
    co_return open;
}

// A reflow that waits, before what goes by the size the clients were told.
runtime::Task<void> settle_apart(State& state) {
    if (state.reflow_due) co_await reflow_apart(state, nullptr, nullptr);
}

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
        const auto held = handing_over ? std::optional(Instant::max()) : state->output_held_until(now);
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

ClientReceiver::ClientReceiver(std::shared_ptr<const vt::ReplayCapture> replay,
                               runtime::Receiver<ClientQueued> receiver, std::shared_ptr<ClientBacklog> backlog)
    : receiver_(std::move(receiver)), backlog_(std::move(backlog)) {
    begin_replay(std::move(replay));
}

ClientReceiver::~ClientReceiver() {
    if (!backlog_) return;
    backlog_->was_shed.store(true);
    replay_.reset();
    receiver_ = {};
    backlog_->released.store(true);
}

void ClientReceiver::begin_replay(std::shared_ptr<const vt::ReplayCapture> screen) {
    if (!screen) return;
    replay_bytes_ = vt::held_bytes(*screen);
    replay_.emplace(std::move(screen));
}

// What a client that lost output is given before the screen: a terminal as fresh as the one
// an attach replays into, since the lost output may have left it in any state.
constexpr std::string_view fresh_terminal = "\x1b" "c" "\x1b[H\x1b[2J\x1b[3J";

ClientOutput ClientReceiver::replay_piece() {
    std::string piece = catching_up_ ? std::string(fresh_terminal) : std::string();
    catching_up_ = false;
    if (replay_) piece += replay_->next(replay_piece_bytes);
    if (replay_ && replay_->done()) {
        backlog_->replay_held.fetch_sub(replay_bytes_);
        replay_.reset();
        // Caught up: what the client lost is made good, unless it lost more meanwhile.
        if (!backlog_->lost.load()) backlog_->forfeited.store(0);
    }
    return ClientOutput{std::make_shared<const std::string>(std::move(piece))};
}

runtime::Task<std::optional<ClientMessage>> ClientReceiver::receive() {
    for (;;) {
        // A replay comes first, one piece per call, and at least one piece even when empty:
        // the client's first output is its screen.
        if (!replay_begun_ || replay_) {
            replay_begun_ = true;
            backlog_->moved();
            co_return replay_piece();
        }
        auto message = co_await receiver_.receive();
        if (!message) co_return std::nullopt;
        backlog_->moved();
        const std::size_t bytes = queued_bytes(*message);
        const std::size_t before = backlog_->queued.fetch_sub(bytes);
        if (before > client_pace_bytes && before - bytes <= client_pace_bytes) backlog_->session->notify();
        if (std::holds_alternative<ClientCatchUp>(*message)) {
            backlog_->wants_screen.store(true);
            backlog_->session->notify();
            continue;
        }
        if (auto* screen = std::get_if<ClientReplay>(&*message)) {
            begin_replay(std::move(screen->screen));
            catching_up_ = true;
            co_return replay_piece();
        }
        if (auto* output = std::get_if<ClientOutput>(&*message)) co_return ClientMessage(std::move(*output));
        if (std::holds_alternative<ClientSize>(*message)) {
            if (auto size = backlog_->size.take()) co_return ClientMessage(*size);
            continue;
        }
        co_return ClientMessage(std::get<ClientExit>(*message));
    }
}

namespace {

// Starts the threads and the task of a built session, whose state was made on the opening's
// worker with its input queue.
base::Result<SessionHandle> start_session(std::unique_ptr<State> state, SessionOpening opening) {
    const SessionHandle& handle = opening.handle;
    if (auto started = start_pty_threads(state->id, state->master.get(), state->pid, state->reader, handle.input,
                                         handle.requests, handle.worker);
        !started)
        return base::fail(std::move(started.error()));
    runtime::spawn_on(handle.worker, run(std::move(state), std::move(opening.commands)));
    return std::move(opening.handle);
}

base::Result<TerminalState> restored_terminal(const protocol::SessionHandoff& record) {
    const Size& size = record.size;
    auto screen = new_terminal(size.cols, size.rows);
    if (!screen) return base::fail(base::Error(vt::Error(screen.error())));
    if (size.width != 0 && size.height != 0 && size.cols != 0 && size.rows != 0) {
        const auto resized = screen->terminal->resize(size.cols, size.rows, size.width / size.cols,
                                                      size.height / size.rows);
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

SessionOpening open_session(runtime::Executor executor) {
    // The task, its channels and timers, and the connections attached to it share one worker.
    auto worker = runtime::session_worker(std::move(executor));
    auto channel = runtime::unbounded_channel<SessionCommand>(worker);
    return SessionOpening{SessionHandle{std::move(channel.sender), std::make_shared<InputQueue>(), worker},
                          std::move(channel.receiver)};
}

base::Result<SessionHandle> spawn(std::string id, const protocol::CreateSession& request, std::uint16_t asked_cols,
                            std::uint16_t asked_rows, const std::string& hooks_socket, std::shared_ptr<SessionHost> host,
                            runtime::Executor executor, SessionTimings timings) {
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

base::Result<SessionHandle> restore(const protocol::SessionHandoff& record, base::Fd master, std::shared_ptr<SessionHost> host,
                              SessionOpening opening, SessionTimings timings) {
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
