#include "server/daemon/run.h"

#include "base/fd.h"

#include "server/control/handlers.h"
#include "server/daemon/connection.h"
#include "server/daemon/start.h"
#include "server/core/digest.h"
#include "server/files/text.h"
#include "server/handoff/adopt.h"
#include "server/handoff/descriptors.h"
#include "server/handoff/upgrade.h"
#include "server/core/log.h"
#include "server/network/network_start.h"
#include "server/protocol/handoff.h"
#include "server/runtime/channels.h"
#include "server/core/user.h"

#include <boost/asio/experimental/parallel_group.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace server {

namespace asio = boost::asio;
using runtime::Task;
using runtime::use_awaitable;
using Clock = std::chrono::steady_clock;

base::Result<int> lock_instance(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return base::fail(base::Error::os(errno).context("开不了 " + path.string()));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return base::fail("已经有 tolvad 在跑（" + path.string() + "）");
    }
    return fd;
}

base::Result<UnixListener> bind_listener(runtime::Executor executor, const std::filesystem::path& path, int backlog) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return base::fail(base::Error::os(errno).context("开不了 " + path.string()));
    UnixListener listener(executor);
    boost::system::error_code error;
    listener.assign(asio::local::stream_protocol(), fd, error);
    if (!error) listener.bind(asio::local::stream_protocol::endpoint(path.string()), error);
    if (!error) listener.listen(backlog, error);
    if (error) return base::fail(base::Error::os(error.value()).context("开不了 " + path.string()));
    if (::chmod(path.c_str(), 0600) != 0) return base::fail(base::Error::os(errno));
    listener.non_blocking(true, error);
    return listener;
}

void set_listen_queue(int listener_fd, int backlog) { ::listen(listener_fd, backlog); }

bool is_idle(ServerState& state) {
    {
        Lock lock(state.registry_mutex);
        if (!state.registry.sessions.empty() || state.registry.control_connections != 0) return false;
    }
    return !network::is_active(state.network);
}

void close_all_sessions(ServerState& state) {
    Lock lock(state.registry_mutex);
    for (auto& [id, entry] : state.registry.sessions) entry.requests.try_send(session::Close{});
}

void send_upgrade_failed(ServerState& state, const std::string& error) {
    Lock lock(state.registry_mutex);
    state.events.send(protocol::ControlEvent{protocol::ControlEvent::UpgradeFailed{error}});
}

std::string sender_command(int pid) {
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return "?";
    return files::lossy_utf8(target.string());
}

namespace {

std::atomic<std::int32_t> sigterm_sender{0};
std::atomic<bool> sigterm_seen{false};  // also catches a signal whose stream wake-up was lost
struct sigaction previous_sigterm_action{};

void record_sigterm_sender(int signal, siginfo_t* info, void* context) {
    sigterm_sender.store(info ? info->si_pid : 0);
    sigterm_seen.store(true);
    if (previous_sigterm_action.sa_flags & SA_SIGINFO) {
        if (previous_sigterm_action.sa_sigaction) previous_sigterm_action.sa_sigaction(signal, info, context);
    } else if (previous_sigterm_action.sa_handler != SIG_DFL && previous_sigterm_action.sa_handler != SIG_IGN) {
        previous_sigterm_action.sa_handler(signal);
    }
}

// Chains in front of the runtime's own handler, which must already be installed.
base::Result<> install_sigterm_sender_action() {
    struct sigaction action{};
    action.sa_sigaction = record_sigterm_sender;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGTERM, &action, &previous_sigterm_action) != 0) return base::fail(base::Error::os(errno));
    return {};
}

void do_nothing(int) {}

base::Result<> install_sigusr2_handler() {
    struct sigaction action{};
    action.sa_handler = do_nothing;
    action.sa_flags = 0;  // no restart: a blocked system call returns EINTR
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGUSR2, &action, nullptr) != 0) return base::fail(base::Error::os(errno));
    return {};
}

// One accepted connection or the accept error, with close-on-exec set atomically. The
// socket is on the worker its connection's task is to run on, and comes with its ticket of
// the socket's gate: a hook connection until it is done, one on "daemon.sock" in its opening
// until its role is known.
struct Accepted {
    std::optional<UnixSocket> socket;
    boost::system::error_code error;
    AcceptGate::Ticket ticket;
};

