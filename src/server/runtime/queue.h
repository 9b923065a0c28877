#pragma once

// The queue of the daemon's containers that mostly stay empty.

#include <boost/container/deque.hpp>

namespace server::runtime {

// A queue that allocates nothing until something is queued: every session holds several
// that mostly stay empty, and std::deque allocates a block on construction.
template <typename T>
using Queue = boost::container::deque<T>;

}  // namespace server::runtime
