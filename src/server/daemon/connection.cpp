#include "server/daemon/connection.h"

#include "base/fd.h"
#include "base/utf8.h"
#include "server/control/control.h"
#include "server/files/service.h"
#include "server/core/log.h"
#include "server/core/replies.h"
#include "server/hooks/hook_message.h"
#include "server/runtime/select.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace server {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using runtime::Task;

bool peer_uid_matches(const UnixSocket& socket) {
    return base::peer_is_this_user(const_cast<UnixSocket&>(socket).native_handle());
}

namespace {

std::string_view trim_white_space(std::string_view text) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return text;
}

// Counts a local control connection's process while the connection lasts.
class ControlPeer {
public:
    ControlPeer(ServerState& state, std::optional<pid_t> pid) : state_(state), pid_(pid) {
        if (!pid_) return;
        Lock lock(state_.registry_mutex);
        ++state_.registry.control_peers[*pid_];
    }
    ~ControlPeer() {
        if (!pid_) return;
        Lock lock(state_.registry_mutex);
        auto& peers = state_.registry.control_peers;
        if (auto found = peers.find(*pid_); found != peers.end() && --found->second == 0) peers.erase(found);
    }
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;

private:
    ServerState& state_;
    std::optional<pid_t> pid_;
};

// Whom a workspace connection's git output counts for. A device is a party of its own;
// locally, the processes that hold a control connection (the application) are one, and every
// other program together is another, so that a program cannot multiply its share by forking.
std::string workspace_party(ServerState& state, const std::optional<std::string>& origin,
                            std::optional<pid_t> local_peer) {
    if (origin) return "device " + *origin;
    Lock lock(state.registry_mutex);
    return local_peer && state.registry.control_peers.contains(*local_peer) ? "application" : "programs";
}

// The hello line, unless its deadline passes first or the connection is let go for newer
// ones that have not said hello either.
Task<std::optional<Line>> read_hello(ServerState& state, BufferedReader& reader, std::string peer) {
    const auto wait = state.hello_waits.enter(peer, co_await asio::this_coro::executor);
    auto read = co_await (reader.read_line() || runtime::sleep_for(hello_deadline) || wait.shed->wait());
    if (read.index() != 0) co_return std::nullopt;
    co_return std::move(std::get<0>(read));
}

}  // namespace

Task<void> serve_daemon_connection(std::shared_ptr<ServerState> state, UnixSocket socket, AcceptGate::Ticket opening) {
    const auto peer = base::own_user_peer(socket.native_handle());
    if (!peer) co_return;
    auto [reader, writer] = split_socket(std::move(socket));
    const BufferRoom room{&state->connection_buffers,
                          state->buffer_rooms.room_of(connection_party(std::nullopt, peer))};
    auto buffered = std::make_unique<BufferedReader>(std::move(reader), room);
    co_await handle_connection(std::nullopt, std::move(state), std::move(buffered), std::move(writer), *peer,
                               std::move(opening));
}

Task<void> handle_connection(std::optional<std::string> origin, std::shared_ptr<ServerState> state,
                             std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer,
                             std::optional<pid_t> local_peer, AcceptGate::Ticket opening) {
    auto hello_line = co_await read_hello(*state, *reader, connection_party(origin, local_peer));
    if (!hello_line) co_return;
    Line& line = *hello_line;
    if (line.status != Line::Status::line || !base::is_valid_utf8(line.text)) co_return;
    auto hello = protocol::Hello::deserialize(trim_white_space(line.text));
    if (!hello) co_return;
    if (auto* attach = std::get_if<protocol::Hello::Attach>(&hello->value)) {
        co_await run_attach_role(std::move(*attach), std::move(origin), std::move(state), std::move(reader),
                                 std::move(writer), std::move(opening));
        co_return;
    }
    opening.release();
    if (auto* workspace = std::get_if<protocol::Hello::Workspace>(&hello->value)) {
        co_await run_workspace_role(std::move(origin), local_peer, std::move(state), std::move(workspace->request),
                                    std::move(reader), std::move(writer));
    } else {
        const ControlPeer counted(*state, local_peer);
        co_await run_control_connection(std::move(origin), local_peer, std::move(state), std::move(reader),
                                        std::move(writer));
    }
}

void LinkStreams::serve(const std::shared_ptr<const void>& owner, std::string origin,
                        std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer) {
    std::shared_ptr<ServerState> state(owner, &state_);
    runtime::spawn(state_.executor,
                   handle_connection(std::move(origin), std::move(state), std::move(reader), std::move(writer)));
}