// The connection waiting now, counted with `ticket`, or the accept error; none when none waits.
std::optional<Accepted> accept_now(UnixListener& listener, AcceptGate::Ticket ticket) {
    for (;;) {
        const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            UnixSocket socket(runtime::Runtime::current().next_task_worker());
            boost::system::error_code error;
            socket.assign(asio::local::stream_protocol(), fd, error);
            if (error) {
                ::close(fd);
                return Accepted{std::nullopt, error, {}};
            }
            return Accepted{std::move(socket), {}, std::move(ticket)};
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        return Accepted{std::nullopt, boost::system::error_code(errno, boost::system::system_category()), {}};
    }
}

// No connection is taken while an upgrade pauses the socket's gate, and each taken is counted
// in it.
Task<Accepted> accept_one(UnixListener& listener, AcceptGate& gate) {
    for (;;) {
        auto ticket = gate.enter();
        if (!ticket) {
            co_await gate.resumed();
            continue;
        }
        if (auto accepted = accept_now(listener, std::move(*ticket))) co_return std::move(*accepted);
        co_await listener.async_wait(UnixListener::wait_read, use_awaitable);
    }
}

// Hook connections started in one pass of the main loop at most.
constexpr std::size_t hook_accept_batch = 64;

void start_hook_connection(const std::shared_ptr<ServerState>& state, Accepted& accepted) {
    const auto worker = accepted.socket->get_executor();
    runtime::spawn_on(worker, serve_hook_connection(state, std::move(*accepted.socket), std::move(accepted.ticket)));
}

// Starts the accepted hook connection and those waiting behind it, so that a crowd of senders
// does not fill the socket's backlog while the loop goes round once for each. An accept error
// ends the batch; the next pass meets it again. Past as many connections as may be open at
// once the loop takes one a pass, so that those accepted and not yet let go of stay bounded.
// (A socket is never assigned over another: it would keep the first one's worker.)
void start_hook_connections(const std::shared_ptr<ServerState>& state, UnixListener& listener, Accepted accepted) {
    start_hook_connection(state, accepted);
    for (std::size_t started = 1; started < hook_accept_batch && state->hook_accepts.counted() < HookConnections::limit;
         ++started) {
        auto ticket = state->hook_accepts.enter();
        if (!ticket) return;
        auto next = accept_now(listener, std::move(*ticket));
        if (!next || !next->socket) return;
        start_hook_connection(state, *next);
    }
}

struct MainEvent {
    enum class Kind { none, daemon_connection, hook_connection, tick, sigterm, shutdown, upgrade } kind = Kind::none;
    Accepted accepted;
    UpgradeRequest upgrade;
};

struct MainSources {
    UnixListener& daemon_listener;
    UnixListener& hooks_listener;
    AcceptGate& hook_accepts;
    asio::steady_timer& tick;
    Clock::time_point& next_tick;
    Clock::duration period;
    asio::signal_set& sigterm;
    ShutdownSignal& shutdown;
    runtime::Receiver<UpgradeRequest>& upgrades;
    AcceptGate& openings;
};

Task<MainEvent> branch(MainSources& sources, std::size_t index) {
    using Kind = MainEvent::Kind;
    switch (index) {
    case 0:
    case 1: {
        // (GCC 12 miscompiles a co_await inside the braces of a co_return.)
        const bool daemon = index == 0;
        auto accepting = daemon ? accept_one(sources.daemon_listener, sources.openings)
                                : accept_one(sources.hooks_listener, sources.hook_accepts);
        Accepted accepted = co_await std::move(accepting);
        co_return MainEvent{daemon ? Kind::daemon_connection : Kind::hook_connection, std::move(accepted), {}};
    }
    case 2:
        sources.tick.expires_at(sources.next_tick);
        co_await sources.tick.async_wait(use_awaitable);
        sources.next_tick += sources.period;
        co_return MainEvent{Kind::tick, {}, {}};
    case 3: co_await sources.sigterm.async_wait(use_awaitable); co_return MainEvent{Kind::sigterm, {}, {}};
    case 4: co_await sources.shutdown.wait(); co_return MainEvent{Kind::shutdown, {}, {}};
    default: {
        auto request = co_await sources.upgrades.receive();
        // A closed channel only leaves the wait; the other branches go on.
        if (!request) {
            asio::steady_timer never(sources.tick.get_executor(), Clock::time_point::max());
            co_await never.async_wait(use_awaitable);
        }
        co_return MainEvent{Kind::upgrade, {}, std::move(*request)};
    }
    }
}

