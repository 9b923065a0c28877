#include "server/runtime/memory.h"

#include <malloc.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace server::runtime {

namespace {

std::atomic<std::size_t> freed_since_return{0};
std::atomic<bool> returning{false};

}  // namespace

void memory_freed(std::size_t bytes) {
    if (freed_since_return.fetch_add(bytes) + bytes < memory_return_after) return;
    // A return walks the whole heap: not on the thread that freed, which may be a
    // session's or hold a lock, and one at a time.
    if (returning.exchange(true)) return;
    freed_since_return.store(0);
    try {
        std::thread([] {
            ::malloc_trim(0);
            returning.store(false);
        }).detach();
    } catch (const std::system_error&) {
        returning.store(false);
    }
}

}  // namespace server::runtime
