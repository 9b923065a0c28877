/*
 * Moves file contents between disk and a client's connection. Outgoing bodies go through
 * stream_body, which pulls pieces from a source with a next() method, FilePieces or ZipStream,
 * until one is empty. Incoming bodies go through copy_body into a newly created file, which a
 * Provisional removes unless the operation reaches its end. read_range and download send their own
 * replies, since a body must follow the reply line; write_file and upload_file return theirs to
 * the caller.
 */
#include "server/files/content_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/fd.h"
#include "server/core/log.h"

#include <cerrno>
#include <numeric>

#include "server/core/replies.h"
#include "server/files/connection_io.h"
#include "server/files/paths.h"
#include "server/files/zip_stream.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using runtime::Task;

// 65,536 bytes, the most that copy_body or a FilePieces piece holds at a time.
constexpr std::size_t copy_buffer = 0x10000;

// Blocking work in `party`'s turn whose task may fail to deliver: that failure is an error of its own.
template <typename F>
Task<std::invoke_result_t<F&>> blocking_io(const std::string& party, F work) {
    // `work` must return an expected with an IoError, so a task that was lost and a system call
    // that failed reach the caller in the same form.
    try {
        co_return co_await runtime::blocking(std::move(work), party);
    } catch (...) {
        co_return std::unexpected(IoError::with_text(0, "background task failed"));
    }
}

IoError from_error_code(const boost::system::error_code& error) {
    // Values of the system category are errno numbers and stay usable as such; others, such as
    // Asio's end of file, keep only their text, with code 0.
    if (error.category() == boost::system::system_category()) return IoError::os(error.value());
    return IoError::with_text(0, error.message());
}

// A file that is removed unless the operation that made it succeeds.
class Provisional {
public:
    // Make one only after the file was created with O_EXCL: if that open failed, the path may be
    // someone else's file, which the destructor would delete.
    explicit Provisional(fs::path path) : path_(std::move(path)) {}
    // Also runs when the coroutine is destroyed in mid-transfer. Unlinking works while the
    // descriptor is still open.
    ~Provisional() {
        if (!kept_) ::unlink(path_.c_str());
    }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

// Closes the file now: a failed write may show only here.
std::expected<void, IoError> close_file(base::Fd& file) {
    // Ownership is given up before the close, so the Fd's destructor cannot close the number again
    // after it has gone to another file.
    if (::close(file.release()) != 0) return std::unexpected(IoError::last());
    return {};
}

std::expected<base::Fd, IoError> open_file(const fs::path& path, int flags) {
    // The mode matters only with O_CREAT, and the umask narrows it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(IoError::last());
    return base::Fd(fd);
}

std::expected<base::Fd, IoError> open_to_read(const fs::path& path) {
    base::Fd fd = base::open_regular_file(path.c_str());
    if (!fd.valid()) return std::unexpected(IoError::last());
    return fd;
}

// Copies exactly `length` bytes of the request body into the file.
Task<std::expected<void, IoError>> copy_body(BufferedReader& reader, int fd, std::uint64_t length) {
    std::vector<char> buffer(copy_buffer, '\0');
    std::uint64_t remaining = length;
    while (remaining != 0) {
        // Never asks for more than the body still owes: for 100,000 bytes the first read may take
        // 65,536 and, if it is filled, the next 34,464.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
        const ReadResult read = co_await reader.read_some(std::span(buffer.data(), want));
        if (read.error) co_return std::unexpected(from_error_code(read.error));
        // The client ended its stream before sending the promised length. As an error this makes
        // the callers drop the partial file.
        if (read.count == 0) co_return std::unexpected(IoError::with_text(0, "内容没传完"));
        if (auto written = write_all(fd, std::string_view(buffer.data(), read.count)); !written) co_return written;
        remaining -= read.count;
    }
    co_return std::expected<void, IoError>{};
}

// A range of an open file, a piece at a time. A file that ends before the range does is an
// error: the reply has promised the whole range.
class FilePieces {
public:
    FilePieces(base::Fd file, std::uint64_t offset, std::uint64_t length)
        : file_(std::move(file)), offset_(offset), left_(length) {}

    // The next piece; empty at the end.
    std::expected<std::vector<char>, IoError> next() {
        // A range of 150,000 bytes comes as 65,536, 65,536 and 18,928 when the reads are full;
        // then nothing is left and the empty piece marks the end.
        std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(copy_buffer, left_)));
        if (piece.empty()) return piece;
        ssize_t got = 0;
        do got = ::pread(file_.get(), piece.data(), piece.size(), static_cast<off_t>(offset_));
        while (got < 0 && errno == EINTR);
        if (got < 0) return std::unexpected(IoError::last());
        if (got == 0) return std::unexpected(IoError::with_text(0, "文件变短了"));
        // A short read is no error: the piece shrinks, and the next one starts where this one
        // stopped.
        piece.resize(static_cast<std::size_t>(got));
        offset_ += static_cast<std::uint64_t>(got);
        left_ -= static_cast<std::uint64_t>(got);
        return piece;
    }

