/*
 * Bounds what connections may hold of the daemon at once, remembers ended sessions and sends
 * prompt answers back to the connection that asked. Connections are counted on entry and uncounted
 * by a ticket's destructor or a leave call, and entry may push out an older connection to make
 * room. A hook connection goes through enter, name, turn and leave in that order. Mutexes guard
 * the counts and are released before a coroutine waits. The ServerState constructor restores the
 * saved part of the registry from the daemon's folder.
 */
#include "server/daemon/state.h"

#include "server/runtime/memory.h"
#include "server/core/state_files.h"

#include <poll.h>

#include <algorithm>
#include <charconv>

namespace server {

void EndedSessions::add(std::string id, std::int32_t status) {
    if (ended_.size() == kept) ended_.pop_front();
    ended_.emplace_back(std::move(id), status);
}

std::optional<std::int32_t> EndedSessions::status_of(const std::string& id) const {
    // Searches from the newest entry, so that an id added twice gives its latest status.
    for (auto entry = ended_.rbegin(); entry != ended_.rend(); ++entry)
        if (entry->first == id) return entry->second;
    return std::nullopt;
}

// A moved-from ticket has no `work_` and gives nothing back, so the slot, the pass and the bytes
// are returned once.
HookWork::Ticket::~Ticket() {
    if (!work_) return;
    if (large_) work_->large_pass_.give_back();
    if (slot_) work_->slots_.give_back();
    runtime::memory_freed(bytes_);
}

namespace {

// Counts its holder among those waiting while it lasts.
struct Waiting {
    // Tied to scope, so the count also drops when a suspended wait is destroyed instead of
    // resumed.
    explicit Waiting(std::atomic<std::size_t>& count) : count(count) { ++count; }
    ~Waiting() { --count; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    std::atomic<std::size_t>& count;
};

}  // namespace

// The slot is taken before the pass, so whoever waits for the pass already holds a slot. A ticket
// at 60 KiB asking for 10 KiB more would reach 70 KiB and takes a slot first; one call for 3 MiB
// on a fresh ticket takes both. Reaching a limit exactly takes nothing.
runtime::Task<void> HookWork::Ticket::hold(std::size_t bytes) {
    if (!slot_ && bytes_ + bytes > unslotted_bytes) {
        const Waiting waiting(work_->waiting_for_slot_);
        co_await work_->slots_.take();
        slot_ = true;
    }
    if (!large_ && bytes_ + bytes > small_bytes) {
        const Waiting waiting(work_->waiting_for_pass_);
        co_await work_->large_pass_.take();
        large_ = true;
    }
    // Counted only after both waits, so a ticket dropped while waiting frees just the bytes of its
    // earlier calls.
    bytes_ += bytes;
}

bool HookWork::Ticket::keeps_others_waiting() const {
    return (slot_ && work_->waiting_for_slot_.load() != 0) || (large_ && work_->waiting_for_pass_.load() != 0);
}

bool peer_stalled(int fd) {
    pollfd waiting{fd, POLLIN | POLLRDHUP, 0};
    // With a zero timeout poll returns at once, and 0 means no data, no hang-up and no error. A
    // failed poll returns -1 and so does not count as stalled.
    return ::poll(&waiting, 1, 0) == 0;
}

std::shared_ptr<HookConnections::Place> HookConnections::give_up_one() {
    using Stage = Place::Stage;
    auto reading = [](const auto& open) { return open->stage_ == Stage::reading; };
    auto found = std::find_if(open_.begin(), open_.end(),
                              [&](const auto& open) { return reading(open) && peer_stalled(open->fd_); });
    if (found == open_.end()) {
        const auto crowded = std::max_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
            return a.second.places < b.second.places;
        });
        // A session with a single place is left alone here, so a flooding session loses its own
        // places first.
        if (crowded != sessions_.end() && crowded->second.places > 1) {
            const auto newest = std::find_if(open_.rbegin(), open_.rend(), [&](const auto& open) {
                return open->session_ == crowded->first && open->stage_ != Stage::delivering;
            });
            // A reverse iterator's base() points one element past the one it names, so the step
            // back yields the place to erase.
            if (newest != open_.rend()) found = std::prev(newest.base());
        }
    }
    if (found == open_.end()) return nullptr;
    auto place = std::move(*found);
    open_.erase(found);
    forget(*place);
    return place;
}