constexpr std::size_t branch_count = 6;

}  // namespace

// One wait over the main loop's six sources, starting at a random one. Every branch that
// completed before the others were cancelled is returned, the first one first, so that
// no accepted connection is lost.
Task<std::vector<MainEvent>> main_loop_select(MainSources& sources) {
    auto executor = co_await asio::this_coro::executor;
    using Operation = decltype(asio::co_spawn(executor, branch(sources, 0), asio::deferred));
    std::vector<Operation> operations;
    const std::size_t start = runtime::random_index(branch_count);
    for (std::size_t i = 0; i < branch_count; ++i)
        operations.push_back(asio::co_spawn(executor, branch(sources, (start + i) % branch_count), asio::deferred));
    auto [order, exceptions, events] = co_await asio::experimental::make_parallel_group(std::move(operations))
                                           .async_wait(asio::experimental::wait_for_one(), use_awaitable);
    std::vector<MainEvent> ready;
    for (std::size_t index : order)
        if (!exceptions[index] && events[index].kind != MainEvent::Kind::none)
            ready.push_back(std::move(events[index]));
    co_return ready;
}

namespace {

// Logs the first accept failure of a run of failures, then waits 100 ms.
Task<void> accept_backoff(bool& error_logged, const boost::system::error_code& error) {
    if (!error_logged) {
        log::warn(log::core, "接不了新连接", {{"err", error.message()}});
        error_logged = true;
    }
    co_await runtime::sleep_for(std::chrono::milliseconds(100));
}

// Released in reverse: the sockets, then the lock.
struct Held {
    base::Fd lock;
    std::optional<UnixListener> daemon_listener;
    std::optional<UnixListener> hooks_listener;
};

}  // namespace

