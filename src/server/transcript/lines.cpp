/*
 * Finds and reads a transcript's lines by byte offset, backward from an end or forward from a
 * start. Both readers hand lines to a callback, and a line's content is a view of a local buffer,
 * so it holds during that call alone and must be copied to be kept. Lines over the cap are still
 * reported, with their length but without content. The backward reader needs an end just past a
 * line feed, which complete_end finds.
 */
#include "server/transcript/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "server/transcript/entry.h"

namespace server::transcript {
namespace {

constexpr std::size_t window_bytes = 262144;
constexpr std::size_t end_scan_bytes = 4096;

// Reads exactly `count` bytes at `offset`; a file that shrank meanwhile is an error.
base::Result<void> read_at(int fd, char* out, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        // pread may return fewer bytes than asked for, so the loop goes on until `count` is used
        // up.
        const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return base::fail(base::Error::os(errno));
        }
        if (got == 0) return base::fail("文件读着读着变短了");
        out += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return {};
}

std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A line gathered from pieces, keeping no more than the cap.
class LineBuffer {
public:
    void clear() {
        bytes_.clear();
        length_ = 0;
    }
    void append(std::string_view piece) {
        // The length goes on counting past the cap and does not fall until clear(), so an
        // oversized line cannot start collecting bytes again from its middle.
        length_ += piece.size();
        if (length_ <= max_line_bytes)
            bytes_.append(piece);
        else
            bytes_.clear();
    }
    std::uint64_t length() const { return length_; }
    bool oversized() const { return length_ > max_line_bytes; }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
    std::uint64_t length_ = 0;
};

}  // namespace

base::Result<File> File::open(const char* path) {
    base::Fd fd = base::open_regular_file(path);
    if (!fd.valid()) return base::fail(base::Error::os(errno));
    return File(fd.release());
}

base::Result<std::uint64_t> File::size() const {
    struct stat info{};
    if (::fstat(fd_.get(), &info) != 0) return base::fail(base::Error::os(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

// Searches back from `end` in blocks for the last line feed and returns the offset just after it,
// or 0 when there is none. For "ab\ncd" and end 5 the result is 3.
base::Result<std::uint64_t> complete_end(const File& file, std::uint64_t end) {
    char block[end_scan_bytes];
    while (end > 0) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(end, end_scan_bytes));
        if (auto read = read_at(file.fd(), block, count, end - count); !read) return base::fail(read.error());
        for (std::size_t i = count; i > 0; --i)
            if (block[i - 1] == '\n') return end - count + i;
        end -= count;
    }
    return 0;
}

// `end` must be 0 or just past a line feed, because the byte before it is taken as one without a
// check. With "ab\ncd\n" and end 6, `each` gets "cd" at 3, then "ab" at 0.
base::Result<BackwardRead> read_lines_backward(const File& file, std::uint64_t end, std::uint64_t read_limit,
                                               const std::function<Next(const Line&)>& each) {
    BackwardRead result{end, 0};
    if (end == 0) return result;
    std::vector<char> window(window_bytes);
    // Starting at `end` makes the window empty, so the first pass goes straight to reading.
    std::uint64_t window_start = end;   // the window holds the bytes [window_start, seek_end)
    std::uint64_t line_end = end - 1;   // the line feed ending the line in hand
    std::uint64_t seek_end = line_end;  // bytes of the line in hand before this are not searched yet
    std::vector<std::string> pieces;    // of the line in hand beyond the window, newest first
    std::uint64_t piece_bytes = 0;

    for (;;) {
        std::optional<std::uint64_t> line_start;
        if (seek_end <= window_start) {
            // Nothing is left to search: the file's first byte is a line feed, and the line before
            // it is empty.
            if (seek_end == 0) {
                line_start = 0;
            } else {
                const std::uint64_t count = std::min<std::uint64_t>(seek_end, window_bytes);
                if (auto read = read_at(file.fd(), window.data(), count, seek_end - count); !read)
                    return base::fail(read.error());
                result.bytes_read += count;
                window_start = seek_end - count;
                continue;
            }
        } else {
            for (std::uint64_t i = seek_end; i > window_start; --i) {
                if (window[i - 1 - window_start] == '\n') {
                    line_start = i;
                    break;
                }
            }
            // The file's first line has no line feed before it, so the start of the file ends the
            // search.
            if (!line_start && window_start == 0) line_start = 0;
            if (!line_start) {
                // The line reaches back beyond the window. What the window holds of it is set
                // aside before the next read overwrites it, and past the cap it is merely counted.
                piece_bytes += seek_end - window_start;
                if (piece_bytes <= max_line_bytes)
                    pieces.emplace_back(&window[0], seek_end - window_start);
                else
                    pieces.clear();
                seek_end = window_start;
                continue;
            }
        }
        // Leaves out the line feed but counts a carriage return: "cd\r\n" has length 3 and content
        // "cd".
        const std::uint64_t length = line_end - *line_start;
        Line line{*line_start, {}, length, length > max_line_bytes};
        std::string joined;
        if (!line.oversized) {
            // When the line feed before the line is the last byte searched in the window, the
            // window holds nothing of the line and the pieces are the whole of it.
            if (seek_end > *line_start) joined.assign(&window[*line_start - window_start], seek_end - *line_start);
            // The pieces were gathered from the back, so reverse order restores the order of the
            // file.
            for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) joined += *piece;
            line.content = without_carriage_return(joined);
        }
        pieces.clear();
        piece_bytes = 0;
        result.start = *line_start;
        // The limit is tested after a line was delivered, so even a tiny one yields a line, and
        // bytes_read may go past it. result.start is 0 or just past a line feed, which makes it a
        // valid `end` for the next call.
        if (each(line) == Next::stop || *line_start == 0 || result.bytes_read >= read_limit) return result;
        line_end = *line_start - 1;
        seek_end = line_end;
    }
}

// `from` should be the start of a line, or the first line delivered is a fragment. Returns the
// offset after the last line delivered, so an unfinished tail can be read later from there:
// "ab\ncd" from 0 to 5 gives "ab" and returns 3.
base::Result<std::uint64_t> read_lines_forward(const File& file, std::uint64_t from, std::uint64_t to,
                                               const std::function<Next(const Line&)>& each) {
    std::vector<char> buffer(window_bytes);
    LineBuffer line;
    std::uint64_t line_start = from;
    std::uint64_t position = from;
    while (position < to) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(to - position, window_bytes));
        if (auto read = read_at(file.fd(), buffer.data(), count, position); !read) return base::fail(read.error());
        std::size_t piece_start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (buffer[i] != '\n') continue;
            line.append(std::string_view(&buffer[piece_start], i - piece_start));
            Line complete{line_start, {}, line.length(), line.oversized()};
            if (!complete.oversized) complete.content = without_carriage_return(line.bytes());
            const Next next = each(complete);
            // Moved on before the stop test, so that stopping returns the offset after the line
            // just delivered and a later call does not repeat it.
            line_start = position + i + 1;
            line.clear();
            piece_start = i + 1;
            if (next == Next::stop) return line_start;
        }
        // Carries the unfinished end of this buffer over, to be joined with the start of the next
        // one.
        line.append(std::string_view(&buffer[piece_start], count - piece_start));
        position += count;
    }
    return line_start;
}

}  // namespace server::transcript
