#include "server/core/state.h"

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
    for (auto entry = ended_.rbegin(); entry != ended_.rend(); ++entry)
        if (entry->first == id) return entry->second;
    return std::nullopt;
}

HookWork::Ticket HookWork::begin() {
    ++messages_;
    return Ticket(*this);
}

HookWork::Ticket::~Ticket() {
    if (!work_) return;
    if (large_) work_->large_pass_.give_back();
    if (slot_) work_->slots_.give_back();
    --work_->messages_;
    runtime::memory_freed(bytes_);
}

runtime::Task<void> HookWork::Ticket::hold(std::size_t bytes) {
    if (!slot_ && bytes_ + bytes > unslotted_bytes) {
        co_await work_->slots_.take();
        slot_ = true;
    }
    if (!large_ && bytes_ + bytes > small_bytes) {
        co_await work_->large_pass_.take();
        large_ = true;
    }
    bytes_ += bytes;
}

namespace {

// Whether the peer has sent nothing the daemon has not read yet, its end included.
bool stalled(int fd) {
    pollfd waiting{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&waiting, 1, 0) == 0;
}

}  // namespace

std::shared_ptr<HookConnections::Place> HookConnections::enter(runtime::Executor executor, int fd) {
    auto place = std::make_shared<Place>(std::move(executor), fd);
    std::shared_ptr<Place> closed;
    {
        std::lock_guard lock(mutex_);
        if (open_.size() >= limit) {
            auto reading = [](const auto& open) { return open->reading_; };
            auto oldest = std::find_if(open_.begin(), open_.end(),
                                       [&](const auto& open) { return reading(open) && stalled(open->fd_); });
            if (oldest == open_.end()) oldest = std::find_if(open_.begin(), open_.end(), reading);
            if (oldest == open_.end()) return nullptr;
            closed = std::move(*oldest);
            open_.erase(oldest);
        }
        open_.push_back(place);
    }
    if (closed) closed->closing_.notify();
    return place;
}

void HookConnections::read(const std::shared_ptr<Place>& place) {
    std::lock_guard lock(mutex_);
    place->reading_ = false;
}

void HookConnections::leave(const std::shared_ptr<Place>& place) {
    std::lock_guard lock(mutex_);
    std::erase(open_, place);
}

std::uint64_t PromptRoutes::add(Replies replies) {
    std::lock_guard lock(mutex_);
    const std::uint64_t route = ++next_;
    routes_.emplace(route, std::move(replies));
    return route;
}

void PromptRoutes::remove(std::uint64_t route) {
    Replies gone;
    std::lock_guard lock(mutex_);
    if (auto found = routes_.find(route); found != routes_.end()) {
        gone = std::move(found->second);
        routes_.erase(found);
    }
}

std::string PromptRoutes::routed_id(std::uint64_t route, const std::string& id) {
    return std::to_string(route) + ':' + id;
}

std::optional<std::pair<PromptRoutes::Replies, std::string>> PromptRoutes::find(std::string_view routed) {
    const auto colon = routed.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::uint64_t route = 0;
    const auto number = routed.substr(0, colon);
    if (std::from_chars(number.data(), number.data() + number.size(), route).ptr != number.data() + number.size())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = routes_.find(route);
    if (found == routes_.end()) return std::nullopt;
    return std::pair{found->second, std::string(routed.substr(colon + 1))};
}

std::size_t event_cost(const protocol::ControlEvent& event) {
    try {
        return event.serialize().size() + 1;
    } catch (const std::exception&) {
        return 0;  // never written either
    }
}

bool layout_fits(std::vector<protocol::LayoutProject>& projects) {
    protocol::ControlEvent event{protocol::ControlEvent::Layout{std::move(projects)}};
    const std::size_t bytes = event_cost(event);
    projects = std::move(std::get<protocol::ControlEvent::Layout>(event.value).projects);
    if (bytes <= layout_limit) return true;
    log::warn(log::core, "layout 太大，不要", {{"bytes", bytes}, {"limit", layout_limit}});
    return false;
}

std::optional<Openings::Ticket> Openings::enter() {
    std::lock_guard lock(mutex_);
    if (paused_) return std::nullopt;
    ++open_;
    return Ticket(this);
}

void Openings::leave() {
    std::lock_guard lock(mutex_);
    if (--open_ == 0 && paused_) drained_.notify();
}

runtime::Task<void> Openings::resumed() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!paused_) break;
        }
        co_await resumed_.wait();
    }
}

runtime::Task<void> Openings::pause_and_drain() {
    for (bool first = true;; first = false) {
        {
            std::lock_guard lock(mutex_);
            if (first) paused_ = true;
            if (open_ == 0) break;
        }
        co_await drained_.wait();
    }
}

void Openings::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    resumed_.notify();
}

ServerState::ServerState(runtime::Executor executor, std::filesystem::path dir, std::string hooks_socket,
                         std::optional<std::string> build_id, runtime::Sender<UpgradeRequest> upgrade_requests)
    : dir(dir),
      hooks_socket(std::move(hooks_socket)),
      build_id(std::move(build_id)),
      executor(executor),
      upgrade_requests(std::move(upgrade_requests)),
      shutdown(executor),
      network(dir) {
    registry.layout = read_state_file<std::vector<protocol::LayoutProject>>(dir / "layout.json").value_or(
        std::vector<protocol::LayoutProject>{});
    if (!layout_fits(registry.layout)) registry.layout.clear();
    registry.session_template = read_state_file<protocol::Template>(dir / "template.json");
    registry.edits =
        read_state_file<std::vector<protocol::SessionEdit>>(dir / "edits.json").value_or(std::vector<protocol::SessionEdit>{});
}

}  // namespace server