// Expects the mutex to be held. An unnamed place was not counted under a session. Dropping the
// entry at zero keeps the map to sessions with open places; tasks already waiting for the turn
// hold it through their own pointer.
void HookConnections::forget(const Place& place) {
    if (place.session_.empty()) return;
    const auto session = sessions_.find(place.session_);
    if (--session->second.places == 0) sessions_.erase(session);
}

std::shared_ptr<HookConnections::Place> HookConnections::enter(runtime::Executor executor, int fd) {
    auto place = std::make_shared<Place>(std::move(executor), fd);
    std::shared_ptr<Place> closed;
    {
        std::lock_guard lock(mutex_);
        if (open_.size() >= limit) {
            closed = give_up_one();
            if (!closed) return nullptr;
        }
        open_.push_back(place);
    }
    if (closed) {
        // The flag is set before the wake-up because closed() loops until it sees the flag.
        closed->given_up_ = true;
        closed->closing_.notify();
    }
    return place;
}

void HookConnections::name(const std::shared_ptr<Place>& place, const std::string& session) {
    std::lock_guard lock(mutex_);
    // A place given up meanwhile is no longer counted.
    if (std::find(open_.begin(), open_.end(), place) == open_.end()) return;
    // The first place of a session creates its entry with a fresh one-slot turn, which later
    // places share. Name a place once: forget() uncounts only the session stored last.
    Session& named = sessions_[session];
    ++named.places;
    place->session_ = session;
    place->turn_ = named.turn;
}

runtime::Task<HookConnections::Turn> HookConnections::turn(std::shared_ptr<Place> place) {
    std::shared_ptr<runtime::Slots> slots;
    {
        std::lock_guard lock(mutex_);
        place->stage_ = Place::Stage::waiting;
        // The pointer is copied under the mutex so that the wait below can run without it, and it
        // keeps the slots alive if the session's entry goes meanwhile.
        slots = place->turn_;
    }
    if (slots) co_await slots->take();
    Turn turn(std::move(slots));
    std::lock_guard lock(mutex_);
    place->stage_ = Place::Stage::delivering;
    co_return turn;
}

void HookConnections::leave(const std::shared_ptr<Place>& place) {
    std::lock_guard lock(mutex_);
    const auto found = std::find(open_.begin(), open_.end(), place);
    // A place that give_up_one() took out was uncounted there, so leaving must not uncount it
    // again.
    if (found == open_.end()) return;
    open_.erase(found);
    forget(*place);
}

std::uint64_t PromptRoutes::add(Answer answer) {
    std::lock_guard lock(mutex_);
    // Numbers start at 1, so route 0 belongs to no connection; answer() relies on this.
    const std::uint64_t route = ++next_;
    routes_.emplace(route, std::move(answer));
    return route;
}

void PromptRoutes::remove(std::uint64_t route) {
    // Declared before the lock so that it is destroyed after the unlock: whatever the callback
    // owns is then released outside the mutex.
    Answer gone;
    std::lock_guard lock(mutex_);
    if (auto found = routes_.find(route); found != routes_.end()) {
        gone = std::move(found->second);
        routes_.erase(found);
    }
}

std::string PromptRoutes::routed_id(std::uint64_t route, const std::string& prompt) {
    return std::to_string(route) + ':' + prompt;
}

void PromptRoutes::answer(std::string_view routed, std::optional<std::string> error) {
    // Splits at the first colon, so the prompt's name may contain more: "7:a:b" is route 7 and
    // prompt "a:b".
    const auto colon = routed.find(':');
    if (colon == std::string_view::npos) return;
    std::uint64_t route = 0;
    const auto number = routed.substr(0, colon);
    // The whole prefix must be digits, so "7x:a" is dropped. An empty or overflowing number passes
    // this test but leaves `route` at 0, which the lookup does not find.
    if (std::from_chars(number.data(), number.data() + number.size(), route).ptr != number.data() + number.size())
        return;
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        const auto found = routes_.find(route);
        if (found == routes_.end()) return;
        // Copied so that the callback runs without the mutex and survives a concurrent remove().
        // It may therefore still run just after remove() has returned.
        answer = found->second;
    }
    answer(std::string(routed.substr(colon + 1)), std::move(error));
}

