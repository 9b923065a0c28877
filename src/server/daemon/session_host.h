#pragma once

// What a session task reports, turned into registry changes and control events.

#include "server/session/session.h"
#include "server/daemon/state.h"

#include <memory>

namespace server {

std::shared_ptr<session::SessionHost> registry_host(std::shared_ptr<ServerState> state);

}  // namespace server
