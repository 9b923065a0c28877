#pragma once

// Giving memory back to the system. The allocator keeps what a large transient allocation
// freed (a flood of output, a long replay, a large request), and the daemon would keep that
// resident size for good: past a while of large frees, free pages are returned.

#include <cstddef>

namespace server::runtime {

// Frees of this much in all, since the last return, return the free pages.
inline constexpr std::size_t memory_return_after = 64u << 20;

// `bytes` were freed. Never waits: the return runs on a thread of its own.
void memory_freed(std::size_t bytes);

}  // namespace server::runtime
