#pragma once

// The memory of one long text's parse tree, taken in large blocks of its own and given back to
// the system whole when the tree goes. A tree is millions of nodes of a few dozen bytes: made
// on a pool thread among that thread's other blocks and freed one by one, they would stay the
// process's, every thread that ever parsed a long text keeping its peak.
//
// The parser's allocator is three functions without a context, so each arena has functions of
// its own, and there are a few of them: a parse that finds none free uses the heap. A tree is
// used by one thread at a time, and so is its arena.

#include <cmark-gfm.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class TreeArena {
public:
    static constexpr int count = 8;

    // A free arena, or none when all are taken.
    static std::unique_ptr<TreeArena> take();

    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;
    // Every block goes back to the system, and the arena can be taken again.
    ~TreeArena();

    // What the parser allocates with: everything it hands out comes from this arena.
    cmark_mem* allocator();

    // Zeroed memory of at least `size` bytes.
    void* allocate(std::size_t size);
    void* resize(void* block, std::size_t size);
    void release(void* block);

private:
    explicit TreeArena(int slot) : slot_(slot) {}

    // What a block holds, in steps of the alignment, kept in front of it.
    static constexpr std::size_t alignment = 16;
    // Blocks up to this size are kept for reuse when released: the parser's short-lived ones
    // (delimiters, brackets) come and go by the million. Larger ones (growing buffers) are not.
    static constexpr std::size_t largestReused = 512;

    static std::size_t& capacityOf(void* block);
    char* carve(std::size_t capacity);

    int slot_;
    std::vector<std::pair<char*, std::size_t>> regions_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::array<void*, largestReused / alignment + 1> released_{};
};
