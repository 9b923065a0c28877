#pragma once

// What every task of the daemon shares: the session registry under the registry lock,
// the event channel, and the pieces the main loop and the network side hold.

#include "server/complete/complete.h"
#include "server/core/descriptor_room.h"
#include "server/core/event_log.h"
#include "server/daemon/screen_reads.h"
#include "server/files/service.h"
#include "server/hooks/hook_state.h"
#include "server/hooks/notifications.h"
#include "server/core/log.h"
#include "server/network/network_state.h"
#include "server/network/shared.h"
#include "server/protocol/control_event.h"
#include "server/protocol/layout_records.h"
#include "server/protocol/records.h"
#include "server/runtime/broadcast.h"
#include "server/runtime/party_rooms.h"
#include "server/session/commands.h"
#include "server/core/stream.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

// A session's hook-side state: its event log and the transcript paths its hooks named.
struct HookState {
    EventLog log;
    runtime::Queue<std::string> transcript_paths;       // newest last, at most 32
    std::optional<hooks::ReportingIdentity> reporting;  // the conversation whose messages are recorded
};

struct AgentIdentity {
    std::string agent;
    std::string conversation;
    std::optional<std::string> transcript_path;
    std::optional<std::string> session_title;
    bool operator==(const AgentIdentity&) const = default;
};

struct AgentTitle {
    std::string conversation;
    std::string title;
    bool operator==(const AgentTitle&) const = default;
};

// One live session.
struct SessionEntry {
    std::string id;
    HookState hook;
    std::optional<protocol::ProcessInfo> process;
    std::optional<std::string> directory;
    std::optional<std::string> title;
    std::optional<AgentIdentity> agent;
    std::optional<AgentTitle> agent_title;
    std::optional<std::string> agent_directory;
    std::optional<std::string> project;
    std::optional<std::string> driver;
    std::optional<std::int32_t> foreground_pid;
    session::SessionSender requests;
    std::shared_ptr<session::InputQueue> input;  // none until the session runs
    runtime::Executor worker;                    // where the session's task runs; none until it runs
    bool driver_kept = false;
    // A device's session: what it holds of the device's shares, of descriptors and memory.
    struct DeviceHolding {
        runtime::PartyShare descriptors;
        runtime::PartyShare memory;
    } device_holding;
    // Set when a typed key has been signalled as the answer to the agent (or, for Gemini,
    // an Escape); cleared by the agent's next hook message.
    bool answered = false;
    bool escaped = false;
    enum class TitleTask { idle, running, again } title_task = TitleTask::idle;
};

// Sessions that ended lately and their statuses, newest last: a client that lost its
// connection meanwhile comes back to its session's end, not to an unknown session.
struct EndedSessions {
    static constexpr std::size_t kept = 256;
    void add(std::string id, std::int32_t status);
    std::optional<std::int32_t> status_of(const std::string& id) const;

private:
    std::deque<std::pair<std::string, std::int32_t>> ended_;
};

struct Registry {
    std::unordered_map<std::string, SessionEntry> sessions;
    EndedSessions ended;
    std::vector<protocol::LayoutProject> layout;
    std::vector<protocol::SessionEdit> edits;  // pending edits from other devices
    // What the devices' edits changed and is not yet written (and, for the layout, sent).
    bool edits_unwritten = false;
    bool layout_unwritten = false;
    std::optional<protocol::Template> session_template;  // the environment create requests give sessions
    std::uint64_t control_connections = 0;
    // The local processes that hold control connections, with how many each holds.
    std::unordered_map<pid_t, std::size_t> control_peers;
};

using EventChannel = runtime::Broadcast<protocol::ControlEvent>;
// An event's share of the ring: its line as connections are sent it.
std::size_t event_cost(const protocol::ControlEvent& event);

// No one event comes near what a client may fall behind: what makes events is bounded where
// it is made, cut (command lines, titles) or refused with a log line (hook messages past
// `event_limit`, layouts past `layout_limit`).
inline constexpr std::size_t event_limit = 4u << 20;
inline constexpr std::size_t layout_limit = 1u << 20;
// Whether the "layout" event of `projects` stays within `layout_limit`; logs a larger one.
bool layout_fits(std::vector<protocol::LayoutProject>& projects);

