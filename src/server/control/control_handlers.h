/*
 * Declares the coroutines that the dispatcher picks from, one for each kind of control request,
 * plus two helpers on sessions and transcripts. A handler gets the connection and, where it needs
 * the payload, a reference into the request that the dispatcher keeps alive only until the
 * handler's task ends. Work that goes on after that is passed to `connection.start` and must own
 * copies or moved values, never the reference. Handlers that answer later first take a slot from
 * the connection, and the slot carries the answer.
 */
#pragma once

// The control connection's request handlers, one family per file.

#include "server/control/control.h"

namespace server {

using Request = protocol::ControlRequest;

// Sessions (control_sessions.cpp).
runtime::Task<void> handle_close(ControlConnection& connection, Request::Close& request);
// For remote connections: it records an edit with the cleaned name. A local rename is only logged.
runtime::Task<void> handle_rename(ControlConnection& connection, Request::Rename& request);
// Removes the recorded edit with this id and saves the list. An unknown id writes nothing.
runtime::Task<void> handle_session_edit_done(ControlConnection& connection, Request::SessionEditDone& request);
runtime::Task<void> handle_shutdown(ControlConnection& connection);
runtime::Task<void> handle_upgrade(ControlConnection& connection, Request::Upgrade& request);
// Answers "busy" when the session's input has no room for the text, and "no-session" when the
// prompt cannot be handed over.
runtime::Task<void> handle_prompt_request(ControlConnection& connection, Request::Prompt& request);
runtime::Task<void> handle_read_screen(ControlConnection& connection, Request::ReadScreen& request);
// One name that does not parse refuses the whole request with "bad-key", so no part of the keys is
// sent.
runtime::Task<void> handle_keys(ControlConnection& connection, Request::Keys& request);
// Writes its answer itself, without a slot. A directory that does not resolve to an existing one
// gives "bad-directory" before any session is created.
runtime::Task<void> handle_create(ControlConnection& connection, Request::Create& request);
runtime::Task<void> handle_restore_size_request(ControlConnection& connection, Request::RestoreSize& request);

// Layout and icons (control_layout.cpp).
runtime::Task<void> handle_layout_request(ControlConnection& connection, Request::Layout& request);
runtime::Task<void> handle_project_icon_put(ControlConnection& connection, Request::ProjectIconPut& request);
runtime::Task<void> handle_project_icon(ControlConnection& connection, Request::ProjectIcon& request);

// Network (control_network.cpp).
runtime::Task<void> handle_network_status(ControlConnection& connection);
runtime::Task<void> handle_network_enable(ControlConnection& connection, Request::NetworkEnable& request);
runtime::Task<void> handle_pairing_offer(ControlConnection& connection, Request::PairingOffer& request);
runtime::Task<void> handle_pairing_cancel(ControlConnection& connection, Request::PairingCancel& request);
runtime::Task<void> handle_device_revoke(ControlConnection& connection, Request::DeviceRevoke& request);
runtime::Task<void> handle_device_approve(ControlConnection& connection, Request::DeviceApprove& request);
runtime::Task<void> handle_device_deny(ControlConnection& connection, Request::DeviceDeny& request);
runtime::Task<void> handle_phone_settings(ControlConnection& connection, Request::PhoneSettings& request);
runtime::Task<void> handle_relay_configure(ControlConnection& connection, Request::RelayConfigure& request);
runtime::Task<void> handle_relay_disable(ControlConnection& connection);

// Transcripts, completions and drops (control_transcripts.cpp).
runtime::Task<void> handle_transcript_open(ControlConnection& connection, Request::TranscriptOpen& request);
runtime::Task<void> handle_transcript_older(ControlConnection& connection, Request::TranscriptOlder& request);
runtime::Task<void> handle_transcript_close(ControlConnection& connection, Request::TranscriptClose& request);
runtime::Task<void> handle_transcript_image(ControlConnection& connection, Request::TranscriptImage& request);
runtime::Task<void> handle_complete(ControlConnection& connection, Request::Complete& request);
runtime::Task<void> handle_drop(ControlConnection& connection, Request::Drop& request);

// The rule under which the session may read `path`, also once links in it are resolved;
// "no-session" or "not-allowed" when it may not.
runtime::Task<std::expected<transcript::TranscriptAccess, std::string>>
check_transcript_access(ServerState& state, const std::string& session, const std::string& path);

// Queues Close on the session; an unknown id does nothing.
void close_session(ServerState& state, const std::string& session);

}  // namespace server
