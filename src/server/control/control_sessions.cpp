#include "server/control/control_handlers.h"

#include "server/files/service.h"
#include "server/control/handlers.h"
#include "server/core/log.h"
#include "server/network/session_edits.h"
#include "server/session/keys.h"
#include "server/session/threads.h"
#include "server/daemon/session_create.h"
#include "server/core/state_files.h"

#include <filesystem>

namespace server {

using runtime::Task;
using Event = protocol::ControlEvent;

void close_session(ServerState& state, const std::string& session) {
    Lock lock(state.registry_mutex);
    if (auto found = state.registry.sessions.find(session); found != state.registry.sessions.end())
        found->second.requests.try_send(session::Close{});
}

Task<void> handle_close(ControlConnection& connection, Request::Close& request) {
    close_session(*connection.state, request.session);
    // A device's close must also reach the Mac, which owns the layout.
    if (connection.remote()) record_session_edit(*connection.state, request.session, "close", std::nullopt);
    co_return;
}

Task<void> handle_rename(ControlConnection& connection, Request::Rename& request) {
    if (!connection.remote()) {
        log::warn(log::core, "本机的改名 Mac 自己改了交 layout");
        co_return;
    }
    record_session_edit(*connection.state, request.session, "rename", clean_edit_name(request.name));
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

// A prompt holds its place among the tasks in flight until its session answers.
Task<void> handle_prompt_request(ControlConnection& connection, Request::Prompt& request) {
    auto slot = co_await connection.slot_for("prompt", request.id);
    if (!slot) co_return;
    auto& state = *connection.state;
    // Held here too until the refusals below are given: a prompt the session never took is
    // refused with its own word, not "ended".
    const auto held = connection.prompts->hold(request.id, std::move(*slot));
    session::Prompt prompt{PromptRoutes::routed_id(connection.prompt_route, held.name),
                           std::move(request.text),
                           request.submit,
                           request.expect,
                           0,
                           held.unanswered};
    std::optional<std::string> refused;
    // The text counts against the session's input room. Waiting for room would stop this
    // connection's other requests behind a program that reads nothing: past it, "busy".
    if (auto input = session_input(state, request.session)) {
        if (input->try_reserve(prompt.text.size()))
            prompt.reserved = prompt.text.size();
        else
            refused = "busy";
    }
    if (!refused && !handle_prompt(state, request.session, std::move(prompt))) refused = "no-session";
    if (refused) connection.prompts->answer(held.name, std::move(refused));
}

Task<void> handle_restore_size_request(ControlConnection& connection, Request::RestoreSize& request) {
    handle_restore_size(*connection.state, request.session);
    co_return;
}

namespace {

// Answers "screen" with the session's text, once the connection's answer of the screen before
// has been taken to be written.
Task<void> reply_screen(std::shared_ptr<ServerState> state, std::string session, std::string id, AnswerSlot slot) {
    co_await slot.take_turn(session);
    const auto deliver = [&state, &session](session::ReadScreen command) {
        return deliver_to_session(*state, session, std::move(command));
    };
    const auto text = co_await state->screen_reads->read(session, deliver);
    const Event screen{
        Event::Screen{std::move(id), text ? std::optional<std::string>(*text) : std::nullopt, std::nullopt}};
    std::move(slot).answer(screen);
}

// Waits for the session's answer to a "keys" request and answers "keyed".
Task<void> reply_keyed(std::string id, std::optional<std::string> error,
                       std::optional<runtime::OneshotReceiver<std::optional<std::string>>> answer, AnswerSlot slot) {
    if (!error && answer) {
        auto answered = co_await answer->receive();
        error = answered ? std::move(*answered) : std::optional<std::string>("ended");
    }
    const bool ok = !error;
    const Event keyed{Event::Keyed{std::move(id), ok, std::move(error)}};
    std::move(slot).answer(keyed);
}

}  // namespace

Task<void> handle_keys(ControlConnection& connection, Request::Keys& request) {
    auto slot = co_await connection.slot_for("keys", request.id);
    if (!slot) co_return;
    std::vector<session::Key> keys;
    std::optional<std::string> error;
    for (const auto& name : request.keys) {
        auto key = session::parse_key_name(name);
        if (!key) {
            error = "bad-key";
            break;
        }
        keys.push_back(*key);
    }
    std::optional<runtime::OneshotReceiver<std::optional<std::string>>> receiver;
    if (!error) {
        auto answer = runtime::oneshot_channel<std::optional<std::string>>(connection.state->executor);
        session::Keys command{std::move(answer.sender), std::move(keys), std::move(request.screen), request.expect};
        if (deliver_to_session(*connection.state, request.session, std::move(command)))
            receiver.emplace(std::move(answer.receiver));
        else
            error = "no-session";
    }
    connection.start(reply_keyed(request.id, std::move(error), std::move(receiver), std::move(*slot)));
}

Task<void> handle_create(ControlConnection& connection, Request::Create& request) {
    Event::CreateResult result{request.id, std::nullopt, std::nullopt};
    if (request.directory) {
        auto resolved = files::resolve_path(connection.state->files_shared, connection.origin, *request.directory);
        std::error_code error;
        if (resolved && std::filesystem::is_directory(*resolved, error))
            request.directory = resolved->string();
        else
            result.error = "bad-directory";
    }
    if (!result.error) {
        auto created = co_await create_session(connection.state, connection.origin, request);
        if (created)
            result.session = std::move(*created);
        else
            result.error = std::move(created.error());
    }
    Event answer{std::move(result)};
    co_await connection.write(answer);
}

// A screen text can be megabytes: each connection holds one of a session's at a time, a later
// read of it waiting for the one before, and the readers of a session share one read.
Task<void> handle_read_screen(ControlConnection& connection, Request::ReadScreen& request) {
    auto slot = co_await connection.slot_for("read_screen", request.id);
    if (!slot) co_return;
    connection.start(reply_screen(connection.state, request.session, request.id, std::move(*slot)));
}

}  // namespace server
