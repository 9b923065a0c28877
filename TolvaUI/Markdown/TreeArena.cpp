/*
 * Cuts blocks one after another from mapped regions and unmaps the regions together at the end.
 * take() claims a slot, and that slot's own three functions find their arena through a global
 * table. Each block has its capacity stored just before it, which resize() and release() read
 * back. Small released blocks go on one list per capacity, and allocate() tries that list before
 * it cuts new memory.
 */
#include "TolvaUI/Markdown/TreeArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

std::array<std::atomic<bool>, TreeArena::count> taken{};
std::array<TreeArena*, TreeArena::count> arenas{};

// The first region is small, so that a shorter text costs little; each next one is twice the
// last, up to the largest.
constexpr std::size_t firstRegion = std::size_t(1) << 20;
constexpr std::size_t largestRegion = std::size_t(64) << 20;

template <std::size_t Slot>
void* slotCalloc(std::size_t count, std::size_t size) {
    // The product would wrap round and give a block smaller than the one asked for.
    if (size != 0 && count > SIZE_MAX / size) std::abort();
    return arenas[Slot]->allocate(count * size);
}

template <std::size_t Slot>
void* slotRealloc(void* block, std::size_t size) {
    return arenas[Slot]->resize(block, size);
}

template <std::size_t Slot>
void slotFree(void* block) {
    arenas[Slot]->release(block);
}

template <std::size_t... Slots>
std::array<cmark_mem, sizeof...(Slots)> allocatorsOf(std::index_sequence<Slots...>) {
    return {cmark_mem{&slotCalloc<Slots>, &slotRealloc<Slots>, &slotFree<Slots>}...};
}

std::array<cmark_mem, TreeArena::count> allocators = allocatorsOf(std::make_index_sequence<TreeArena::count>());

}  // namespace

std::unique_ptr<TreeArena> TreeArena::take() {
    for (int slot = 0; slot < count; ++slot)
        if (!taken[slot].exchange(true, std::memory_order_acquire)) {
            std::unique_ptr<TreeArena> arena(new TreeArena(slot));
            arenas[slot] = arena.get();
            return arena;
        }
    return nullptr;
}

TreeArena::~TreeArena() {
    for (const auto& [start, length] : regions_) ::munmap(start, length);
    arenas[slot_] = nullptr;
    // Last, because from here another thread may claim the slot and set its table entry, which a
    // later clearing would wipe out.
    taken[slot_].store(false, std::memory_order_release);
}

cmark_mem* TreeArena::allocator() { return &allocators[slot_]; }

std::size_t& TreeArena::capacityOf(void* block) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - alignment);
}

char* TreeArena::carve(std::size_t capacity) {
    const std::size_t needed = capacity + alignment;
    // What is left of the old region is not used again. Regions run 1, 2, 4 and so on up to 64
    // MiB, or longer where a single block needs it.
    if (std::size_t(end_ - next_) < needed) {
        const std::size_t length =
            std::max(regions_.empty() ? firstRegion : std::min(regions_.back().second * 2, largestRegion), needed);
        void* region = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // As the parser's own allocator does when memory runs out.
        if (region == MAP_FAILED) std::abort();
        regions_.emplace_back(static_cast<char*>(region), length);
        next_ = static_cast<char*>(region);
        end_ = next_ + length;
    }
    char* block = next_ + alignment;
    next_ += needed;
    capacityOf(block) = capacity;
    return block;
}

void* TreeArena::allocate(std::size_t size) {
    // Rounds up to steps of 16: sizes 0 and 1 give 16, and 17 gives 32. Capacity 512 has list 32,
    // the last one.
    const std::size_t capacity = std::max(alignment, (size + alignment - 1) / alignment * alignment);
    if (capacity <= largestReused) {
        void*& reused = released_[capacity / alignment];
        if (reused) {
            // A released block holds the pointer to the next one in its first bytes, so taking it
            // moves the list on.
            void* block = std::exchange(reused, *static_cast<void**>(reused));
            std::memset(block, 0, capacity);
            return block;
        }
    }
    // Fresh from the system, and so zeroed already.
    return carve(capacity);
}

void* TreeArena::resize(void* block, std::size_t size) {
    if (!block) return allocate(size);
    const std::size_t capacity = capacityOf(block);
    if (size <= capacity) return block;
    void* grown = allocate(size);
    // The old block is copied to its full capacity, since the size last asked for is not kept.
    std::memcpy(grown, block, capacity);
    release(block);
    return grown;
}

void TreeArena::release(void* block) {
    if (!block) return;
    const std::size_t capacity = capacityOf(block);
    if (capacity > largestReused) return;
    void*& reused = released_[capacity / alignment];
    *static_cast<void**>(block) = reused;
    reused = block;
}
