#include "server/session/nudge.h"

#include <thread>

namespace server::session {

protocol::Size nudge_size(const protocol::Size& size) {
    protocol::Size shrunk = size;
    if (size.rows >= 3)
        shrunk.rows = static_cast<std::uint16_t>(size.rows - 1);
    else
        shrunk.cols = size.cols >= 6 ? static_cast<std::uint16_t>(size.cols - 1) : 4;
    return shrunk;
}

void nudge_thread(base::Fd master, protocol::Size size, std::chrono::milliseconds pause) {
    const protocol::Size shrunk = nudge_size(size);
    (void)set_window_size(master.get(), shrunk.cols, shrunk.rows, shrunk.width, shrunk.height);
    std::this_thread::sleep_for(pause);
    (void)set_window_size(master.get(), size.cols, size.rows, size.width, size.height);
}

}  // namespace server::session
