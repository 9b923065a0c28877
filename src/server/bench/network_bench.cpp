// 100 MB through one machine-link stream: a paired device downloads a file from the daemon's
// server state in this process, directly over loopback TCP and through a local stand-in of
// the back end's relay (a TLS WebSocket), beside the same bytes over plain loopback TCP.

// The stand-in's test certificate authority.
#define TOLVA_TEST_DATA TOLVA_SOURCE_DIR "/src/server/tests/data"

#include "server/control/handlers.h"
#include "server/network/pairing.h"
#include "server/network/relay_link.h"
#include "server/tests/network_in_process.h"
#include "server/tests/network_link_client.h"
#include "server/tests/network_stand_in.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace server;
using namespace std::chrono_literals;
using machine_link::Initiator;
namespace asio = boost::asio;

// Three benchmarks move the same number of bytes per iteration and report bytes per second, so
// their rates compare directly. The two link benchmarks share one daemon, built and paired on
// first use, and then connect with the identity it already knows. The direct one drives a blocking
// client, while the relay one runs a coroutine on the daemon's own runtime that plays both relay
// and device. The plain TCP one needs no daemon and shows what loopback itself can carry.
constexpr std::uint64_t total = 100'000'000;

struct LinkedDaemon : test_support::InProcessState {
    LinkedDaemon() {
        state->network.relay = std::make_unique<relay::RelayControl>(runtime.executor());
        state->network.relay->roots = &test_support::test_roots();
        // The accept loop has to run before the pairing handshake below, which connects to this
        // same port.
        accepting = runtime::spawn(runtime.executor(), test_support::accept_links(state, acceptor));

        // A device may only reach the projects' folders.
        const auto files = dir.path() / "files";
        std::filesystem::create_directory(files);
        file = files / "big.bin";
        std::ofstream(file).close();
        // Growing the empty file gives it its full length without writing 100 MB; the added bytes
        // read as zeros.
        std::filesystem::resize_file(file, total);
        handle_layout(*state, *protocol::decode_document<std::vector<protocol::LayoutProject>>(
                                  R"([{"id":"P","name":"p","path":")" + files.string() + R"(","sessions":[]}])"));

        // options() copies this key, so it must be set before the first call to options().
        daemon_key = test_support::public_key_of(*state);
        (void)network::offer_pairing(state->network, "BENCH", test_support::key_text(9), 600);
        auto pairing = options();
        pairing.pairing = machine_link::Pairing{"BENCH", machine_link::Bytes(32, 9)};
        tolvad_test::LinkClient client(port(), pairing);
        if (!client.handshake()) throw std::runtime_error("pairing failed");
        // The handshake can return before the daemon lists the device, and later links rely on
        // that entry since they carry no pairing. The wait is at most 1000 times 10 ms, about 10
        // s.
        for (int i = 0; i < 1000 && network::build_status(state->network).devices.empty(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~LinkedDaemon() { runtime.shutdown(); }

    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
    Initiator::Options options() const { return {identity.private_key, daemon_key, "Bench", std::nullopt, 10s}; }
    std::string download_hello() const {
        return nlohmann::json{{"role", "workspace"}, {"protocol", 1}, {"request", {{"op", "download"}, {"path", file}}}}
                   .dump() +
               "\n";
    }

    // Port 0 lets the system pick a free port, which port() reads back.
    asio::ip::tcp::acceptor acceptor{runtime.executor(), {asio::ip::make_address("127.0.0.1"), 0}};
    runtime::TaskHandle accepting;
    test_support::StandIn relay{runtime.executor()};
    machine_link::KeyPair identity = machine_link::KeyPair::generate();
    machine_link::Bytes daemon_key;
    std::filesystem::path file;
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static keeps one daemon and one pairing for all those calls.
LinkedDaemon& daemon() {
    static LinkedDaemon instance;
    return instance;
}

// Writes what the initiator has for the relay as one binary message.
runtime::Task<void> flush(test_support::StandInConnection& relay, Initiator& link) {
    const auto out = link.take_output();
    if (out.empty()) co_return;
    co_await relay.send({reinterpret_cast<const char*>(out.data()), out.size()}, false);
    link.written(Initiator::Clock::now());
}

// One download through a relay data connection; the bytes that arrived on the stream.
runtime::Task<std::uint64_t> download_through_relay(LinkedDaemon& daemon) {
    auto shared = shared_part(daemon.state, &ServerState::network_shared);
    // Spawned rather than awaited, because the accept below must run while the daemon's end is
    // dialling.
    runtime::spawn(daemon.runtime.executor(),
                   relay::open_data_connection("https://stand-in", daemon.relay.wss_url("/data"), std::move(shared)));
    auto data = co_await daemon.relay.accept();
    // No connection counts as zero bytes, which the caller reports as a short download.
    if (!data) co_return 0;
    auto link = Initiator::start(daemon.options(), Initiator::Clock::now());
    std::uint64_t received = 0;
    bool ended = false;
    link->on_data = [&](std::uint32_t, machine_link::ByteView bytes) { received += bytes.size(); };
    link->on_stream_end = [&](std::uint32_t) { ended = true; };
    co_await flush(*data, *link);
    bool stream_opened = false;
    // Output is flushed before each receive, or both ends could wait for each other. The link
    // becomes open inside receive(), so the state is looked at again on each round and the
    // download is requested once.
    while (!ended && link->state() != Initiator::State::closed) {
        if (!stream_opened && link->state() == Initiator::State::open) {
            const auto hello = daemon.download_hello();
            link->send(*link->open_stream(), {reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()});
            stream_opened = true;
        }
        co_await flush(*data, *link);
        auto message = co_await data->receive();
        if (message.kind != network::WebSocketMessage::Kind::binary) break;
        link->receive({reinterpret_cast<const std::uint8_t*>(message.data.data()), message.data.size()},
                      Initiator::Clock::now());
    }
    co_await data->close();
    co_return received;
}

void BM_LinkDownloadDirect(benchmark::State& bench) {
    auto& linked = daemon();
    for (auto _ : bench) {
        tolvad_test::LinkClient client(linked.port(), linked.options());
        if (!client.handshake()) bench.SkipWithError("no link");
        std::uint64_t received = 0;
        // Set before the stream is opened, so that no data can arrive uncounted.
        client.link().on_data = [&](std::uint32_t, machine_link::ByteView bytes) { received += bytes.size(); };
        const auto stream = client.open_stream(linked.download_hello());
        if (!client.stream_ended(stream, std::chrono::minutes(5)) || received < total)
            bench.SkipWithError("short download");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * total));
}

void BM_LinkDownloadThroughRelay(benchmark::State& bench) {
    auto& linked = daemon();
    for (auto _ : bench) {
        if (linked.runtime.block_on(download_through_relay(linked)) < total) bench.SkipWithError("short download");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * total));
}

void BM_PlainLoopbackTcp(benchmark::State& bench) {
    // Pieces have the size of the link's data payload, which keeps the write sizes comparable.
    const std::string piece(machine_link::kResponderDataPayload, 'x');
    for (auto _ : bench) {
        std::uint16_t port = 0;
        const int listener = tolvad_test::listen_loopback(port);
        const int client = tolvad_test::connect_tcp(port);
        // Connecting before accepting works on one thread because the kernel completes the
        // connection in the listener's backlog.
        const int server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // A thread of its own, since writing everything before reading would block once the socket
        // buffers are full. Its close of the socket is what ends the read loop below.
        std::thread sender([&] {
            for (std::uint64_t sent = 0; sent < total;) {
                // The minimum trims the last piece so the sum lands exactly on total. After a
                // short write the next one may start at the front of the piece again, as its bytes
                // are all alike.
                const auto n = ::write(server, piece.data(), std::min<std::uint64_t>(piece.size(), total - sent));
                if (n <= 0) break;
                sent += static_cast<std::uint64_t>(n);
            }
            ::close(server);
        });
        std::uint64_t received = 0;
        std::vector<char> buffer(1 << 16);
        for (ssize_t n; (n = ::read(client, buffer.data(), buffer.size())) > 0;)
            received += static_cast<std::uint64_t>(n);
        sender.join();
        ::close(client);
        if (received != total) bench.SkipWithError("lost bytes");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * total));
}

}  // namespace

// Real time is used because much of the work happens on other threads, which the benchmark
// thread's CPU time would leave out.
BENCHMARK(BM_PlainLoopbackTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkDownloadDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinkDownloadThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime();