// The "shutdown" request's notice to the main loop. The flag stays set, so that a wake-up
// lost to a cancelled wait is seen at the next pass.
class ShutdownSignal {
public:
    explicit ShutdownSignal(runtime::Executor executor) : wake_(std::move(executor)) {}
    void request() {
        requested_ = true;
        wake_.notify();
    }
    bool requested() const { return requested_; }
    runtime::Task<void> wait() {
        while (!requested_) co_await wake_.wait();
    }

private:
    std::atomic<bool> requested_{false};
    runtime::Notify wake_;
};
// The hook messages being read or delivered, bounded so that a program flooding the hook
// socket cannot make the daemon hold every message at once. Any program in a session can send
// them. Up to `unslotted_bytes` a message is read without a slot, so that connections that
// stall hold none; past them it reads on only once it holds one of `max_messages` slots,
// handed out in the order they were asked for, and past `small_bytes` only while it holds the
// one pass for large messages, so that all of them together stay within `max_bytes`. A holder
// whose peer brings nothing for `idle_limit` while others wait for what it holds loses it.
class HookWork {
public:
    static constexpr std::size_t max_messages = 16;
    static constexpr std::size_t unslotted_bytes = 64u << 10;
    static constexpr std::size_t small_bytes = 2u << 20;
    static constexpr std::size_t max_bytes = 64u << 20;
    static constexpr auto idle_limit = std::chrono::milliseconds(50);

    // One message from its first bytes until it is delivered, with the slot and pass it holds.
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept
            : work_(std::exchange(other.work_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
              slot_(std::exchange(other.slot_, false)), large_(std::exchange(other.large_, false)) {}
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();
        // Counts `bytes` more of the message, after waiting for a slot when they take it past
        // `unslotted_bytes` and for the large pass past `small_bytes`.
        runtime::Task<void> hold(std::size_t bytes);
        bool holds_slot() const { return slot_; }
        // Whether another message waits for the slot or the pass this one holds.
        bool keeps_others_waiting() const;

    private:
        friend class HookWork;
        explicit Ticket(HookWork& work) : work_(&work) {}
        HookWork* work_;
        std::size_t bytes_ = 0;
        bool slot_ = false;
        bool large_ = false;
    };

    Ticket begin() { return Ticket(*this); }

private:
    runtime::Slots slots_{max_messages};
    runtime::Slots large_pass_{1};
    std::atomic<std::size_t> waiting_for_slot_{0};
    std::atomic<std::size_t> waiting_for_pass_{0};
};

// The hook connections open at once, bounded where they are taken on. Past `limit` one that
// is not being delivered is closed for the newer one: the oldest still being read whose peer
// has stalled (nothing waits on its socket) first, else the newest of the session that holds
// the most places, when it holds more than one; a message still arriving is never closed for
// a newer one, which waits for a place instead. A message
// names its session in its first line; the messages of one session are delivered one at a
// time, in the order they were read, so that a session's flood waits behind itself alone.
class HookConnections {
public:
    static constexpr std::size_t limit = 128;

    class Place {
    public:
        Place(runtime::Executor executor, int fd) : closing_(std::move(executor)), fd_(fd) {}
        // Completes once a newer connection has taken this one's place, however often it was
        // awaited before: a wait that lost a race to the read may have taken the wake-up.
        runtime::Task<void> closed() {
            while (!given_up_) co_await closing_.wait();
        }

    private:
        friend class HookConnections;
        enum class Stage { reading, waiting, delivering };
        std::atomic<bool> given_up_{false};
        runtime::Notify closing_;
        const int fd_;  // open until the place is left
        // Under the mutex:
        Stage stage_ = Stage::reading;
        std::string session_;                   // empty until the message names it
        std::shared_ptr<runtime::Slots> turn_;  // the session's turn to deliver
    };

    // A session's turn to deliver, held until it is dropped.
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<runtime::Slots> turn) : turn_(std::move(turn)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&& other) noexcept {
            std::swap(turn_, other.turn_);
            return *this;
        }
        ~Turn() {
            if (turn_) turn_->give_back();
        }