Task<base::Result<>> run(DaemonPaths paths, std::optional<std::filesystem::path> handoff, RunOptions options) {
    auto executor = co_await asio::this_coro::executor;
    if (::chmod(paths.dir.c_str(), 0700) != 0) co_return base::fail(base::Error::os(errno));
    // Sockets too long for the directory live in a private folder of the runtime directory.
    const std::filesystem::path socket_folder = paths.socket.parent_path();
    const bool sockets_apart = paths.socket != paths.dir / "daemon.sock";
    if (sockets_apart) {
        if (auto made = make_daemon_directory(socket_folder); !made) co_return base::fail(made.error());
        if (auto trusted = check_daemon_directory(socket_folder); !trusted) co_return base::fail(trusted.error());
    }
    if (auto installed = install_sigusr2_handler(); !installed) co_return base::fail(installed.error());
    std::optional<protocol::HandoffReader> handed;
    if (handoff) {
        auto read = protocol::HandoffReader::open(handoff->string());
        if (read) {
            handed.emplace(std::move(*read));
        } else {
            log::error(log::core, "读不了交接文件，会话接不上了", {{"err", read.error().text()}});
            handoff::close_extra_fds();
        }
    }

    // The lock is held before either socket is touched: taken here, or inherited held.
    Held held;
    auto lock = handed ? handoff::adopt_fd(handed->head().lock_fd) : lock_instance(paths.lock);
    if (!lock) co_return base::fail(lock.error());
    held.lock.reset(*lock);
    auto daemon_listener =
        handed ? handoff::adopt_listener(executor, handed->head().daemon_fd) : bind_listener(executor, paths.socket);
    if (!daemon_listener) co_return base::fail(daemon_listener.error());
    held.daemon_listener.emplace(std::move(*daemon_listener));
    auto hooks_listener = handed ? handoff::adopt_listener(executor, handed->head().hooks_fd)
                                 : bind_listener(executor, paths.hooks, hook_backlog);
    if (!hooks_listener) co_return base::fail(hooks_listener.error());
    if (handed) set_listen_queue(hooks_listener->native_handle(), hook_backlog);
    held.hooks_listener.emplace(std::move(*hooks_listener));

    std::optional<std::string> build_id;
    std::optional<std::filesystem::path> own_program;
    std::error_code exe_error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", exe_error);
    if (!exe_error) {
        own_program = executable;
        build_id = handoff::sha256_file(executable);
    }

    auto upgrades = runtime::unbounded_channel<UpgradeRequest>(executor);
    auto state =
        std::make_shared<ServerState>(executor, paths.dir, paths.hooks.string(), build_id, std::move(upgrades.sender));
    // The removed file's space goes with its descriptor, once the sessions are rebuilt.
    if (handed) runtime::spawn(executor, handoff::adopt_sessions(state, std::move(*handed)));
    co_await network::start(shared_part(state, &ServerState::network_shared));
    log::info(log::core, "tolvad 起来了",
              {{"pid", ::getpid()}, {"dir", paths.dir.string()}, {"build", build_id.value_or("?")}});

    asio::steady_timer tick(executor);
    Clock::time_point next_tick = Clock::now();
    asio::signal_set sigterm(executor);
    boost::system::error_code signal_error;
    sigterm.add(SIGTERM, signal_error);
    if (signal_error) co_return base::fail(base::Error::os(signal_error.value()));
    if (auto installed = install_sigterm_sender_action(); !installed) co_return base::fail(installed.error());
    sigterm_seen.store(false);

    MainSources sources{
        *held.daemon_listener, *held.hooks_listener, state->hook_accepts, tick, next_tick, options.tick, sigterm,
        state->shutdown,       upgrades.receiver,    state->openings};
    std::optional<Clock::time_point> idle_since;
    bool accept_error_logged = false;
    bool leaving = false;
    while (!leaving) {
        auto ready = co_await main_loop_select(sources);
        if (state->shutdown.requested()) ready.push_back(MainEvent{MainEvent::Kind::shutdown, {}, {}});
        if (sigterm_seen.load()) ready.push_back(MainEvent{MainEvent::Kind::sigterm, {}, {}});
        for (auto& event : ready) {
            using Kind = MainEvent::Kind;
            switch (event.kind) {
            case Kind::daemon_connection:
            case Kind::hook_connection:
                if (!event.accepted.socket) {
                    co_await accept_backoff(accept_error_logged, event.accepted.error);
                    break;
                }
                accept_error_logged = false;
                if (const auto worker = event.accepted.socket->get_executor(); event.kind == Kind::daemon_connection)
                    runtime::spawn_on(worker, serve_daemon_connection(state, std::move(*event.accepted.socket),
                                                                      std::move(event.accepted.ticket)));
                else
                    start_hook_connections(state, *held.hooks_listener, std::move(event.accepted));
                break;
            case Kind::tick:
                if (leaving) break;
                if (!is_idle(*state)) {
                    idle_since.reset();
                    break;
                }
                if (!idle_since) idle_since = Clock::now();
                if (Clock::now() - *idle_since >= options.idle_limit) {
                    log::info(log::core, "没有会话、Tolva 也没连着，退出");
                    leaving = true;
                }
                break;
            case Kind::shutdown:
                if (leaving) break;
                log::info(log::core, "Tolva 让 tolvad 退出");
                close_all_sessions(*state);
                co_await runtime::sleep_for(options.shutdown_pause);
                leaving = true;
                break;
            case Kind::sigterm: {
                if (leaving) break;
                const int sender = sigterm_sender.load();
                log::info(log::core, "收到 SIGTERM，退出", {{"sender", sender}, {"command", sender_command(sender)}});
                leaving = true;
                break;
            }
            case Kind::upgrade:
                if (leaving) break;
                write_edits_now(*state);  // the newer build reads them
                handoff::start_upgrade(
                    state, std::move(event.upgrade), own_program,
                    {held.daemon_listener->native_handle(), held.hooks_listener->native_handle(), held.lock.get()});
                break;
            case Kind::none: break;
            }
        }
    }

    write_edits_now(*state);
    ::unlink(paths.socket.c_str());
    ::unlink(paths.hooks.c_str());
    if (sockets_apart) ::rmdir(socket_folder.c_str());
    co_return base::Result<>{};
}

}  // namespace server
