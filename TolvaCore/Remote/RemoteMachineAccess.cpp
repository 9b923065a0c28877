#include "TolvaCore/Remote/RemoteMachineAccess.h"

// Out of line, so the class's virtual table and meta-object live in one place.
RemoteMachineAccess::~RemoteMachineAccess() = default;
