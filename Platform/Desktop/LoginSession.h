#pragma once

#include <QtGlobal>

#include <optional>

namespace Platform {

// The audit login session this process belongs to, from /proc/self/sessionid; none when
// the kernel has none for it (4294967295) or cannot tell.
std::optional<quint32> currentLoginSession();

}  // namespace Platform