Task<void> run_workspace_role(std::optional<std::string> origin, std::optional<pid_t> local_peer,
                              std::shared_ptr<ServerState> state, protocol::WorkspaceRequest request,
                              std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer) {
    std::string party = workspace_party(*state, origin, local_peer);
    auto shared = shared_part(state, &ServerState::files_shared);
    co_await files::handle_request(std::move(reader), std::move(writer), std::move(request), std::move(origin),
                                   std::move(party), std::move(shared));
}

namespace {

using Clock = std::chrono::steady_clock;

// The messages in flight stay within the bound together; the rest waits in their peers' sockets.
static_assert((HookWork::max_messages - 1) * HookWork::small_bytes + hook_message_limit <= HookWork::max_bytes);

// A session's id is far shorter: a first line that has not ended by then names none.
constexpr std::size_t hook_header_limit = HookWork::unslotted_bytes;

bool is_session(ServerState& state, const std::string& id) {
    Lock lock(state.registry_mutex);
    return state.registry.sessions.contains(id);
}

// Reads until the peer closes its side, all of it by `deadline`, naming the place's session
// once the first line has come; none when the message is too long or late, names no session
// the daemon has, reading fails, or it holds a slot that others wait for while its peer
// brings nothing for the idle limit. `ticket` counts the message from its first bytes.
Task<std::optional<std::string>> read_hook_message(ServerState& state,
                                                   const std::shared_ptr<HookConnections::Place>& place,
                                                   ByteReader& reader, int fd, Clock::time_point deadline,
                                                   std::optional<HookWork::Ticket>& ticket) {
    std::string message;
    bool named = false;
    std::vector<char> chunk(HookWork::unslotted_bytes);
    for (;;) {
        const auto now = Clock::now();
        const auto until = ticket && ticket->holds_slot() ? std::min(deadline, now + HookWork::idle_limit) : deadline;
        auto read = co_await (reader.read_some(chunk) || runtime::sleep_for(until - now));
        if (read.index() != 0) {
            if (Clock::now() >= deadline || (ticket && ticket->keeps_others_waiting() && peer_stalled(fd)))
                co_return std::nullopt;
            continue;
        }
        if (std::get<0>(read).error) co_return std::nullopt;
        const std::size_t count = std::get<0>(read).count;
        if (count == 0) co_return named ? std::optional(std::move(message)) : std::nullopt;
        if (!ticket) ticket.emplace(state.hook_work.begin());
        auto held = co_await (ticket->hold(count) || runtime::sleep_for(deadline - Clock::now()));
        if (held.index() != 0) co_return std::nullopt;
        const std::size_t before = message.size();
        message.append(chunk.data(), count);
        if (message.size() > hook_message_limit) co_return std::nullopt;
        if (named) continue;
        if (message.find('\n', before) == std::string::npos) {
            if (message.size() > hook_header_limit) co_return std::nullopt;
            continue;
        }
        auto session = hooks::header_session(message);
        if (!session || !is_session(state, *session)) co_return std::nullopt;
        state.hook_connections.name(place, *session);
        named = true;
    }
}

}  // namespace

Task<void> serve_hook_connection(std::shared_ptr<ServerState> state, UnixSocket socket,
                                 [[maybe_unused]] AcceptGate::Ticket counted) {
    // One deadline from the accept for the whole message, waits for a slot included.
    const auto deadline = Clock::now() + hook_deadline;
    if (!peer_uid_matches(socket)) co_return;
    const int fd = socket.native_handle();
    auto reader = std::move(split_socket(std::move(socket)).first);  // nothing is written back
    auto& connections = state->hook_connections;
    auto place = connections.enter(co_await asio::this_coro::executor, fd);
    // Every place holds a message still arriving: this one waits for a place, within its deadline.
    while (!place && Clock::now() < deadline) {
        co_await runtime::sleep_for(std::chrono::milliseconds(10));
        place = connections.enter(co_await asio::this_coro::executor, fd);
    }
    if (!place) co_return;
    // Left before the reader closes the descriptor its place names.
    struct Leave {
        HookConnections& connections;
        const std::shared_ptr<HookConnections::Place>& place;
        ~Leave() { connections.leave(place); }
    } leave{connections, place};
    std::optional<HookWork::Ticket> ticket;
    auto read = co_await (read_hook_message(*state, place, *reader, fd, deadline, ticket) || place->closed());
    if (read.index() != 0 || !std::get<0>(read)) co_return;
    auto turn = co_await (connections.turn(place) || place->closed());
    if (turn.index() != 0) co_return;
    // Reading a large payload takes a while: off the connection workers.
    co_await runtime::blocking([&] { deliver_hook_message(*state, std::move(*std::get<0>(read))); },
                               runtime::Runtime::current().hook_pool());
}

}  // namespace server
