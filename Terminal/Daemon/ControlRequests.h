#pragma once

// The daemon's own request records, which every line the application writes is built from.
// Their schema names a member "emit", which Qt's keyword macro would otherwise swallow.
#pragma push_macro("emit")
#undef emit
#include "server/protocol/control_request.h"
#include "server/protocol/hello.h"
#pragma pop_macro("emit")