    private:
        std::shared_ptr<runtime::Slots> turn_;
    };

    // Takes on an accepted connection reading from `fd`, which stays open until it leaves;
    // none when `limit` are open and none of them may be closed for it.
    std::shared_ptr<Place> enter(runtime::Executor executor, int fd);
    // The connection's message is for `session`.
    void name(const std::shared_ptr<Place>& place, const std::string& session);
    // Once the message is read: waits for its session's turn, after which the place is no
    // longer given up for a newer connection. The place must have been named.
    runtime::Task<Turn> turn(std::shared_ptr<Place> place);
    void leave(const std::shared_ptr<Place>& place);

private:
    struct Session {
        std::size_t places = 0;
        std::shared_ptr<runtime::Slots> turn = std::make_shared<runtime::Slots>(1);
    };
    // Under the mutex: the place to close for a newer one, taken out of `open_`; none when
    // every place is delivering.
    std::shared_ptr<Place> give_up_one();
    void forget(const Place& place);

    std::mutex mutex_;
    std::list<std::shared_ptr<Place>> open_;  // oldest first
    std::unordered_map<std::string, Session> sessions_;
};

// Whether the peer of a connected socket has sent nothing the daemon has not read yet, its
// end included.
bool peer_stalled(int fd);

// The control connections that wait for prompts' answers, by number: the session is given the
// prompt under an id that names the connection, and its answer goes to that one alone.
class PromptRoutes {
public:
    // Takes a session's answer to the connection's prompt it named `prompt`: none, or the
    // refusal word.
    using Answer = std::function<void(const std::string& prompt, std::optional<std::string> error)>;
    // The route of a connection's answers, until `remove`.
    std::uint64_t add(Answer answer);
    void remove(std::uint64_t route);
    // The id the session is given for the connection's prompt named `prompt` on `route`.
    static std::string routed_id(std::uint64_t route, const std::string& prompt);
    // Gives `routed`'s answer to its connection; nothing once the connection has gone.
    void answer(std::string_view routed, std::optional<std::string> error);

private:
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::unordered_map<std::uint64_t, Answer> routes_;
};

// Whether sessions may be made. An upgrade closes it once every session is in its hand-off,
// so that none is made that the file would not carry, and opens it again when it fails.
// `closed` is read and written under the registry lock.
class CreationGate {
public:
    explicit CreationGate(runtime::Executor executor) : wake_(std::move(executor)) {}
    bool closed = false;
    // Under the registry lock.
    void open() {
        closed = false;
        ++openings_;
        wake_.notify();
    }
    // Taken under the registry lock while the gate is closed, for `reopened`.
    std::uint64_t openings() const { return openings_.load(); }
    // Completes once the gate has been opened after `seen`.
    runtime::Task<void> reopened(std::uint64_t seen) {
        while (openings_.load() == seen) co_await wake_.wait();
        wake_.notify();  // every waiter passes the wake-up on
    }

private:
    std::atomic<std::uint64_t> openings_{0};
    runtime::Notify wake_;
};

// The connections of one socket counted from before their accept until they are done with
// what an upgrade waits for (a hook connection its delivery, a control connection its
// opening). An upgrade pauses the gate: from then until `resume` none is let in; nor is one
// while `most` are counted.
class AcceptGate {
public:
    explicit AcceptGate(runtime::Executor executor, std::size_t most = std::numeric_limits<std::size_t>::max())
        : most_(most), resumed_(executor), drained_(std::move(executor)) {}

    // Counts one connection until it is released or destroyed.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Ticket& operator=(Ticket&& other) noexcept {
            release();
            gate_ = std::exchange(other.gate_, nullptr);
            return *this;
        }
        ~Ticket() { release(); }
        void release() {
            if (auto* gate = std::exchange(gate_, nullptr)) gate->leave();
        }

    private:
        friend class AcceptGate;
        explicit Ticket(AcceptGate* gate) : gate_(gate) {}
        AcceptGate* gate_ = nullptr;
    };

    // A ticket for the connection about to be accepted; none while paused or full.
    std::optional<Ticket> enter();
    // Completes once the gate is open and not full.
    runtime::Task<void> resumed();
    // From now on none is let in until `resume`.
    void pause();
    // Pauses, and completes once none is counted.
    runtime::Task<void> pause_and_drain();
    void resume();
    // Connections counted now.
    std::size_t counted() const;

