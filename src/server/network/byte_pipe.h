#pragma once

// An in-memory byte stream with a bounded buffer: a writer waits while it is full, a reader
// while it is empty. Two of them make the pipe between a link stream and a daemon
// connection, and between a relay WebSocket and its link. What a pipe holds counts in the
// daemon's output budget, and a pipe the budget sheds ends at both ends.

#include "server/runtime/output_budget.h"
#include "server/stream.h"

#include <memory>

namespace server::network {

struct BytePipe {
    std::unique_ptr<ByteReader> reader;
    std::unique_ptr<ByteWriter> writer;
};

// Dropping the writer (or shutting it down) ends the reader's input after what is buffered;
// dropping the reader makes further writes fail.
BytePipe make_byte_pipe(runtime::Executor executor, std::size_t capacity, runtime::OutputBudget& budget);

inline constexpr std::size_t pipe_capacity = 256 * 1024;

}  // namespace server::network
