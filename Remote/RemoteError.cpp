/*
 * Reads the message from whichever failure the variant holds.
 */
#include "Remote/RemoteError.h"

QString RemoteError::description() const {
    return std::visit([](const auto& f) { return f.message; }, failure);
}
