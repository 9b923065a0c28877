#include "server/core/state.h"

#include "server/runtime/memory.h"
#include "server/core/state_files.h"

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

runtime::Task<HookWork::Ticket> HookWork::enter() {
    // Counted while it waits too; a wait ended with its connection is uncounted.
    struct Waiting {
        std::atomic<std::size_t>& messages;
        bool entered = false;
        ~Waiting() {
            if (!entered) --messages;
        }
    } waiting{messages_};
    ++messages_;
    co_await slots_.take(1);
    waiting.entered = true;
    co_return Ticket(*this);
}

HookWork::Ticket::~Ticket() {
    if (!work_) return;
    if (large_) work_->large_pass_.give_back(1);
    work_->slots_.give_back(1);
    --work_->messages_;
    runtime::memory_freed(bytes_);
}

runtime::Task<void> HookWork::Ticket::hold(std::size_t bytes) {
    if (!large_ && bytes_ + bytes > small_bytes) {
        co_await work_->large_pass_.take(1);
        large_ = true;
    }
    bytes_ += bytes;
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
