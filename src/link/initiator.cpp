/*
 * Runs the calling side of a link as a state machine that goes from handshaking to open to closed.
 * The start queues the first line and handshake message; received bytes pass through the frame
 * reader to the welcome while handshaking, and to the stream callbacks once open. Outgoing frames
 * collect in one buffer, which the owner empties with take_output and acknowledges with written,
 * in the same order. Those two calls also tell the keep-alive when a ping really left. Each
 * failure ends in fail, which discards pending output and ends the open streams.
 */
#include "link/initiator.h"

#include <algorithm>
#include <utility>

namespace machine_link {

Initiator::Initiator(HandshakeState handshake, Clock::time_point now, Clock::duration timeout)
    : handshake_(std::move(handshake)), handshake_deadline_(now + timeout), last_received_(now), last_sent_(now) {}

NoiseResult<Initiator> Initiator::start(Options options, Clock::time_point now) {
    return start(std::move(options), now, KeyPair::generate().private_key);
}

// The prologue is both hashed into the handshake and sent as the first bytes, so the two ends
// agree on it only if the line arrives unchanged. The handshake message follows as the first
// length frame.
NoiseResult<Initiator> Initiator::start(Options options, Clock::time_point now, const Key& ephemeral) {
    const Mode mode = options.pairing ? Mode::pair : Mode::connect;
    const Bytes prologue = prologue_for(mode);
    std::optional<Bytes> psk;
    if (options.pairing) psk = options.pairing->secret;
    auto handshake =
        HandshakeState::initiator(pattern_for(mode), prologue, options.identity, options.peer_key, std::move(psk));
    if (!handshake) return std::unexpected(handshake.error());
    handshake->use_ephemeral(ephemeral);

    DeviceHello hello{options.name, std::nullopt};
    if (options.pairing) hello.offer = options.pairing->offer;
    auto message = handshake->write_first_message(encode_device_hello(hello));
    if (!message) return std::unexpected(message.error());

    Initiator link(std::move(*handshake), now, options.timeout);
    link.output_ = prologue;
    append_length_frame(link.output_, *message);
    return link;
}

// Each non-empty take adds one entry to `in_flight_`, with or without a ping, so that calls of
// `written` match takes one to one. An empty take adds none and must not be reported as written.
Bytes Initiator::take_output() {
    if (output_.empty()) return {};
    in_flight_.push_back(std::exchange(queued_ping_, std::nullopt));
    return std::exchange(output_, {});
}

void Initiator::written(Clock::time_point now) {
    if (in_flight_.empty()) return;
    last_sent_ = now;
    // The answer limit starts when the ping's output was written, not when it was queued. An
    // earlier unanswered ping keeps its start time.
    if (in_flight_.front() && !unanswered_since_) unanswered_since_ = now;
    in_flight_.pop_front();
}

void Initiator::receive(ByteView bytes, Clock::time_point now) {
    if (state_ == State::closed) return;
    last_received_ = now;
    // Any incoming bytes count as a sign of life, not just a pong.
    unanswered_since_.reset();
    reader_.feed(bytes);
    // The state is checked again for each frame, because a bad frame or a callback may close the
    // link while more frames are buffered. Frames that arrived along with the welcome are handled
    // in the same pass.
    while (state_ != State::closed) {
        auto frame = reader_.next();
        if (!frame) break;
        if (state_ == State::handshaking) {
            read_welcome(*frame, now);
        } else {
            handle_frame(*frame);
        }
    }
}

void Initiator::read_welcome(std::span<std::uint8_t> message, Clock::time_point now) {
    auto payload = handshake_->read_second_message(message);
    if (!payload) return fail(LinkFailure::rejected);
    auto welcome = decode_welcome(*payload);
    if (!welcome) return fail(LinkFailure::bad_welcome);
    if (welcome->pending) return fail(LinkFailure::pending_approval);
    // The ciphers come from the handshake's final chaining key, so the split must precede the
    // reset. They must also exist before the state is open, since sending and receiving then use
    // them unchecked.
    ciphers_ = handshake_->split();
    handshake_.reset();
    welcome_ = std::move(*welcome);
    state_ = State::open;
    next_ping_ = now + kPingInterval;
    queue_ping(now);
}

// A frame that does not decrypt ends the link. Data for a stream that is not open is dropped, and
// other kinds, pong included, need no action because `receive` has already noted the arrival.
void Initiator::handle_frame(std::span<std::uint8_t> frame) {
    auto plaintext = ciphers_->receive.open(frame);
    if (!plaintext) return fail(LinkFailure::closed);
    auto parsed = parse_stream_frame(*plaintext);
    if (!parsed) return fail(LinkFailure::closed);
    if (parsed->is(FrameKind::data)) {
        if (streams_.contains(parsed->stream) && on_data) on_data(parsed->stream, parsed->payload);
    } else if (parsed->is(FrameKind::close)) {
        // Erasing first means a repeated close for the same stream does not call back again.
        if (streams_.erase(parsed->stream) && on_stream_end) on_stream_end(parsed->stream);
    }
}

void Initiator::transport_ended() { fail(state_ == State::handshaking ? LinkFailure::refused : LinkFailure::closed); }

void Initiator::tick(Clock::time_point now) {
    if (state_ == State::handshaking) {
        if (now >= handshake_deadline_) fail(LinkFailure::timeout);
        return;
    }
    if (state_ != State::open) return;
    if (now >= next_ping_) {
        queue_ping(now);
        next_ping_ = now + kPingInterval;
    }
    // A ping written at second 100 closes the link at 110 if nothing has been received since.
    if (unanswered_since_ && now >= *unanswered_since_ + kPingAnswerLimit) return fail(LinkFailure::closed);
    // A ping that the transport has not taken: fatal only when nothing else got out either.
    auto check = [&](std::optional<Ping>& ping) {
        if (!ping || now < ping->check_at) return true;
        ping->check_at = now + kPingAnswerLimit;
        // For a ping queued at second 100 and still waiting at 110, a last finished write at 99 is
        // fatal. One at 104 passes, and the next look is at 120.
        return last_sent_ >= ping->started;
    };
    for (auto& ping : in_flight_) {
        if (!check(ping)) return fail(LinkFailure::closed);
    }
    if (!check(queued_ping_)) fail(LinkFailure::closed);
}

// Gives the earliest of the deadlines that `tick` examines. A deadline added there must be added
// here too, or the owner would wake too late for it.
Initiator::Clock::time_point Initiator::next_tick() const {
    if (state_ == State::handshaking) return handshake_deadline_;
    if (state_ != State::open) return Clock::time_point::max();
    auto next = next_ping_;
    if (unanswered_since_) next = std::min(next, *unanswered_since_ + kPingAnswerLimit);
    for (const auto& ping : in_flight_) {
        if (ping) next = std::min(next, ping->check_at);
    }
    if (queued_ping_) next = std::min(next, queued_ping_->check_at);
    return next;
}

std::optional<std::uint32_t> Initiator::open_stream() {
    // The counter has 64 bits so that it can pass the last id, 0xFFFFFFFF, without wrapping. Ids
    // are odd, and 0 is used for pings.
    if (state_ != State::open || next_stream_ > 0xFFFFFFFFu) return std::nullopt;
    const auto id = static_cast<std::uint32_t>(next_stream_);
    next_stream_ += 2;
    streams_.insert(id);
    send_frame(id, FrameKind::open, {});
    return id;
}

void Initiator::send(std::uint32_t stream, ByteView data) {
    if (state_ != State::open || !streams_.contains(stream)) return;
    // Rounds up: 70,000 bytes need two frames, of 65,514 and 4,486. Empty data still sends one
    // empty frame, hence the minimum of 1 and the do loop.
    const std::size_t frames = std::max<std::size_t>(1, (data.size() + kMaxDataPayload - 1) / kMaxDataPayload);
    output_.reserve(output_.size() + data.size() + frames * (kLengthPrefix + kFrameHeader + kTagSize));
    do {
        const auto piece = data.first(std::min(data.size(), kMaxDataPayload));
        send_frame(stream, FrameKind::data, piece);
        data = data.subspan(piece.size());
    } while (!data.empty() && state_ == State::open);
}

void Initiator::close_stream(std::uint32_t stream) {
    if (state_ == State::open && streams_.erase(stream)) send_frame(stream, FrameKind::close, {});
}

void Initiator::close() { fail(LinkFailure::closed); }

void Initiator::send_frame(std::uint32_t stream, FrameKind kind, ByteView payload) {
    if (!append_sealed_frame(output_, ciphers_->send, stream, kind, payload)) fail(LinkFailure::closed);
}

void Initiator::queue_ping(Clock::time_point now) {
    send_frame(0, FrameKind::ping, {});
    // If an earlier ping still waits in the output, its times stay, so the wait is measured from
    // the oldest one.
    if (!queued_ping_) queued_ping_ = Ping{now, now + kPingAnswerLimit};
}

// Only the first failure is recorded, and later calls do nothing. The state turns closed before
// the callbacks run, so a callback that sends or closes has no effect. Clearing the output also
// drops frames not yet taken.
void Initiator::fail(LinkFailure failure) {
    if (state_ == State::closed) return;
    if (!failure_) failure_ = failure;
    state_ = State::closed;
    handshake_.reset();
    output_.clear();
    queued_ping_.reset();
    in_flight_.clear();
    unanswered_since_.reset();
    // Every stream sees the end of its input with the link.
    auto open_streams = std::exchange(streams_, {});
    if (on_stream_end) {
        for (auto stream : open_streams) on_stream_end(stream);
    }
}

}  // namespace machine_link