private:
    void leave();
    bool closed() const { return paused_ || open_ >= most_; }  // under the mutex
    const std::size_t most_;
    mutable std::mutex mutex_;
    bool paused_ = false;
    std::size_t open_ = 0;
    runtime::Notify resumed_, drained_;
};

// The sessions an earlier build handed over that an attach waits for: each is rebuilt next, so
// that the attach waits for its own session only.
class WantedRebuilds {
public:
    void want(const std::string& id) {
        std::lock_guard lock(mutex_);
        if (std::find(wanted_.begin(), wanted_.end(), id) == wanted_.end()) wanted_.push_back(id);
    }
    // The one waited for longest.
    std::optional<std::string> take() {
        std::lock_guard lock(mutex_);
        if (wanted_.empty()) return std::nullopt;
        std::string id = std::move(wanted_.front());
        wanted_.pop_front();
        return id;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> wanted_;
};

using UpgradeRequest = std::optional<std::string>;  // the program, or none for this one

class ServerState;

// Serves the streams of network links through the connection roles.
class LinkStreams final : public network::StreamServer {
public:
    explicit LinkStreams(ServerState& state) : state_(state) {}
    void serve(const std::shared_ptr<const void>& owner, std::string origin, std::unique_ptr<BufferedReader> reader,
               std::unique_ptr<ByteWriter> writer) override;

private:
    ServerState& state_;
};

// The connections that have not said hello yet, oldest first: at most `per_peer` of one peer
// (a local process, a device) and `total` of all, past which the oldest of that peer, or of
// all, is let go for the newcomer.
class HelloWaits {
public:
    static constexpr std::size_t per_peer = 64;
    static constexpr std::size_t total = 1024;

    // A connection's wait, left when it goes; `shed` is raised once it is let go.
    class Wait {
    public:
        Wait(Wait&& other) noexcept
            : waits_(std::exchange(other.waits_, nullptr)), id_(other.id_), shed(std::move(other.shed)) {}
        Wait& operator=(Wait&&) = delete;
        ~Wait() {
            if (waits_) waits_->leave(id_);
        }

    private:
        friend class HelloWaits;
        Wait(HelloWaits* waits, std::uint64_t id, std::shared_ptr<runtime::Notify> shed)
            : waits_(waits), id_(id), shed(std::move(shed)) {}
        HelloWaits* waits_;
        std::uint64_t id_;

    public:
        const std::shared_ptr<runtime::Notify> shed;
    };

    Wait enter(const std::string& peer, runtime::Executor executor);

private:
    struct Waiting {
        std::uint64_t id;
        std::string peer;
        std::shared_ptr<runtime::Notify> shed;
    };
    void leave(std::uint64_t id);

    std::mutex mutex_;
    std::uint64_t next_id_ = 0;
    std::list<Waiting> waiting_;
    std::unordered_map<std::string, std::size_t> of_peer_;
};

class ServerState {
public:
    static constexpr std::size_t event_capacity = 8192;
    // What the event ring may hold for connections that have not read it yet.
    static constexpr std::size_t event_bytes = 32u << 20;
    static_assert(event_limit <= event_bytes / 8);
    // What git runs of workspace connections may hold of their output together.
    static constexpr std::size_t git_output_bytes = 256u << 20;
    // What the answers of one party's control connections may hold until they are written:
    // half the output budget, so that one party cannot take it all.
    static constexpr std::size_t answer_room_bytes = runtime::output_budget_limit / 2;
    // What the terminals of one device's sessions may hold together: some twenty at the largest
    // screen, and the desktop's own sessions count in none.
    static constexpr std::size_t device_terminals_share = std::size_t{1} << 30;

