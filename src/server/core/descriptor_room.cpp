#include "server/core/descriptor_room.h"

#include "server/handoff/descriptors.h"
#include "server/core/log.h"

#include <sys/resource.h>

namespace server {

void raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        log::warn(log::core, "没能放宽打开文件的上限", {{"err", os_error_text(errno)}});
}

bool room_for_outside_connection() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    // The standard streams besides those listed.
    const std::size_t open = handoff::open_descriptors().size() + 3;
    return open + local_descriptor_reserve < limit.rlim_cur;
}

}  // namespace server