private:
    base::Fd file_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

// Sends the reply, then the pieces of `source` until it ends. Each piece is made on the
// blocking pool and written from the connection's task, which alone waits while the client
// does not read: a stalled transfer holds no pool thread, and no more than a piece.
template <typename Source>
Task<void> stream_body(ByteWriter& writer, BufferedReader& reader, const WorkspaceReply& reply, Source& source,
                       std::string_view unfinished, const std::string& party) {
    using namespace asio::experimental::awaitable_operators;
    auto send = [&]() -> Task<void> {
        if (!co_await write_reply_line(writer, reply)) co_return;
        for (;;) {
            auto piece = co_await blocking_io(party, [&source] { return source.next(); });
            if (!piece) {
                // The reply line has already gone out, so the failure can no longer be reported
                // there. The stream just ends, and a client that was promised a length sees fewer
                // bytes.
                log::debug(log::files, unfinished, {{"err", piece.error().text}});
                break;
            }
            if (piece->empty()) break;
            if (!co_await writer.write_all(std::string_view(piece->data(), piece->size()))) co_return;
        }
        writer.shutdown();
    };
    // Whichever ends first cancels the other. A client that closes its sending side therefore
    // stops the transfer, and must keep that side open until it has the whole body.
    co_await (send() || watch_client_close(reader));
}

// Takes the last real component: "/a/b/" gives "b", and "/" gives "download".
std::string download_name(const fs::path& path) {
    std::string name;
    for (const auto& part : path)
        if (part != "" && part != "." && part != "/") name = part.native();
    return name.empty() ? "download" : lossy_utf8(name);
}

// `size` is that of the whole file, `length` only that of the part to send.
struct FileRange {
    base::Fd file;
    std::uint64_t size = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// The file and the range of it to send; tail counts the range from the end.
std::expected<FileRange, IoError> open_range(const fs::path& path, std::uint64_t offset, std::uint64_t limit,
                                             bool tail) {
    auto file = open_to_read(path);
    if (!file) return std::unexpected(file.error());
    struct stat info;
    // Asked of the open descriptor, so the size belongs to the file that will be read even if the
    // path is replaced meanwhile.
    if (::fstat(file->get(), &info) != 0) return std::unexpected(IoError::last());
    FileRange range{std::move(*file), static_cast<std::uint64_t>(info.st_size)};
    // With 1,000 bytes and a limit of 300, tail starts at 700, ignoring the offset. Without tail,
    // offset 900 leaves a length of 100, and offset 5,000 is cut to 1,000, leaving 0, so the
    // subtraction below cannot wrap.
    range.start = tail ? (range.size > limit ? range.size - limit : 0) : std::min(offset, range.size);
    range.length = std::min(limit, range.size - range.start);
    return range;
}

}  // namespace

Task<void> read_range(const fs::path& path, ByteWriter& writer, BufferedReader& reader, std::uint64_t offset,
                      std::uint64_t limit, bool tail, const std::string& party, const TransferLimits& limits) {
    // A limit above the allowed one is lowered, not refused; the client can compare `size` with
    // `length` to see that more remains.
    const std::uint64_t capped = std::min(limit, limits.read);
    auto range =
        co_await blocking_io(party, [&path, offset, capped, tail] { return open_range(path, offset, capped, tail); });
    if (!range) co_return co_await finish(writer, reply_of(io_error_code(range.error())));
    WorkspaceReply reply;
    reply.size = range->size;
    reply.length = range->length;
    FilePieces pieces(std::move(range->file), range->start, range->length);
    co_await stream_body(writer, reader, reply, pieces, "读的文件没读完", party);
}

