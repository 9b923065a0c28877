#pragma once

#include <QByteArrayView>

namespace Platform {

// Writes every byte to the descriptor, again after a partial write or EINTR. False on any
// other error, a send time-out's expiry included. A socket whose peer has gone fails with
// EPIPE instead of raising SIGPIPE.
bool writeAll(QByteArrayView bytes, int fd);

}  // namespace Platform
