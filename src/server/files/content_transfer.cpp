#include "server/files/content_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "base/fd.h"
#include "server/log.h"

#include <cerrno>
#include <numeric>

#include "server/connection.h"
#include "server/files/connection_io.h"
#include "server/files/paths.h"
#include "server/files/zip_stream.h"
#include "server/runtime/channels.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace server::files {
namespace {

using protocol::WorkspaceReply;
using runtime::Task;
using Chunk = std::vector<char>;

constexpr std::size_t copy_buffer = 0x10000;

// Blocking work whose task may fail to deliver: that failure is an error of its own.
template <typename F>
Task<std::invoke_result_t<F&>> blocking_io(F work) {
    try {
        co_return co_await runtime::blocking(std::move(work));
    } catch (...) {
        co_return std::unexpected(IoError::with_text(0, "background task failed"));
    }
}

IoError from_error_code(const boost::system::error_code& error) {
    if (error.category() == boost::system::system_category()) return IoError::os(error.value());
    return IoError::with_text(0, error.message());
}

// A file that is removed unless the operation that made it succeeds.
class Provisional {
public:
    explicit Provisional(fs::path path) : path_(std::move(path)) {}
    ~Provisional() {
        if (!kept_) ::unlink(path_.c_str());
    }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

// Closes the file now: a failed write may show only here.
std::expected<void, IoError> close_file(Fd& file) {
    if (::close(file.release()) != 0) return std::unexpected(IoError::last());
    return {};
}

std::expected<Fd, IoError> open_file(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(IoError::last());
    return Fd(fd);
}

std::expected<Fd, IoError> open_to_read(const fs::path& path) {
    Fd fd = open_regular_file(path.c_str());
    if (!fd.valid()) return std::unexpected(IoError::last());
    return fd;
}

// Copies exactly `length` bytes of the request body into the file.
Task<std::expected<void, IoError>> copy_body(BufferedReader& reader, int fd, std::uint64_t length) {
    std::vector<char> buffer(copy_buffer, '\0');
    std::uint64_t remaining = length;
    while (remaining != 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
        const ReadResult read = co_await reader.read_some(std::span(buffer.data(), want));
        if (read.error) co_return std::unexpected(from_error_code(read.error));
        if (read.count == 0) co_return std::unexpected(IoError::with_text(0, "内容没传完"));
        if (auto written = write_all(fd, std::string_view(buffer.data(), read.count)); !written) co_return written;
        remaining -= read.count;
    }
    co_return std::expected<void, IoError>{};
}

Task<void> send_reply_with_body(ByteWriter& writer, BufferedReader& reader, const WorkspaceReply& reply,
                                const std::string& body) {
    using namespace asio::experimental::awaitable_operators;
    auto send = [&]() -> Task<void> {
        if (co_await write_reply_line(writer, reply)) co_await writer.write_all(body);
        writer.shutdown();
    };
    co_await (send() || watch_client_close(reader));
}

Task<void> stream_download(ByteWriter& writer, BufferedReader& reader, const WorkspaceReply& reply,
                           runtime::Receiver<Chunk>& chunks) {
    using namespace asio::experimental::awaitable_operators;
    auto send = [&]() -> Task<void> {
        if (!co_await write_reply_line(writer, reply)) co_return;
        while (auto chunk = co_await chunks.receive())
            if (!co_await writer.write_all(std::string_view(chunk->data(), chunk->size()))) co_return;
        writer.shutdown();
    };
    co_await (send() || watch_client_close(reader));
}

// Hands chunks from a blocking thread to the connection's task, waiting while the channel is full.
DownloadWriter::Send blocking_send(runtime::Sender<Chunk> sender, runtime::Executor executor) {
    return [sender = std::move(sender), executor](Chunk&& chunk) mutable {
        return asio::co_spawn(executor, sender.send(std::move(chunk)), asio::use_future).get();
    };
}

// Starts a producer on the blocking pool; it is not awaited and stops once the receiver is gone.
template <typename F>
void produce(runtime::Sender<Chunk> sender, runtime::Executor executor, F work) {
    asio::post(runtime::Runtime::current().blocking_pool(),
               [writer = std::make_shared<DownloadWriter>(blocking_send(std::move(sender), executor)),
                work = std::move(work)]() mutable { work(*writer); });
}

std::string download_name(const fs::path& path) {
    std::string name;
    for (const auto& part : path)
        if (part != "" && part != "." && part != "/") name = part.native();
    return name.empty() ? "download" : lossy_utf8(name);
}

std::expected<std::string, IoError> read_part(const fs::path& path, std::uint64_t offset, std::uint64_t limit,
                                              bool tail, std::uint64_t& size) {
    auto file = open_to_read(path);
    if (!file) return std::unexpected(file.error());
    struct stat info;
    if (::fstat(file->get(), &info) != 0) return std::unexpected(IoError::last());
    size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t start = tail ? (size > limit ? size - limit : 0) : std::min(offset, size);
    std::string body(static_cast<std::size_t>(std::min(limit, size - start)), '\0');
    std::size_t got = 0;
    while (got < body.size()) {
        const ssize_t n = ::pread(file->get(), body.data() + got, body.size() - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(IoError::last());
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    body.resize(got);
    return body;
}

}  // namespace

Task<void> read_range(const fs::path& path, ByteWriter& writer, BufferedReader& reader, std::uint64_t offset,
                      std::uint64_t limit, bool tail, const TransferLimits& limits) {
    struct Part {
        std::uint64_t size = 0;
        std::expected<std::string, IoError> body;
    };
    const std::uint64_t capped = std::min(limit, limits.read);
    std::optional<Part> part;
    try {
        part = co_await runtime::blocking([&path, offset, capped, tail] {
            Part out;
            out.body = read_part(path, offset, capped, tail, out.size);
            return out;
        });
    } catch (...) {
    }
    if (!part) co_return co_await finish(writer, error_reply("failed"));
    if (!part->body) co_return co_await finish(writer, reply_of(io_error_code(part->body.error())));
    WorkspaceReply reply;
    reply.size = part->size;
    reply.length = part->body->size();
    co_await send_reply_with_body(writer, reader, reply, *part->body);
}

Task<void> download(const fs::path& path, ByteWriter& writer, BufferedReader& reader, const TransferLimits& limits) {
    auto metadata = co_await blocking_io([&path]() -> std::expected<struct stat, IoError> {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return std::unexpected(IoError::last());
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return std::unexpected(IoError::os(EACCES));
        return info;
    });
    if (!metadata) co_return co_await finish(writer, reply_of(io_error_code(metadata.error())));
    const std::string name = download_name(path);
    const auto executor = co_await asio::this_coro::executor;
    auto [sender, receiver] = runtime::bounded_channel<Chunk>(executor, 8);
    WorkspaceReply reply;

    if (S_ISDIR(metadata->st_mode)) {
        std::optional<std::vector<DownloadEntry>> entries;
        try {
            entries = co_await runtime::blocking([&path] { return collect_download_entries(path); });
        } catch (...) {
        }
        if (!entries) co_return co_await finish(writer, error_reply("too-large"));
        reply.size = std::accumulate(entries->begin(), entries->end(), std::uint64_t{0},
                                     [](std::uint64_t sum, const DownloadEntry& entry) { return sum + entry.size; });
        reply.stream = true;
        reply.name = name + ".zip";
        produce(std::move(sender), executor, [root = path, name, entries = std::move(*entries)](DownloadWriter& out) {
            auto written = write_zip(out, root, name, entries);
            if (written) written = out.send_chunk();
            if (!written) log::debug(log::files, "打 zip 没打完", {{"err", written.error().text}});
        });
    } else {
        const auto size = static_cast<std::uint64_t>(metadata->st_size);
        if (size > limits.download) co_return co_await finish(writer, error_reply("too-large"));
        reply.size = size;
        reply.length = size;
        reply.name = name;
        produce(std::move(sender), executor, [path, size](DownloadWriter& out) {
            auto sent = [&]() -> std::expected<void, IoError> {
                auto file = open_to_read(path);
                if (!file) return std::unexpected(file.error());
                std::vector<char> buffer(copy_buffer);
                for (std::uint64_t done = 0; done < size;) {
                    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
                    const ssize_t n = ::read(file->get(), buffer.data(), want);
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) return std::unexpected(IoError::last());
                    if (n == 0) break;
                    if (auto written = out.write(std::span(buffer.data(), static_cast<std::size_t>(n))); !written)
                        return written;
                    done += static_cast<std::uint64_t>(n);
                }
                return out.send_chunk();
            }();
            if (!sent) log::debug(log::files, "下载的文件没读完", {{"err", sent.error().text}});
        });
    }
    co_await stream_download(writer, reader, reply, receiver);
}

Task<WorkspaceReply> write_file(const fs::path& path, std::uint64_t length, BufferedReader& reader,
                                const TransferLimits& limits) {
    if (length > limits.write) co_return error_reply("too-large");
    const fs::path temporary = temp_sibling(path);
    auto opened = co_await blocking_io([&]() -> std::expected<std::pair<Fd, std::optional<mode_t>>, IoError> {
        struct stat info;
        std::optional<mode_t> mode;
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
    auto replaced = co_await blocking_io([&]() -> std::expected<void, IoError> {
        if (mode && ::fchmod(file.get(), *mode) != 0) return std::unexpected(IoError::last());
        if (::fsync(file.get()) != 0) return std::unexpected(IoError::last());
        if (auto closed = close_file(file); !closed) return closed;
        if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(IoError::last());
        return {};
    });
    if (!replaced) co_return reply_of(io_error_code(replaced.error()));
    guard.keep();
    WorkspaceReply reply;
    reply.path = path_text(path);
    co_return reply;
}

Task<WorkspaceReply> upload_file(const fs::path& dir, const std::string& name, std::uint64_t length,
                                 BufferedReader& reader, const TransferLimits& limits) {
    if (length > limits.upload) co_return error_reply("too-large");
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        co_return error_reply("bad-request");
    auto opened = co_await blocking_io([&]() -> std::expected<std::pair<Fd, fs::path>, IoError> {
        struct stat info;
        if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::unexpected(IoError::os(ENOENT));
        fs::path target = dir / unique_name(name, dir, false);
        auto file = open_file(target, O_WRONLY | O_CREAT | O_EXCL);
        if (!file) return std::unexpected(file.error());
        return std::pair{std::move(*file), std::move(target)};
    });
    if (!opened) co_return reply_of(io_error_code(opened.error()));
    auto& [file, target] = *opened;
    Provisional guard(target);
    if (auto copied = co_await copy_body(reader, file.get(), length); !copied)
        co_return reply_of(io_error_code(copied.error()));
    if (auto closed = close_file(file); !closed) co_return reply_of(io_error_code(closed.error()));
    guard.keep();
    WorkspaceReply reply;
    reply.path = path_text(target);
    co_return reply;
}

}  // namespace server::files
