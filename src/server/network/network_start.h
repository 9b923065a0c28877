#pragma once

#include "server/network/shared.h"
#include "server/runtime/runtime.h"

#include <memory>

namespace server::network {

// Loads or creates the settings. The phone listener and the relay are not part of this
// build, so an enabled direct link is reported as not listening, with the reason.
runtime::Task<void> start(std::shared_ptr<Shared> state);

}  // namespace server::network