    // Reads "layout.json", "template.json" and "edits.json" of `dir`; damaged or missing
    // files start empty. Never fails.
    ServerState(runtime::Executor executor, std::filesystem::path dir, std::string hooks_socket,
                std::optional<std::string> build_id, runtime::Sender<UpgradeRequest> upgrade_requests);

    const std::filesystem::path dir;
    const std::string hooks_socket;
    const std::optional<std::string> build_id;
    const runtime::Executor executor;
    runtime::Sender<UpgradeRequest> upgrade_requests;

    EventChannel events{event_capacity, event_bytes, event_cost};
    runtime::Budget connection_buffers{connection_buffers_limit};       // shared by every connection's reader
    runtime::PartyRooms buffer_rooms{max_line_bytes};                   // of `connection_buffers`, each party's
    runtime::Budget git_output{git_output_bytes};                       // until each client has read its own
    runtime::PartyRooms git_output_shares{git_output_bytes / 2};        // of `git_output`, each party's
    runtime::PartyRooms device_descriptors{device_descriptor_share()};  // each device's sessions and git runs
    runtime::PartyRooms device_terminals{device_terminals_share};       // what each device's sessions may hold
    runtime::PartyRooms answer_rooms{answer_room_bytes};                // of control answers waiting to be written
    // What waits for clients that have not taken it yet, every session's and stream's.
    const std::shared_ptr<runtime::OutputBudget> output_budget = runtime::OutputBudget::make();
    const std::shared_ptr<ScreenReads> screen_reads = std::make_shared<ScreenReads>(executor);
    ShutdownSignal shutdown;
    // When the devices' edits were last written, and the timer of the next write while one waits.
    struct EditWrites {
        std::chrono::steady_clock::time_point last;
        boost::asio::steady_timer next;
        bool waiting = false;
    } edit_writes{{}, boost::asio::steady_timer(executor)};
    // While sessions an earlier build handed over are being rebuilt: they must run before
    // they can be stopped for another hand-off.
    std::atomic<bool> adopting{false};
    WantedRebuilds wanted_rebuilds;
    std::atomic<bool> upgrading{false};  // while an upgrade stops and writes the sessions
    CreationGate creations{executor};
    // The connections of "daemon.sock" in their opening: from the accept until the role is
    // known and, for an attach, its session found or made. An upgrade waits for none to be left
    // before its last look at the sessions, so that a terminal opened meanwhile is either in
    // the hand-off or waits in the listen queue for the build that serves next.
    AcceptGate openings{executor};
    HookWork hook_work;
    // The hook connections not done yet. An upgrade waits for them, so that a message is either
    // delivered before the sessions are written or waits in the socket's backlog for whichever
    // build serves next.
    // Those given up for newer ones count until their tasks end: as many again as may be open.
    AcceptGate hook_accepts{executor, 2 * HookConnections::limit};
    HookConnections hook_connections;
    PromptRoutes prompt_routes;
    HelloWaits hello_waits;
    network::NetworkState network;
    hooks::Notifications notifications;
    complete::FileListCache file_lists;  // shared by every connection's completions
    // Warnings any client can repeat, each kind through one limit for all connections.
    log::RepeatLimit refused_requests;
    log::RepeatLimit failed_attaches;
    log::RepeatLimit refused_openings;  // a device's sessions and git runs past its descriptors
    log::RepeatLimit refused_hooks;

    // The registry lock: never held across a wait.
    std::mutex registry_mutex;
    Registry registry;

    // What each family uses of the above.
    files::Shared files_shared{git_output,       git_output_shares, device_descriptors,
                               refused_openings, registry_mutex,    registry.layout};
    LinkStreams link_streams{*this};
    network::Shared network_shared{executor,     network,        events,        connection_buffers,
                                   buffer_rooms, *output_budget, notifications, link_streams};
};

// A family's part of the state, which keeps the whole alive while it is held.
template <typename Part>
std::shared_ptr<Part> shared_part(const std::shared_ptr<ServerState>& state, Part ServerState::* part) {
    return std::shared_ptr<Part>(state, &((*state).*part));
}

using Lock = std::lock_guard<std::mutex>;

}  // namespace server
