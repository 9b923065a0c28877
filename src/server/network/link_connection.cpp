#include "server/network/link_connection.h"

#include "server/core/log.h"
#include "server/network/byte_pipe.h"
#include "server/network/link_handshake.h"
#include "server/network/pairing.h"
#include "server/runtime/channels.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <atomic>
#include <map>

namespace server::network {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using machine_link::FrameKind;
using runtime::Task;

constexpr std::size_t outgoing_capacity = 256;
constexpr std::size_t read_ahead_chunks = 4;

// What waits in a link's outgoing queue and in its streams' pipes, counted in the daemon's
// output budget. A link the budget sheds ends with its writer, so that a peer that takes
// nothing lets all of it go; it is further behind than any one of its streams, so one link
// holding a little in many streams goes before a client that holds more than each.
struct LinkBacklog final : runtime::OutputBudget::Holder {
    explicit LinkBacklog(runtime::Executor executor) : shed_now(std::move(executor)) {}
    std::size_t behind() const override { return queued.load() + pipes->held.load(); }
    bool is_shed() const override { return ended.load(); }
    // A peer that takes nothing stands still like any reader, so that a client slowed by a busy
    // machine is not shed before it.
    bool standing_still() const override { return progress.standing_still(); }
    // A peer that has taken nothing for as long as a stop takes is stopped now, so that a reader
    // a busy machine held back a moment before is not shed before it.
    bool stopped_now() const override { return progress.stopped_now(); }
    std::size_t stops_lately() const override { return progress.stops_lately(); }
    // The pipes go at once: the streams' tasks may take a while to end.
    void shed() override {
        ended.store(true);
        pipes->shed();
        shed_now.notify();
    }

