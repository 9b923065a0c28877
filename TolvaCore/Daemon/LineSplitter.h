#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Splits a byte stream read in chunks into lines at line feeds, keeping nothing but the
// unfinished tail and never scanning a byte twice.
class LineSplitter {
public:
    // More than this without a line feed ends the stream.
    static constexpr std::size_t maximumPending = std::size_t(64) << 20;

    // Appends a chunk and hands each line it completes, without its line feed, to `line`
    // in order; false once more than maximumPending bytes wait for a line feed.
    template <class Handler>
    bool feed(std::string_view chunk, Handler&& line) {
        pending_.append(chunk);
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\n', scanned_)) != std::string::npos; scanned_ = start) {
            line(std::string_view(pending_).substr(start, end - start));
            start = end + 1;
        }
        pending_.erase(0, start);
        scanned_ = pending_.size();
        return pending_.size() <= maximumPending;
    }

private:
    std::string pending_;
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line feed
};
