#pragma once

namespace Platform {

// Gives what was freed back to the system, on the pool, one return at a time: the allocator
// keeps freed memory for its own later use, in the heap of the thread that made it, so the
// megabytes of a document made on one thread of the pool and let go of stay held, and the next
// one is made in another heap.
void giveBackFreedMemory();

}  // namespace Platform
