#pragma once

// Reading a JSON-lines file a line at a time, backwards from an offset or forwards from
// one, in bounded memory whatever the length of a line.

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "base/fd.h"

namespace server::transcript {

struct Line {
    std::uint64_t at = 0;      // offset of the line's first byte
    std::string_view content;  // without the line feed and one carriage return before it; empty when oversized
    std::uint64_t length = 0;  // bytes before the line feed
    bool oversized = false;    // longer than max_line_bytes: its content was not kept
};

enum class Next { more, stop };

// An open file that is closed with the reader.
class File {
public:
    static base::Result<File> open(const char* path);
    static File adopt(int fd) { return File(fd); }
    int fd() const { return fd_.get(); }
    base::Result<std::uint64_t> size() const;

private:
    explicit File(int fd) : fd_(fd) {}
    base::Fd fd_;
};

// The offset just after the last line feed before `end` (0 when there is none), so that a
// line still being written is never read.
base::Result<std::uint64_t> complete_end(const File& file, std::uint64_t end);

struct BackwardRead {
    std::uint64_t start = 0;       // offset of the earliest line handed over
    std::uint64_t bytes_read = 0;  // bytes read from the file by this call
};

// Hands the lines ending before `end` (an offset just after a line feed, or 0) to `each`,
// newest first, until it says stop, the file's start is reached or `read_limit` bytes have
// been read (checked between lines, so the line in hand is always finished).
base::Result<BackwardRead> read_lines_backward(const File& file, std::uint64_t end, std::uint64_t read_limit,
                                               const std::function<Next(const Line&)>& each);

// Hands the complete lines between `from` and `to` to `each`, oldest first, until it says
// stop; returns the offset after the last line handed over (a line without its line feed
// is not).
base::Result<std::uint64_t> read_lines_forward(const File& file, std::uint64_t from, std::uint64_t to,
                                               const std::function<Next(const Line&)>& each);

}  // namespace server::transcript