std::size_t event_cost(const protocol::ControlEvent& event) {
    try {
        return event.serialize().size() + 1;
    } catch (const std::exception&) {
        return 0;  // never written either
    }
}

bool layout_fits(std::vector<protocol::LayoutProject>& projects) {
    // The projects are moved into the event to be measured without a copy and moved back
    // afterwards, so the caller has them whichever way the check goes.
    protocol::ControlEvent event{protocol::ControlEvent::Layout{std::move(projects)}};
    const std::size_t bytes = event_cost(event);
    projects = std::move(std::get<protocol::ControlEvent::Layout>(event.value).projects);
    if (bytes <= layout_limit) return true;
    log::warn(log::core, "layout 太大，不要", {{"bytes", bytes}, {"limit", layout_limit}});
    return false;
}

std::optional<AcceptGate::Ticket> AcceptGate::enter() {
    std::lock_guard lock(mutex_);
    // The check and the count share one lock, so a pause cannot fall between them.
    if (closed()) return std::nullopt;
    ++open_;
    return Ticket(this);
}

void AcceptGate::leave() {
    std::lock_guard lock(mutex_);
    if (--open_ == 0 && paused_) drained_.notify();
    // Wakes only when the gate stops being full: with `most_` at 256, the step from 256 to 255
    // notifies and the step to 254 does not. While paused, resume() does the waking instead.
    if (open_ + 1 == most_ && !paused_) resumed_.notify();
}

// Completing reserves no place, so enter() may still return none if others got in first.
runtime::Task<void> AcceptGate::resumed() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!closed()) break;
        }
        co_await resumed_.wait();
    }
}

void AcceptGate::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

runtime::Task<void> AcceptGate::pause_and_drain() {
    // Pausing first means the count can only fall until resume() is called.
    pause();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (open_ == 0) break;
        }
        co_await drained_.wait();
    }
}

void AcceptGate::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    resumed_.notify();
}

std::size_t AcceptGate::counted() const {
    std::lock_guard lock(mutex_);
    return open_;
}

HelloWaits::Wait HelloWaits::enter(const std::string& peer, runtime::Executor executor) {
    auto shed = std::make_shared<runtime::Notify>(std::move(executor));
    std::lock_guard lock(mutex_);
    // The peer's count is settled before the list node is erased, because the peer's name is read
    // from that node.
    auto let_go = [this](std::list<Waiting>::iterator oldest) {
        oldest->shed->notify();
        if (--of_peer_[oldest->peer] == 0) of_peer_.erase(oldest->peer);
        waiting_.erase(oldest);
    };
    // The peer's own limit is tested first, and at most one wait is let go per newcomer. That is
    // enough: with 1024 waiting and 64 of them this peer's, its oldest goes and the newcomer
    // brings both counts back to their limits.
    if (of_peer_[peer] >= per_peer)
        let_go(std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.peer == peer; }));
    else if (waiting_.size() >= total)
        let_go(waiting_.begin());
    const std::uint64_t id = next_id_++;
    waiting_.push_back({id, peer, shed});
    ++of_peer_[peer];
    return Wait(this, id, std::move(shed));
}

void HelloWaits::leave(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.id == id; });
    if (found == waiting_.end()) return;  // let go already
    if (--of_peer_[found->peer] == 0) of_peer_.erase(found->peer);
    waiting_.erase(found);
}

// `dir` is copied rather than moved, because `network` and the reads below still use the
// parameter.
ServerState::ServerState(runtime::Executor executor, std::filesystem::path dir, std::string hooks_socket,
                         std::optional<std::string> build_id, runtime::Sender<UpgradeRequest> upgrade_requests)
    : dir(dir), hooks_socket(std::move(hooks_socket)), build_id(std::move(build_id)), executor(executor),
      upgrade_requests(std::move(upgrade_requests)), shutdown(executor), network(dir) {
    registry.layout = read_state_file<std::vector<protocol::LayoutProject>>(dir / "layout.json")
                          .value_or(std::vector<protocol::LayoutProject>{});
    if (!layout_fits(registry.layout)) registry.layout.clear();
    registry.session_template = read_state_file<protocol::Template>(dir / "template.json");
    registry.edits = read_state_file<std::vector<protocol::SessionEdit>>(dir / "edits.json")
                         .value_or(std::vector<protocol::SessionEdit>{});
}

}  // namespace server
