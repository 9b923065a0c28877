#include "server/session/clients.h"

#include "server/session/session.h"
#include "vt/snapshot.h"

#include <algorithm>

namespace server::session {
namespace {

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

// What a client that lost output is given before the screen: a terminal as fresh as the one
// an attach replays into, since the lost output may have left it in any state.
constexpr std::string_view fresh_terminal = "\x1b"
                                            "c"
                                            "\x1b[H\x1b[2J\x1b[3J";

}  // namespace

// ---- the sink, on the session's side

bool Clients::Sink::send(ClientQueued message) {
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

bool Clients::Sink::forfeit(std::size_t bytes) {
    backlog->forfeited.fetch_add(bytes);
    return true;
}

bool Clients::Sink::keeps_up() const { return backlog->queued.load() <= client_pace_bytes; }

void Clients::Sink::lose_queue() {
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
        had_mark =
            had_mark || std::holds_alternative<ClientCatchUp>(message) || std::holds_alternative<ClientReplay>(message);
    }
    forfeit(bytes);
    dropped += bytes;
    if (told) queue(*told);
    if (!asked_before || had_mark) queue(ClientCatchUp{});
    // Counted until the marks are queued: the client had something waiting all along, and
    // still stands where it stood.
    backlog->queued.fetch_sub(bytes);
}

bool Clients::Sink::queue(ClientQueued message) {
    const std::size_t bytes = queued_bytes(message);
    // Something begins to wait for a client that had nothing: it stands still from now.
    if (backlog->queued.fetch_add(bytes) == 0 && backlog->replay_held.load() == 0) backlog->moved();
    counted += bytes;
    return !sender.try_send(std::move(message)).has_value();
}

void Clients::Sink::catch_up(Screen screen) {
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

// ---- the clients

std::pair<Clients::Sink, ClientReceiver> Clients::channel(Screen replay) {
    auto channel = runtime::unbounded_channel<ClientQueued>(executor_);
    auto backlog = std::make_shared<ClientBacklog>(executor_, session_, replay ? vt::held_bytes(*replay) : 0);
    budget_.enrol(backlog);
    return {Sink{std::move(channel.sender), backlog},
            ClientReceiver(std::move(replay), std::move(channel.receiver), backlog)};
}

Clients::Attached Clients::attach_base(Screen replay) {
    auto [sink, receiver] = channel(std::move(replay));
    if (base_) base_->sink.send(ClientExit{0});
    const std::uint64_t client = next_id_++;
    base_ = Client{client, std::move(sink)};
    return {client, std::move(receiver)};
}

Clients::Attached Clients::attach_claim(Screen replay) {
    const std::uint64_t client = next_id_++;
    auto [sink, receiver] = channel(std::move(replay));
    clients_.push_back({client, std::move(sink)});
    return {client, std::move(receiver)};
}

bool Clients::is_base(std::uint64_t client) const { return base_ && base_->id == client; }

bool Clients::is_attached(std::uint64_t client) const {
    return is_base(client) ||
           std::any_of(clients_.begin(), clients_.end(), [&](const Client& c) { return c.id == client; });
}

void Clients::detach(std::uint64_t client) {
    if (is_base(client)) base_.reset();
    std::erase_if(clients_, [&](const Client& c) { return c.id == client; });
}

void Clients::tell_size(std::uint16_t cols, std::uint16_t rows) {
    std::erase_if(clients_, [&](Client& client) { return !client.sink.send(ClientSize{cols, rows}); });
}

void Clients::forward(std::string bytes) {
    if (clients_.empty() && !base_) return;
    const std::size_t size = bytes.size();
    const ClientOutput piece{runtime::counted(budget_, std::make_shared<const std::string>(std::move(bytes)), size)};
    std::erase_if(clients_, [&](Client& client) { return !client.sink.send(piece); });
    if (base_ && !base_->sink.send(piece)) base_.reset();
}

void Clients::end(std::int32_t status) {
    for (auto& client : clients_) client.sink.send(ClientExit{status});
    if (base_) base_->sink.send(ClientExit{status});
    clients_.clear();
    base_.reset();
}

std::optional<Clients::Instant> Clients::output_held_until(Instant now) {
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
    for (auto& client : clients_) consider(client);
    if (base_) consider(*base_);
    return kept_up ? std::nullopt : until;
}

namespace {

bool is_behind(const ClientBacklog& backlog, Clients::Behind which) {
    return which == Clients::Behind::reached_loss ? backlog.wants_screen.load() : backlog.lost.load();
}

}  // namespace

bool Clients::catching_up(bool screen_held) const {
    auto any = [&](Behind which) {
        auto behind = [&](const Client& client) { return is_behind(*client.sink.backlog, which); };
        return std::ranges::any_of(clients_, behind) || (base_ && behind(*base_));
    };
    return any(Behind::reached_loss) || (screen_held && any(Behind::lost_output));
}

void Clients::give_screen(Behind which, const std::function<Screen()>& capture) {
    auto tend = [&](Client& client) {
        if (is_behind(*client.sink.backlog, which)) client.sink.catch_up(capture());
    };
    for (auto& client : clients_) tend(client);
    if (base_) tend(*base_);
}

// ---- the receiver, on the attach connection's side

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
    // The client took what it was given last: a stop of its own ends here. What went by before
    // its first piece is the attach's.
    if (replay_begun_)
        backlog_->took();
    else
        backlog_->moved();
    for (;;) {
        // A replay comes first, one piece per call, and at least one piece even when empty:
        // the client's first output is its screen.
        if (!replay_begun_ || replay_) {
            replay_begun_ = true;
            co_return replay_piece();
        }
        // Waiting for the session, for its screen say, is no stop of the client's.
        backlog_->awaits();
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

}  // namespace server::session
