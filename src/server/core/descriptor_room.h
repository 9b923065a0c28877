#pragma once

// Descriptors for connections from outside: a device's links, sessions and git runs take
// them as local clients do, and the Mac's own application, its stamps and new sessions must
// still get theirs.

#include "server/runtime/party_rooms.h"

#include <cstddef>
#include <optional>
#include <string>

namespace server {

// Descriptors kept for local clients beyond what connections from outside may take.
inline constexpr std::size_t local_descriptor_reserve = 256;

// Raises the soft limit on open descriptors to the hard one: a desktop session's soft limit
// is far below what many sessions and links take. The daemon's children get back the one it
// started with, also after an upgrade. At start, before any thread.
void raise_descriptor_limit();

// For the environment of the build an upgrade starts: the limit the children are to get.
std::string started_limit_entry();

// What a device's openings hold: a session its terminal, the terminal's duplicates and its
// child's handle; a git run its pipes and the report pipe while git starts.
inline constexpr std::size_t session_descriptors = 6;
inline constexpr std::size_t git_run_descriptors = 8;

// Whether something from outside that takes `descriptors` more may be served now, leaving the reserve.
bool room_for_outside(std::size_t descriptors);

// What one device's sessions and git runs may hold together: half of what the soft limit
// leaves past the reserve, so that one device cannot take all of it from the others.
std::size_t device_descriptor_share();

// `descriptors` of the device's share in `shares` for an opening of its, when they fit both
// there and past the reserve; none, taking nothing, otherwise.
std::optional<runtime::PartyShare> take_device_descriptors(runtime::PartyRooms& shares, const std::string& device,
                                                           std::size_t descriptors);

}  // namespace server
