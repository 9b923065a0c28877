#include "server/core/stream.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace server {

namespace asio = boost::asio;
using runtime::Task;

namespace {

// Registers the socket's descriptor with `executor`'s context instead; it stays as it is
// when that fails before the descriptor is let go.
template <typename Socket>
void move_socket(Socket& socket, const runtime::Executor& executor) {
    boost::system::error_code error;
    const auto protocol = socket.local_endpoint(error).protocol();
    if (error) return;
    const int fd = socket.release(error);
    if (error) return;
    Socket moved(executor);
    moved.assign(protocol, fd, error);
    if (error) ::close(fd);
    socket = std::move(moved);
}

template <typename Socket>
class SocketReader final : public ByteReader {
public:
    explicit SocketReader(Socket socket) : socket_(std::move(socket)) {}
    Task<ReadResult> read_some(std::span<char> into) override {
        auto [error, count] = co_await socket_.async_read_some(asio::buffer(into.data(), into.size()),
                                                               asio::as_tuple(runtime::use_awaitable));
        if (error == asio::error::eof) co_return ReadResult{};
        co_return ReadResult{count, error};
    }
    void move_to(const runtime::Executor& executor) override { move_socket(socket_, executor); }

private:
    Socket socket_;
};

template <typename Socket>
class SocketWriter final : public ByteWriter {
public:
    explicit SocketWriter(Socket socket) : socket_(std::move(socket)) { write_at_once(); }
    void move_to(const runtime::Executor& executor) override {
        move_socket(socket_, executor);
        write_at_once();
    }
    Task<bool> write_all(std::string_view bytes) override {
        // What the socket takes at once is written here: an asynchronous write would report
        // even that through the scheduler. Only a remainder waits for room.
        boost::system::error_code error;
        const std::size_t written = socket_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
        if (error && error != asio::error::would_block) co_return false;
        sent_ += written;
        bytes.remove_prefix(written);
        while (!bytes.empty()) {
            const auto [failed, more] = co_await socket_.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                                                          asio::as_tuple(runtime::use_awaitable));
            if (failed) co_return false;
            sent_ += more;
            bytes.remove_prefix(more);
        }
        co_return true;
    }
    // What went to the socket less what waits in it for the peer. The kernel counts what waits
    // with its own overhead, so a write lowers the count a little and only a read raises it.
    std::optional<std::int64_t> peer_progress() override {
        int waiting = 0;
        if (::ioctl(socket_.native_handle(), SIOCOUTQ, &waiting) != 0) return std::nullopt;
        return static_cast<std::int64_t>(sent_.load()) - waiting;
    }
    void shutdown() override {
        boost::system::error_code ignored;
        socket_.shutdown(Socket::shutdown_send, ignored);
    }

private:
    void write_at_once() {
        boost::system::error_code ignored;
        socket_.non_blocking(true, ignored);
    }
    Socket socket_;
    std::atomic<std::size_t> sent_{0};
};

// Each half gets its own descriptor of the connection, so each may be dropped alone.
template <typename Socket, typename Protocol>
std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split(Socket socket, Protocol protocol) {
    Socket writer(socket.get_executor());
    const int copy = fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
        boost::system::error_code error;
        writer.assign(protocol, copy, error);
        if (error) ::close(copy);
    }
    return {std::make_unique<SocketReader<Socket>>(std::move(socket)),
            std::make_unique<SocketWriter<Socket>>(std::move(writer))};
}

}  // namespace

std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(UnixSocket socket) {
    return split(std::move(socket), asio::local::stream_protocol());
}

std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(TcpSocket socket) {
    auto protocol = socket.local_endpoint().protocol();
    return split(std::move(socket), protocol);
}

std::string connection_party(const std::optional<std::string>& origin, std::optional<pid_t> local_peer) {
    return origin ? "device " + *origin : "pid " + std::to_string(local_peer.value_or(0));
}

void RoomCount::count(std::size_t bytes) {
    const auto match = [bytes](runtime::Budget* budget, std::size_t& counted) {
        if (!budget) return;
        if (bytes > counted)
            budget->add(bytes - counted);
        else
            budget->give_back(counted - bytes);
        counted = bytes;
    };
    match(room_.party.get(), party_);
    match(room_.all, all_);
}

