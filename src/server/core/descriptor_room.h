#pragma once

// Descriptors for connections from outside: a device's links take them as local clients
// do, and the Mac's own application, its stamps and new sessions must still get theirs.

#include <cstddef>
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

// Whether a connection from outside may be served now, leaving the reserve.
bool room_for_outside_connection();

}  // namespace server
