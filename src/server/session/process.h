#pragma once

#include "child/cwd_url.h"

namespace server::session {

using child::cwd_from_url;

}  // namespace server::session
