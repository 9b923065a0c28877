#include "server/core/state.h"

#include "server/runtime/memory.h"
#include "server/core/state_files.h"

namespace server {

std::optional<HookWork::Ticket> HookWork::enter() {
    if (messages_.fetch_add(1) >= max_messages) {
        messages_.fetch_sub(1);
        return std::nullopt;
    }
    return Ticket(*this);
}

HookWork::Ticket::~Ticket() {
    if (!work_) return;
    work_->bytes_.fetch_sub(bytes_);
    work_->messages_.fetch_sub(1);
    runtime::memory_freed(bytes_);
}

bool HookWork::Ticket::hold(std::size_t bytes) {
    bytes_ += bytes;
    return work_->bytes_.fetch_add(bytes) + bytes <= max_bytes;
}

std::size_t event_cost(const protocol::ControlEvent& event) {
    try {
        return event.serialize().size() + 1;
    } catch (const std::exception&) {
        return 0;  // never written either
    }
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
    registry.session_template = read_state_file<protocol::Template>(dir / "template.json");
    registry.edits =
        read_state_file<std::vector<protocol::SessionEdit>>(dir / "edits.json").value_or(std::vector<protocol::SessionEdit>{});
}

}  // namespace server
