// 100 MB through one link stream over loopback TCP, against the same bytes over a plain
// loopback TCP connection.
#include "link/initiator.h"
#include "link/tests/responder_peer.h"

#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace machine_link;

namespace {

// 100,000,000 is not a multiple of the chunk size: it is 95 full chunks of 1,048,576 bytes and a
// rest of 385,280, so both send loops clip their last piece.
constexpr std::size_t kTotal = 100 * 1000 * 1000;
constexpr std::size_t kChunk = 1 << 20;

// Owns both ends of one TCP connection and closes them on destruction. The benchmarks join their
// second thread before this goes out of scope, since that thread still reads from `server`.
struct Loopback {
    int client = -1;
    int server = -1;

    Loopback() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is left at zero, so the kernel picks a free one at bind. getsockname then
        // writes it into `address`, which the connect below needs.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        // One thread can connect and then accept, because the kernel completes the connection
        // against the listen backlog before accept is called.
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0)
            throw std::runtime_error("no connect");
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Loopback() {
        ::close(client);
        ::close(server);
    }
};

// A write may take only part of the bytes, so the view is advanced by what was taken until it is
// empty.
void write_all(int fd, ByteView bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) throw std::runtime_error("write failed");
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void BM_PlainTcp(benchmark::State& state) {
    const Bytes chunk(kChunk, 'x');
    for (auto _ : state) {
        Loopback sockets;
        std::thread reader([&] {
            Bytes buffer(256 * 1024);
            std::size_t got = 0;
            // Stops on the byte count and not on end of file, because the sockets stay open until
            // after the join.
            while (got < kTotal) {
                const auto n = ::read(sockets.server, buffer.data(), buffer.size());
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
        });
        for (std::size_t sent = 0; sent < kTotal; sent += kChunk) {
            write_all(sockets.client, ByteView(chunk).first(std::min(kChunk, kTotal - sent)));
        }
        // Joining inside the timed loop makes the measurement last until the reader has finished,
        // not merely until the final write returned.
        reader.join();
    }
    // Counts payload only, as the link benchmark does, so the cost of headers, tags and encryption
    // shows up as lower throughput there.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_LinkStream(benchmark::State& state) {
    const Bytes chunk(kChunk, 'x');
    for (auto _ : state) {
        Loopback sockets;
        testing::ResponderPeer peer;
        peer.keep_frames = false;
        std::thread responder([&] {
            Bytes buffer(256 * 1024);
            bool welcomed = false;
            while (peer.data_bytes < kTotal && !peer.broken()) {
                const auto n = ::read(sockets.server, buffer.data(), buffer.size());
                if (n <= 0) break;
                peer.receive(ByteView(buffer).first(static_cast<std::size_t>(n)));
                // The hello may arrive over several reads. The welcome goes out once, after the
                // read that completes it, while the main thread blocks waiting for it.
                if (!welcomed && peer.hello()) {
                    peer.welcome({"BENCH", "host", "host", false});
                    write_all(sockets.server, peer.take_output());
                    welcomed = true;
                }
            }
        });

        const auto now = Initiator::Clock::now();
        auto link = Initiator::start({KeyPair::generate().private_key,
                                      Bytes(peer.keys().public_key.begin(), peer.keys().public_key.end()), "bench",
                                      std::nullopt, std::chrono::seconds(5)},
                                     now);
        write_all(sockets.client, link->take_output());
        Bytes buffer(4096);
        while (link->state() == Initiator::State::handshaking) {
            const auto n = ::read(sockets.client, buffer.data(), buffer.size());
            if (n <= 0) throw std::runtime_error("no welcome");
            link->receive(ByteView(buffer).first(static_cast<std::size_t>(n)), now);
        }
        const auto stream = *link->open_stream();
        for (std::size_t sent = 0; sent < kTotal; sent += kChunk) {
            // A full chunk exceeds 16 maximal payloads of 65,514 bytes by 352 bytes, so it becomes
            // 17 frames. The first output taken here also carries the ping queued by the welcome
            // and the open frame.
            link->send(stream, ByteView(chunk).first(std::min(kChunk, kTotal - sent)));
            write_all(sockets.client, link->take_output());
            // Pairs with take_output: without it the link's list of unfinished outputs would grow
            // by one entry per chunk.
            link->written(now);
        }
        responder.join();
        if (peer.data_bytes != kTotal) state.SkipWithError("the link lost bytes");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

}  // namespace

// Wall time is used because the work is spread over two threads, and the default CPU time covers
// the main thread alone.
BENCHMARK(BM_PlainTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
