/*
 * Passes a new layout on to the server and stores and serves project icons by hash. Icon file work
 * goes through `runtime::blocking`. Storing is awaited within the request, while reading runs as a
 * started task that answers through a slot.
 */
#include "server/control/control_handlers.h"

#include "server/files/icons.h"
#include "server/control/handlers.h"
#include "server/core/log.h"

namespace server {

using runtime::Task;
using Event = protocol::ControlEvent;

Task<void> handle_layout_request(ControlConnection& connection, Request::Layout& request) {
    handle_layout(*connection.state, std::move(request.projects));
    co_return;
}

// Waited for, so that a later request of this connection finds the icon stored.
Task<void> handle_project_icon_put(ControlConnection& connection, Request::ProjectIconPut& request) {
    // The job owns the hash and data, moved out of the request, and its own copy of the folder.
    auto save = [folder = connection.state->dir, hash = std::move(request.hash), data = std::move(request.data)] {
        return icons::save_project_icon(folder, hash, data);
    };
    // A failed save is only logged; the sender gets no answer.
    if (auto failed = co_await runtime::blocking(std::move(save)))
        log::warn(log::core, "项目图标存不了", {{"err", *failed}});
}

namespace {

// Parameters are by value because the task outlives the request.
Task<void> reply_project_icon(std::shared_ptr<ServerState> state, std::string hash, AnswerSlot slot) {
    auto read = [state, hash] { return read_project_icon(*state, hash); };
    auto data = co_await runtime::blocking(std::move(read));
    const Event answer{Event::ProjectIcon{std::move(hash), std::move(data)}};
    std::move(slot).answer(answer);
}

}  // namespace

// The hash doubles as the id of the answer.
Task<void> handle_project_icon(ControlConnection& connection, Request::ProjectIcon& request) {
    auto slot = co_await connection.slot_for("project_icon", request.hash);
    if (!slot) co_return;
    connection.start(reply_project_icon(connection.state, request.hash, std::move(*slot)));
}

}  // namespace server
