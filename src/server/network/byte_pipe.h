#pragma once

// An in-memory byte stream with a bounded buffer: a writer waits while it is full, a reader
// while it is empty. Two of them make the pipe between a link stream and a daemon
// connection, and between a relay WebSocket and its link. What a pipe holds counts in the
// daemon's output budget, and a pipe the budget sheds ends at both ends.

#include "server/runtime/output_budget.h"
#include "server/core/stream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace server::network {

struct BytePipe {
    std::unique_ptr<ByteReader> reader;
    std::unique_ptr<ByteWriter> writer;
};

// Pipes that are counted and shed together, as a link's streams are.
class PipeGroup {
public:
    // What the group's pipes hold; each pipe keeps it.
    std::atomic<std::size_t> held = 0;
    // Ends every pipe of the group, as the budget ends one.
    void shed();
    // A pipe of the group, which ends with it.
    void enlist(std::weak_ptr<runtime::OutputBudget::Holder> pipe);

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<runtime::OutputBudget::Holder>> pipes_;
};

// Dropping the writer (or shutting it down) ends the reader's input after what is buffered;
// dropping the reader makes further writes fail. A pipe of a group counts in it too.
BytePipe make_byte_pipe(runtime::Executor executor, std::size_t capacity, runtime::OutputBudget& budget,
                        std::shared_ptr<PipeGroup> group = nullptr);

inline constexpr std::size_t pipe_capacity = 256 * 1024;

}  // namespace server::network
