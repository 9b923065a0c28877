#include "Platform/Async/FreedMemory.h"

#include "Platform/Async/Background.h"

#include <malloc.h>

#include <atomic>

namespace Platform {

namespace {

std::atomic<bool> isGivingBack = false;
// Freed again while a return was under way: it goes once more.
std::atomic<bool> isFreedSince = false;

}  // namespace

void giveBackFreedMemory() {
    isFreedSince = true;
    if (isGivingBack.exchange(true)) return;
    inBackground([] {
        // Walks every heap: away from the thread that freed.
        do {
            while (isFreedSince.exchange(false)) ::malloc_trim(0);
            isGivingBack = false;
        } while (isFreedSince && !isGivingBack.exchange(true));
    });
}

}  // namespace Platform
