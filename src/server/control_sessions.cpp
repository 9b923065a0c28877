#include "server/control_handlers.h"

#include "server/handlers.h"
#include "server/log.h"
#include "server/state_files.h"

namespace server {

using runtime::Task;
using Event = protocol::ControlEvent;

void close_session(ServerState& state, const std::string& session) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(session); found != state.registry.sessions.end())
        found->second.requests.try_send(CloseSession{});
}

Task<void> handle_close(ControlConnection& connection, Request::Close& request) {
    close_session(*connection.state, request.session);
    co_return;
}

Task<void> handle_rename(ControlConnection& connection, Request::Rename&) {
    if (!connection.remote()) log::warn(log::core, "本机的改名 Mac 自己改了交 layout");
    co_return;
}

Task<void> handle_session_edit_done(ControlConnection& connection, Request::SessionEditDone& request) {
    auto& state = *connection.state;
    Lock lock(state.registry_mutex);
    auto& edits = state.registry.edits;
    if (std::erase_if(edits, [&](const auto& edit) { return edit.id == request.id; }) > 0)
        save_edits(state.dir / "edits.json", edits);
    co_return;
}

Task<void> handle_shutdown(ControlConnection& connection) {
    connection.state->shutdown.request();
    co_return;
}

Task<void> handle_upgrade(ControlConnection& connection, Request::Upgrade& request) {
    connection.state->upgrade_requests.try_send(request.program);
    co_return;
}

Task<void> handle_prompt_request(ControlConnection& connection, Request::Prompt& request) {
    handle_prompt(*connection.state, request.id, request.session, request.text, request.submit, request.expect);
    co_return;
}

Task<void> handle_restore_size_request(ControlConnection& connection, Request::RestoreSize& request) {
    handle_restore_size(*connection.state, request.session);
    co_return;
}

namespace {

// Waits for the session's screen text and answers "screen".
Task<void> reply_screen(std::string id, bool delivered, runtime::OneshotReceiver<std::string> answer,
                        runtime::Sender<Event> replies) {
    std::optional<std::string> text;
    if (delivered) text = co_await answer.receive();
    Event screen{Event::Screen{std::move(id), std::move(text)}};
    co_await replies.send(std::move(screen));
}

}  // namespace

Task<void> handle_read_screen(ControlConnection& connection, Request::ReadScreen& request) {
    auto answer = runtime::oneshot_channel<std::string>(connection.state->executor);
    const bool delivered = deliver_to_session(*connection.state, request.session, ReadScreen{std::move(answer.sender)});
    connection.start(reply_screen(request.id, delivered, std::move(answer.receiver), connection.replies));
    co_return;
}

}  // namespace server