    std::atomic<std::size_t> queued = 0;
    runtime::ReaderProgress progress;  // moved when the writer takes a frame, or one waits again
    const std::shared_ptr<PipeGroup> pipes = std::make_shared<PipeGroup>();
    std::atomic<bool> ended = false;
    runtime::Notify shed_now;
};

struct Outgoing {
    std::uint32_t stream;
    FrameKind kind;
    std::string payload;
    runtime::OutputBudget::Charge charge = {};
};

// A frame for the peer, counted while it waits.
Outgoing counted_outgoing(Shared& state, LinkBacklog& backlog, std::uint32_t stream, FrameKind kind,
                          std::string payload) {
    if (backlog.queued.fetch_add(payload.size()) == 0) backlog.progress.moved();
    auto charge = state.output_budget.charge(payload.size());
    return Outgoing{stream, kind, std::move(payload), std::move(charge)};
}

using OutgoingSender = runtime::Sender<Outgoing>;

std::string_view text_of(machine_link::ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Encrypts and writes everything queued for the peer; ends once no sender is left.
Task<void> run_writer(std::unique_ptr<ByteWriter> writer, machine_link::NoiseCipher cipher,
                      runtime::Receiver<Outgoing> queue, std::shared_ptr<LinkBacklog> backlog,
                      runtime::OneshotSender<base::Result<>> done) {
    machine_link::Bytes buffer;
    base::Result<> outcome;
    for (;;) {
        auto next = co_await queue.receive();
        if (!next) break;
        // Take whatever else is queued, so that one write carries many frames.
        bool sealed = true;
        for (std::optional<Outgoing> message = std::move(next); message && sealed;) {
            auto ok = machine_link::append_sealed_frame(
                buffer, cipher, message->stream, message->kind,
                {reinterpret_cast<const std::uint8_t*>(message->payload.data()), message->payload.size()});
            if (!ok) {
                outcome = base::fail(std::string("加密失败：") + std::string(machine_link::error_text(ok.error())));
                sealed = false;
            }
            backlog->queued -= std::min(backlog->queued.load(), message->payload.size());
            backlog->progress.moved();
            message.reset();
            if (buffer.size() < (1u << 20) && queue.try_receive(message) != runtime::Poll::ready) break;
        }
        if (!sealed) break;
        const bool written = co_await writer->write_all(text_of(buffer));
        if (!written) {
            outcome = base::fail("write failed");
            break;
        }
        buffer.clear();
    }
    writer->shutdown();
    std::move(done).send(std::move(outcome));
}

// A piece of the link's input: bytes, or the end (with an error when it failed).
struct Chunk {
    std::string bytes;
    std::optional<std::string> error;
};

// Reads the link's bytes ahead into a small queue, so the link can wait for them beside
// its other sources without losing any.
Task<void> read_ahead(std::unique_ptr<ByteReader> reader, runtime::Sender<Chunk> chunks) {
    std::vector<char> buffer(65536);
    for (;;) {
        auto read = co_await reader->read_some(buffer);
        if (read.error || read.count == 0) {
            std::optional<std::string> error;
            if (read.error)
                error = read.error.message();
            else
                error = "unexpected end of file";
            Chunk last{{}, std::move(error)};
            co_await chunks.send(std::move(last));
            co_return;
        }
        Chunk piece{std::string(buffer.data(), read.count), std::nullopt};
        const bool taken = co_await chunks.send(std::move(piece));
        if (!taken) co_return;
    }
}

// One stream: a daemon connection on an in-memory pipe, and the pump of its output; the
// link writes the stream's input into the pipe it returns.
std::unique_ptr<ByteWriter> open_stream(std::shared_ptr<Shared> state, std::uint32_t id, const std::string& origin,
                                        std::shared_ptr<LinkBacklog> backlog, OutgoingSender outgoing) {
    auto executor = state->executor;
    auto input = make_byte_pipe(executor, pipe_capacity, state->output_budget, backlog->pipes);
    auto output = make_byte_pipe(executor, pipe_capacity, state->output_budget, backlog->pipes);
    const BufferRoom room{&state->connection_buffers,
                          state->buffer_rooms.room_of(connection_party(origin, std::nullopt))};
    auto reader = std::make_unique<BufferedReader>(std::move(input.reader), room);
    state->streams.serve(state, origin, std::move(reader), std::move(output.writer));
    runtime::spawn(executor,
                   [](std::shared_ptr<Shared> state, std::uint32_t id, std::unique_ptr<ByteReader> from,
                      std::shared_ptr<LinkBacklog> backlog, OutgoingSender out) -> Task<void> {
                       std::vector<char> buffer(machine_link::kResponderDataPayload);
                       for (;;) {
                           auto read = co_await from->read_some(buffer);
                           if (read.error || read.count == 0) break;
                           auto data = counted_outgoing(*state, *backlog, id, FrameKind::data,
                                                        std::string(buffer.data(), read.count));
                           const bool taken = co_await out.send(std::move(data));
                           if (!taken) co_return;
                       }
                       Outgoing close{id, FrameKind::close, {}};
                       co_await out.send(std::move(close));
                   }(state, id, std::move(output.reader), std::move(backlog), std::move(outgoing)));
    return std::move(input.writer);
}

// Names the link's device. A device holds a few links at most: past them the new one takes
// the place of the device's oldest, so that links left behind cannot keep it out. False when
// the device lost its access while its handshake was under way (a revocation then found no
// link of it to end): the link must end.
bool set_link_device(Shared& state, std::uint64_t number, const std::string& device) {
    Lock lock(state.network.mutex);
    auto link = state.network.open_links.find(number);
    if (link == state.network.open_links.end()) return false;
    auto config = load_config(state.network);
    if (!config || !admits_device(**config, device)) return false;
    link->second.device = device;
    const OpenLink* own = &link->second;
    const auto same_device = [&](const auto& open) { return open.second.device == device; };
    auto surplus = std::count_if(state.network.open_links.begin(), state.network.open_links.end(), same_device) -
                   static_cast<std::ptrdiff_t>(max_links_per_device);
    end_links(state.network, [&](const OpenLink& other) {
        if (surplus <= 0 || &other == own || other.device != device) return false;
        --surplus;
        return true;
    });
    return true;
}

// Stores what the handshake decided, now that the caller has proved itself.
base::Result<> commit(Shared& state, std::uint64_t number, PendingChange& change, std::string& device_name) {
    if (auto* pairing = std::get_if<StorePairing>(&change)) {
        auto device =
            complete_pairing(state.network, pairing->offer, pairing->device, pairing->name, pairing->public_key);
        if (!device) return base::fail(device.error());
        log::info(log::network, "配对了一台手机", {{"device", device->id}, {"name", device->name}});
        if (!set_link_device(state, number, device->id)) return base::fail("配对的手机已经不能连了");
        state.events.send(protocol::ControlEvent{protocol::ControlEvent::DevicePaired{device_info(*device)}});
    } else if (auto* rename = std::get_if<RenameDevice>(&change)) {
        rename_paired_device(state.network, rename->device, rename->name);
        device_name = rename->name;
    }
    change = std::monostate{};
    return {};
}

// Gives the place back however the handshake ends.
struct HeldPlace {
    HandshakeSlots& slots;
    std::shared_ptr<HandshakePlace> place;
    void release() {
        if (place) slots.give_back(place);
        place.reset();
    }
    ~HeldPlace() { release(); }
};

Task<base::Result<>> serve_link(std::shared_ptr<Shared> state, std::uint64_t number, std::optional<std::string> peer,
                                std::unique_ptr<ByteReader> reader, std::unique_ptr<ByteWriter> writer) {
    // 1-2: at most 16 handshakes at once (4 from one source), each within 10 seconds.
    HeldPlace held{state->network.handshakes, state->network.handshakes.take(peer, state->executor)};
    if (!held.place) co_return base::fail("握手的连接太多");
    auto handshaken =
        co_await (run_handshake(*reader, *writer, state->network, *held.place) ||
                  runtime::sleep_for(state->network.link_timings.handshake) || held.place->taken_over.wait());
    held.release();
    if (handshaken.index() == 1) co_return base::fail("握手超时");
    if (handshaken.index() == 2) co_return base::fail("握手的位置让给了新的连接");
    auto& outcome = std::get<0>(handshaken);
    if (!outcome) co_return base::fail(outcome.error());

    // 3-4
    if (outcome->device && !set_link_device(*state, number, *outcome->device))
        co_return base::fail("这台设备已经不能连了");
    auto executor = state->executor;
    auto outgoing = runtime::bounded_channel<Outgoing>(executor, outgoing_capacity);
    auto writer_done = runtime::oneshot_channel<base::Result<>>(executor);
    auto backlog = std::make_shared<LinkBacklog>(executor);
    state->output_budget.enrol(backlog);
    auto writing =
        runtime::spawn(executor, run_writer(std::move(writer), outcome->ciphers.send, std::move(outgoing.receiver),
                                            backlog, std::move(writer_done.sender)));
    auto chunks = runtime::bounded_channel<Chunk>(executor, read_ahead_chunks);
    auto reading = runtime::spawn(executor, read_ahead(std::move(reader), std::move(chunks.sender)));
    struct StopReading {
        runtime::TaskHandle& task;
        ~StopReading() { task.abort(); }
    } stop_reading{reading};

    auto& frames = outcome->frames;
    auto& receive = outcome->ciphers.receive;
    std::string device_name = outcome->device_name;
    std::map<std::uint32_t, std::unique_ptr<ByteWriter>> streams;
    bool first_frame = true;

    // 5: frames until the end.
    for (;;) {
        asio::steady_timer idle(co_await asio::this_coro::executor, state->network.link_timings.idle);
        std::optional<std::span<std::uint8_t>> frame;
        while (!(frame = frames.next())) {
            auto next = co_await (chunks.receiver.receive() || writer_done.receiver.receive() ||
                                  idle.async_wait(runtime::use_awaitable) || backlog->shed_now.wait());
            // A shed that came as another wait ended may have woken only the wait it cancelled.
            if (next.index() == 3 || backlog->ended.load()) {
                writing.abort();
                co_return base::fail("手机收得太慢");
            }
            if (next.index() == 2) co_return base::fail("太久没有消息");
            if (next.index() == 1) {
                auto& ended = std::get<1>(next);
                if (ended && !*ended) co_return base::fail(ended->error());
                co_return base::Result<>{};
            }
            auto& chunk = std::get<0>(next);
            if (!chunk || chunk->error)
                co_return base::fail(chunk ? *chunk->error : std::string("unexpected end of file"));
            frames.feed({reinterpret_cast<const std::uint8_t*>(chunk->bytes.data()), chunk->bytes.size()});
        }

        auto plaintext = receive.open(*frame);
        if (!plaintext)
            co_return base::fail(std::string("解密失败：") + std::string(machine_link::error_text(plaintext.error())));
        if (first_frame) {
            first_frame = false;
            if (auto committed = commit(*state, number, outcome->change, device_name); !committed) co_return committed;
        }
        auto parsed = machine_link::parse_stream_frame(*plaintext);
        if (!parsed) co_return base::fail("帧太短");
        const auto id = parsed->stream;
        if (parsed->is(FrameKind::open)) {
            if (streams.contains(id)) continue;
            if (streams.size() >= max_streams_per_link) {
                Outgoing refusal{id, FrameKind::close, {}};
                co_await outgoing.sender.send(std::move(refusal));
                continue;
            }
            streams.emplace(id, open_stream(state, id, device_name, backlog, outgoing.sender));
        } else if (parsed->is(FrameKind::data)) {
            auto stream = streams.find(id);
            if (stream == streams.end()) continue;
            // While the stream's pipe is full no other frame is read: the frame's bytes
            // stay where they are until they are in.
            const bool delivered = co_await stream->second->write_all(text_of(parsed->payload));
            if (!delivered) streams.erase(stream);
        } else if (parsed->is(FrameKind::close)) {
            streams.erase(id);
        } else if (parsed->is(FrameKind::ping)) {
            auto pong = counted_outgoing(*state, *backlog, id, FrameKind::pong, std::string(text_of(parsed->payload)));
            co_await outgoing.sender.send(std::move(pong));
        }
    }
}

Task<void> run_link(std::shared_ptr<Shared> state, std::uint64_t number, std::optional<std::string> peer,
                    std::unique_ptr<ByteReader> reader, std::unique_ptr<ByteWriter> writer) {
    // A spawn may start the task at once on the registering thread, which holds the network
    // lock: step aside first so that nothing below runs under it.
    co_await asio::post(co_await asio::this_coro::executor, runtime::use_awaitable);
    struct Forget {
        Shared& state;
        std::uint64_t number;
        ~Forget() {
            Lock lock(state.network.mutex);
            state.network.open_links.erase(number);
        }
    } forget{*state, number};
    auto ended = co_await serve_link(state, number, std::move(peer), std::move(reader), std::move(writer));
    if (!ended) log::debug(log::network, "手机的连接断了", {{"err", ended.error().text()}});
}

}  // namespace

std::string handshake_source(const std::string& address) {
    boost::system::error_code error;
    auto parsed = asio::ip::make_address(address, error);
    if (error || !parsed.is_v6()) return address;
    auto v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::make_address_v6(bytes).to_string() + "/64";
}

std::shared_ptr<HandshakePlace> HandshakeSlots::take(const std::optional<std::string>& address,
                                                     runtime::Executor executor) {
    auto place = std::make_shared<HandshakePlace>(std::move(executor));
    if (address) place->source = handshake_source(*address);
    std::lock_guard lock(mutex_);
    // A source at its limit gives up its own oldest stalled opening: stalls from a device's
    // address must not keep the device out.
    const auto same_source = [&](const auto& held) { return held->source == place->source; };
    if (place->source && std::count_if(places_.begin(), places_.end(), same_source) >= handshake_limit_per_source) {
        if (!take_over_stalled([&](const auto& held) { return same_source(held) && !held->opened; })) return nullptr;
    } else if (places_.size() >= static_cast<std::size_t>(handshake_limit)) {
        if (!take_over_stalled([](const auto& held) { return !held->opened; })) return nullptr;
    }
    places_.push_back(place);
    return place;
}

template <typename Which>
bool HandshakeSlots::take_over_stalled(Which which) {
    const auto stalled = std::find_if(places_.begin(), places_.end(), which);
    if (stalled == places_.end()) return false;
    (*stalled)->taken_over.notify();
    places_.erase(stalled);
    return true;
}

void HandshakeSlots::opened(HandshakePlace& place) {
    std::lock_guard lock(mutex_);
    place.opened = true;
}

void HandshakeSlots::give_back(const std::shared_ptr<HandshakePlace>& place) {
    std::lock_guard lock(mutex_);
    places_.remove(place);
}

int HandshakeSlots::in_flight() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(places_.size());
}

void register_link(std::shared_ptr<Shared> state, std::unique_ptr<ByteReader> reader,
                   std::unique_ptr<ByteWriter> writer, std::optional<std::string> address,
                   std::optional<std::string> peer) {
    auto& network = state->network;
    Lock lock(network.mutex);
    const auto number = network.next_link.fetch_add(1);
    auto task =
        runtime::spawn(state->executor, run_link(state, number, std::move(peer), std::move(reader), std::move(writer)));
    network.open_links[number] = OpenLink{{}, std::move(address), std::move(task)};
}

}  // namespace server::network
