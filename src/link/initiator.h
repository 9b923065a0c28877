#pragma once

// The calling end of a machine link, without I/O: it is fed the bytes that arrive and the
// time, and gives the bytes to write. The owner moves bytes between it and a transport.

#include "link/frames.h"
#include "link/payloads.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>

namespace machine_link {

struct Pairing {
    std::string offer;
    Bytes secret;  // the offer's 32-byte secret, the handshake's psk
};

enum class LinkFailure {
    refused,           // the transport ended before the welcome
    rejected,          // the welcome does not read under the handshake
    bad_welcome,       // the welcome's payload names no device
    pending_approval,  // the other machine waits for its user to approve this one
    timeout,           // the handshake took too long
    closed,            // the link ended after it was open, or was closed here
};

class Initiator {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        Key identity;    // this side's static private key
        Bytes peer_key;  // the responder's static public key
        std::string name;
        std::optional<Pairing> pairing;
        Clock::duration timeout = kReconnectLimit;
    };

    enum class State { handshaking, open, closed };

    // Writes the first line and message 1 to the output. Fails on a peer key that is no key.
    static NoiseResult<Initiator> start(Options options, Clock::time_point now);
    // The same with a fixed ephemeral key (known-answer tests).
    static NoiseResult<Initiator> start(Options options, Clock::time_point now, const Key& ephemeral);

    // Called with each stream's incoming bytes, and once when the peer closes a stream.
    std::function<void(std::uint32_t stream, ByteView data)> on_data;
    std::function<void(std::uint32_t stream)> on_stream_end;

    State state() const { return state_; }
    const std::optional<Welcome>& welcome() const { return welcome_; }
    std::optional<LinkFailure> failure() const { return failure_; }

    // The bytes to write next. Each `written` reports that the transport finished the oldest
    // taken output that it had not yet finished.
    Bytes take_output();
    void written(Clock::time_point now);

    void receive(ByteView bytes, Clock::time_point now);
    void transport_ended();
    // Runs the handshake deadline and the keep-alive; call it at `next_tick` or later.
    void tick(Clock::time_point now);
    Clock::time_point next_tick() const;

    // A new stream's id; none once the link is closed or the ids ran out.
    std::optional<std::uint32_t> open_stream();
    void send(std::uint32_t stream, ByteView data);
    void close_stream(std::uint32_t stream);
    void close();

private:
    struct Ping {
        Clock::time_point started;
        Clock::time_point check_at;
    };

    Initiator(HandshakeState handshake, Clock::time_point now, Clock::duration timeout);

    void read_welcome(std::span<std::uint8_t> message, Clock::time_point now);
    void handle_frame(std::span<std::uint8_t> frame);
    void send_frame(std::uint32_t stream, FrameKind kind, ByteView payload);
    void queue_ping(Clock::time_point now);
    void fail(LinkFailure failure);

    State state_ = State::handshaking;
    std::optional<LinkFailure> failure_;
    std::optional<HandshakeState> handshake_;
    std::optional<CipherPair> ciphers_;
    std::optional<Welcome> welcome_;
    FrameReader reader_;
    Bytes output_;
    std::set<std::uint32_t> streams_;
    std::uint64_t next_stream_ = 1;

    Clock::time_point handshake_deadline_;
    Clock::time_point next_ping_;
    Clock::time_point last_received_;
    Clock::time_point last_sent_;
    std::optional<Ping> queued_ping_;            // not yet taken with the output
    std::deque<std::optional<Ping>> in_flight_;  // per taken output not yet written: its ping
    std::optional<Clock::time_point> unanswered_since_;
};

}  // namespace machine_link