Task<void> download(const fs::path& path, ByteWriter& writer, BufferedReader& reader, const std::string& party,
                    const TransferLimits& limits) {
    auto metadata = co_await blocking_io(party, [&path]() -> std::expected<struct stat, IoError> {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return std::unexpected(IoError::last());
        // Pipes, sockets and devices have no fixed size to promise in a reply.
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return std::unexpected(IoError::os(EACCES));
        return info;
    });
    if (!metadata) co_return co_await finish(writer, reply_of(io_error_code(metadata.error())));
    const std::string name = download_name(path);
    WorkspaceReply reply;
    if (S_ISDIR(metadata->st_mode)) {
        std::optional<std::vector<DownloadEntry>> entries;
        try {
            entries = co_await runtime::blocking([&path] { return collect_download_entries(path); }, party);
        } catch (...) {}
        if (!entries) co_return co_await finish(writer, error_reply("too-large"));
        // The sum of the entries' sizes, not the length of the archive, so `length` stays unset
        // and the end of the stream marks the end of the zip.
        reply.size = std::accumulate(entries->begin(), entries->end(), std::uint64_t{0},
                                     [](std::uint64_t sum, const DownloadEntry& entry) { return sum + entry.size; });
        reply.stream = true;
        reply.name = name + ".zip";
        ZipStream zip(path, name, *entries);
        co_await stream_body(writer, reader, reply, zip, "打 zip 没打完", party);
    } else {
        // This size is what the reply promises. If the file grows later, only this many bytes are
        // sent; if it shrinks, FilePieces fails and the stream ends early.
        const auto size = static_cast<std::uint64_t>(metadata->st_size);
        if (size > limits.download) co_return co_await finish(writer, error_reply("too-large"));
        auto file = co_await blocking_io(party, [&path] { return open_to_read(path); });
        if (!file) co_return co_await finish(writer, reply_of(io_error_code(file.error())));
        reply.size = size;
        reply.length = size;
        reply.name = name;
        FilePieces pieces(std::move(*file), 0, size);
        co_await stream_body(writer, reader, reply, pieces, "下载的文件没读完", party);
    }
}

Task<WorkspaceReply> write_file(const fs::path& path, std::uint64_t length, BufferedReader& reader,
                                const std::string& party, const TransferLimits& limits) {
    if (length > limits.write) co_return error_reply("too-large");
    // A sibling lies in the same folder, so the rename below can replace the old file in one step.
    const fs::path temporary = temp_sibling(path);
    auto opened =
        co_await blocking_io(party, [&]() -> std::expected<std::pair<base::Fd, std::optional<mode_t>>, IoError> {
            struct stat info;
            std::optional<mode_t> mode;
            // Keeps the permissions of a file being replaced; a new file has none to keep and gets
            // the default ones.
            if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
            auto file = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL);
            if (!file) return std::unexpected(file.error());
            return std::pair{std::move(*file), mode};
        });
    if (!opened) co_return reply_of(io_error_code(opened.error()));
    Provisional guard(temporary);  // a write that fails half-way leaves the old file as it was
    auto& [file, mode] = *opened;
    if (auto copied = co_await copy_body(reader, file.get(), length); !copied)
        co_return reply_of(io_error_code(copied.error()));
    // The order matters: permissions are set before the rename, so the file never appears under
    // its name with others, and the data is synced first, so that name does not come to stand for
    // contents not yet on disk.
    auto replaced = co_await blocking_io(party, [&]() -> std::expected<void, IoError> {
        if (mode && ::fchmod(file.get(), *mode) != 0) return std::unexpected(IoError::last());
        if (::fsync(file.get()) != 0) return std::unexpected(IoError::last());
        if (auto closed = close_file(file); !closed) return closed;
        if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(IoError::last());
        return {};
    });
    if (!replaced) co_return reply_of(io_error_code(replaced.error()));
    // The rename has used up the temporary name, so there is nothing left for the guard to remove.
    guard.keep();
    WorkspaceReply reply;
    reply.path = path_text(path);
    co_return reply;
}

Task<WorkspaceReply> upload_file(const fs::path& dir, const std::string& name, std::uint64_t length,
                                 BufferedReader& reader, const std::string& party, const TransferLimits& limits) {
    if (length > limits.upload) co_return error_reply("too-large");
    // The name must be a single component: "a/b" or ".." would lead out of `dir`, and a null byte
    // would cut the name short in the system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        co_return error_reply("bad-request");
    auto opened = co_await blocking_io(party, [&]() -> std::expected<std::pair<base::Fd, fs::path>, IoError> {
        struct stat info;
        if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::unexpected(IoError::os(ENOENT));
        fs::path target = dir / unique_name(name, dir, false);
        // Should another process take the chosen name in between, O_EXCL makes the open fail
        // instead of overwriting that file.
        auto file = open_file(target, O_WRONLY | O_CREAT | O_EXCL);
        if (!file) return std::unexpected(file.error());
        return std::pair{std::move(*file), std::move(target)};
    });
    if (!opened) co_return reply_of(io_error_code(opened.error()));
    auto& [file, target] = *opened;
    // The upload is written under its final name from the start, so a body that breaks off must be
    // removed from there.
    Provisional guard(target);
    if (auto copied = co_await copy_body(reader, file.get(), length); !copied)
        co_return reply_of(io_error_code(copied.error()));
    if (auto closed = close_file(file); !closed) co_return reply_of(io_error_code(closed.error()));
    guard.keep();
    WorkspaceReply reply;
    // The name may differ from the one requested, so the reply tells the client which was used.
    reply.path = path_text(target);
    co_return reply;
}

}  // namespace server::files
