// The control requests as a table: which a remote connection may not send (and the
// warning it gets), and the handler of each. The handlers are grouped by family in
// control_sessions.cpp, control_layout.cpp, control_network.cpp and
// control_transcripts.cpp.

#include "server/control/control.h"
#include "server/control/control_handlers.h"
#include "server/core/log.h"

#include <map>

namespace server {

namespace {

// Shared by several rows of the table below. The views point at string literals, which live as
// long as the program, so the map can hold them without owning the text.
constexpr std::string_view quit_or_upgrade = "手机连过来的不能让 tolvad 退出、换版本";
constexpr std::string_view phone_link_settings = "手机连过来的不能改手机直连的设置";

// Requests a remote connection may not make, with the warning each gets instead.
const std::map<std::string_view, std::string_view> remote_refusals = {
    {"shutdown", quit_or_upgrade},
    {"upgrade", quit_or_upgrade},
    {"network_status", phone_link_settings},
    {"network_enable", phone_link_settings},
    {"pairing_offer", phone_link_settings},
    {"pairing_cancel", phone_link_settings},
    {"device_revoke", phone_link_settings},
    {"relay_configure", phone_link_settings},
    {"relay_disable", phone_link_settings},
    {"phone_settings", phone_link_settings},
    {"restore_size", phone_link_settings},
    {"layout", "手机连过来的不能设 layout"},
    {"session_edit_done", "手机连过来的不能说改好了"},
    {"project_icon_put", "手机连过来的不能交项目图标"},
};

// The visitor that turns the request variant into a handler call. `std::visit` needs an overload
// for every alternative, and one return type across them, so a new kind of request does not
// compile until it has a line here. The alternatives come as mutable references because handlers
// move fields such as a prompt's text or a drop's data out of them.
struct Dispatch {
    // Held by reference only: the connection has to outlive the task a handler returns.
    ControlConnection& connection;

    runtime::Task<void> operator()(Request::Close& request) { return handle_close(connection, request); }
    runtime::Task<void> operator()(Request::Rename& request) { return handle_rename(connection, request); }
    runtime::Task<void> operator()(Request::SessionEditDone& request) {
        return handle_session_edit_done(connection, request);
    }
    // A request whose handler needs nothing from its payload leaves the parameter unnamed. The
    // overload must still exist, or the variant could not be visited.
    runtime::Task<void> operator()(Request::Shutdown&) { return handle_shutdown(connection); }
    runtime::Task<void> operator()(Request::Upgrade& request) { return handle_upgrade(connection, request); }
    runtime::Task<void> operator()(Request::Prompt& request) { return handle_prompt_request(connection, request); }
    runtime::Task<void> operator()(Request::ReadScreen& request) { return handle_read_screen(connection, request); }
    runtime::Task<void> operator()(Request::Keys& request) { return handle_keys(connection, request); }
    runtime::Task<void> operator()(Request::Create& request) { return handle_create(connection, request); }
    runtime::Task<void> operator()(Request::RestoreSize& request) {
        return handle_restore_size_request(connection, request);
    }
    runtime::Task<void> operator()(Request::Layout& request) { return handle_layout_request(connection, request); }
    runtime::Task<void> operator()(Request::ProjectIconPut& request) {
        return handle_project_icon_put(connection, request);
    }
    runtime::Task<void> operator()(Request::ProjectIcon& request) { return handle_project_icon(connection, request); }
    runtime::Task<void> operator()(Request::NetworkStatus&) { return handle_network_status(connection); }
    runtime::Task<void> operator()(Request::NetworkEnable& request) {
        return handle_network_enable(connection, request);
    }
    runtime::Task<void> operator()(Request::PairingOffer& request) { return handle_pairing_offer(connection, request); }
    runtime::Task<void> operator()(Request::PairingCancel& request) {
        return handle_pairing_cancel(connection, request);
    }
    runtime::Task<void> operator()(Request::DeviceRevoke& request) { return handle_device_revoke(connection, request); }
    runtime::Task<void> operator()(Request::DeviceApprove& request) {
        return handle_device_approve(connection, request);
    }
    runtime::Task<void> operator()(Request::DeviceDeny& request) { return handle_device_deny(connection, request); }
    runtime::Task<void> operator()(Request::PhoneSettings& request) {
        return handle_phone_settings(connection, request);
    }
    runtime::Task<void> operator()(Request::RelayConfigure& request) {
        return handle_relay_configure(connection, request);
    }
    runtime::Task<void> operator()(Request::RelayDisable&) { return handle_relay_disable(connection); }
    runtime::Task<void> operator()(Request::TranscriptOpen& request) {
        return handle_transcript_open(connection, request);
    }
    runtime::Task<void> operator()(Request::TranscriptOlder& request) {
        return handle_transcript_older(connection, request);
    }
    runtime::Task<void> operator()(Request::TranscriptClose& request) {
        return handle_transcript_close(connection, request);
    }
    runtime::Task<void> operator()(Request::TranscriptImage& request) {
        return handle_transcript_image(connection, request);
    }
    runtime::Task<void> operator()(Request::Complete& request) { return handle_complete(connection, request); }
    runtime::Task<void> operator()(Request::Drop& request) { return handle_drop(connection, request); }
};

}  // namespace

// Takes the request by value, so it lives in this coroutine's frame while the handler runs. A
// remote "shutdown" is found in the table and ends here with at most a log line, while a remote
// "device_approve" has no row and reaches its handler. The same "shutdown" from a local connection
// never consults the table.
runtime::Task<void> dispatch_request(ControlConnection& connection, protocol::ControlRequest request) {
    // The table is keyed by exactly this string. A type that is renamed, or a new one that remote
    // connections may not send, needs its row changed as well, since a name without a row is let
    // through.
    const std::string_view type = request.type();
    if (connection.remote()) {
        if (auto refused = remote_refusals.find(type); refused != remote_refusals.end()) {
            // `admit` limits only the logging. When it yields nothing the request is still
            // refused, just silently, and when it yields a number, that number goes into the line
            // as "held_back". The dereference of `origin` relies on a remote connection having
            // one.
            if (auto held = connection.state->refused_requests.admit(log::RepeatLimit::Clock::now()))
                log::warn(log::core, refused->second, {{"origin", *connection.origin}, {"held_back", *held}});
            // The refused client is sent no event from here.
            co_return;
        }
    }
    Dispatch dispatch{connection};
    // The visit picks the handler and gives back its task. Awaiting that task in this frame,
    // rather than handing it off, keeps `request` valid for the reference the handler holds across
    // its own suspensions.
    auto handled = std::visit(dispatch, request.value);
    co_await std::move(handled);
}

}  // namespace server