Task<void> RoomCount::reach_in_party(std::size_t bytes) {
    const auto& party = room_.party;
    if (!party || bytes <= party_) co_return;
    if (party_ == 0)
        co_await party->take_alone(bytes);
    else
        co_await party->take(bytes - party_, party_);
    party_ = bytes;
}

Task<void> RoomCount::reach_in_all(std::size_t bytes) {
    if (!room_.all || bytes <= all_) co_return;
    co_await room_.all->take(bytes - all_, all_);
    all_ = bytes;
}

// What the buffer counts in its rooms: a buffer of ordinary lines counts nothing.
std::size_t BufferedReader::counted_size(std::size_t capacity) {
    return capacity > uncounted_buffer_bytes ? capacity : 0;
}

void BufferedReader::compact() {
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
    } else if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    if (buffer_.capacity() > 8 * fill_bytes && buffer_.size() * 4 < buffer_.capacity()) {
        buffer_.shrink_to_fit();
        counted_.count(counted_size(buffer_.capacity()));
    }
}

std::size_t BufferedReader::next_chunk() const { return std::max(fill_bytes, (buffer_.size() - start_) / 2); }

std::size_t BufferedReader::grown_for(std::size_t chunk) const {
    const std::size_t size = buffer_.size() + chunk;
    if (size <= buffer_.capacity()) return counted_size(buffer_.capacity());
    // A string grows to at least twice its room.
    return counted_size(std::max(size, 2 * buffer_.capacity()));
}

Task<void> BufferedReader::take_party_room() {
    if (start_ > 0 && start_ == buffer_.size()) compact();
    co_await counted_.reach_in_party(grown_for(next_chunk()));
}

Task<ReadResult> BufferedReader::fill() {
    co_await take_party_room();
    const std::size_t chunk = next_chunk();
    co_await counted_.reach_in_all(grown_for(chunk));
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk);
    counted_.count(counted_size(buffer_.capacity()));
    auto result = co_await inner_->read_some(std::span<char>(buffer_.data() + old_size, chunk));
    buffer_.resize(old_size + result.count);
    co_return result;
}

Task<Line> BufferedReader::read_line(std::size_t limit) {
    using namespace boost::asio::experimental::awaitable_operators;
    for (;;) {
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + scanned_);
        const auto found = std::find(begin, buffer_.end(), '\n');
        if (found != buffer_.end()) {
            const std::size_t end = static_cast<std::size_t>(found - buffer_.begin());
            if (end - start_ > limit) co_return Line{Line::Status::too_long, {}};
            Line line{Line::Status::line, buffer_.substr(start_, end - start_)};
            start_ = end + 1;
            scanned_ = 0;
            if (start_ > 65536 && start_ * 2 > buffer_.size()) compact();
            co_return line;
        }
        scanned_ = buffer_.size() - start_;
        if (scanned_ > limit) co_return Line{Line::Status::too_long, {}};
        compact();
        ReadResult result;
        if (buffer_.empty()) {
            result = co_await fill();
        } else {
            // A line begun: its sender must go on with it, once its party has room for more.
            co_await take_party_room();
            auto raced = co_await (fill() || runtime::sleep_for(stall_limit_));
            if (raced.index() == 1) co_return Line{Line::Status::error, {}};
            result = std::get<0>(raced);
        }
        if (result.error) co_return Line{Line::Status::error, {}};
        if (result.count == 0) {
            if (buffer_.size() == start_) co_return Line{Line::Status::end, {}};
            Line line{Line::Status::line, buffer_.substr(start_)};
            if (line.text.size() > limit) co_return Line{Line::Status::too_long, {}};
            start_ = buffer_.size();
            scanned_ = 0;
            co_return line;
        }
    }
}

Task<ReadResult> BufferedReader::read_some(std::span<char> into) {
    // A small read fills the buffer, so that what follows it (a frame's payload after its
    // header) is taken without another read.
    if (start_ == buffer_.size() && into.size() < fill_bytes) {
        auto result = co_await fill();
        if (result.error || result.count == 0) co_return result;
    }
    if (start_ < buffer_.size()) {
        const std::size_t count = std::min(into.size(), buffer_.size() - start_);
        std::memcpy(into.data(), buffer_.data() + start_, count);
        start_ += count;
        scanned_ = scanned_ > count ? scanned_ - count : 0;
        co_return ReadResult{count, {}};
    }
    co_return co_await inner_->read_some(into);
}

}  // namespace server
