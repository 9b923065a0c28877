#pragma once

// A minimal answering end built from the library's pieces, for driving an initiator in tests
// and benchmarks without a daemon.

#include "link/frames.h"
#include "link/payloads.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace machine_link::testing {

struct ReceivedFrame {
    std::uint32_t stream;
    std::uint8_t kind;
    std::string payload;
};

class ResponderPeer {
public:
    explicit ResponderPeer(KeyPair keys = KeyPair::generate()) : keys_(keys) {}

    const KeyPair& keys() const { return keys_; }
    const std::optional<DeviceHello>& hello() const { return hello_; }
    const std::optional<Key>& initiator_key() const { return handshake_ ? handshake_->remote_static() : none_; }
    bool open() const { return ciphers_.has_value(); }
    bool broken() const { return broken_; }

    // Takes the initiator's bytes: the first line, message 1, then frames.
    void receive(ByteView bytes) {
        if (line_.status() == FirstLineReader::Status::more) {
            bytes = bytes.subspan(line_.feed(bytes));
            if (line_.status() == FirstLineReader::Status::done) {
                handshake_ =
                    HandshakeState::responder(pattern_for(line_.mode()), prologue_for(line_.mode()), keys_.private_key);
            }
        }
        if (line_.status() != FirstLineReader::Status::done) return;
        reader_.feed(bytes);
        while (auto frame = reader_.next()) {
            if (!hello_) {
                auto payload = handshake_->read_first_message(*frame);
                if (!payload) return fail();
                auto hello = decode_device_hello(*payload);
                if (!hello) return fail();
                hello_ = *hello;
            } else if (ciphers_) {
                auto plain = ciphers_->receive.open(*frame);
                auto parsed = plain ? parse_stream_frame(*plain) : std::nullopt;
                if (!parsed) return fail();
                if (parsed->is(FrameKind::data)) data_bytes += parsed->payload.size();
                if (keep_frames) {
                    frames.push_back({parsed->stream, parsed->kind, {parsed->payload.begin(), parsed->payload.end()}});
                }
            }
        }
    }

    // Answers message 1; `psk` applies in pair mode.
    void welcome(const Welcome& welcome, std::optional<Bytes> psk = std::nullopt) {
        answer(encode_welcome(welcome), std::move(psk));
    }

    void answer(ByteView payload, std::optional<Bytes> psk = std::nullopt) {
        if (psk) handshake_->set_preshared_key(*psk);
        auto message = handshake_->write_second_message(payload);
        append_length_frame(output, *message);
        ciphers_ = handshake_->split();
    }

    void send(std::uint32_t stream, FrameKind kind, ByteView payload = {}) {
        (void)append_sealed_frame(output, ciphers_->send, stream, kind, payload);
    }

    // Seals any plaintext as one frame, well-formed or not.
    void send_plaintext(ByteView plaintext) {
        Bytes sealed(plaintext.begin(), plaintext.end());
        sealed.resize(sealed.size() + kTagSize);
        (void)ciphers_->send.seal(sealed);
        append_length_frame(output, sealed);
    }

    Bytes take_output() { return std::exchange(output, {}); }

    bool keep_frames = true;  // off where only the amount matters
    std::vector<ReceivedFrame> frames;
    std::size_t data_bytes = 0;
    Bytes output;

private:
    void fail() { broken_ = true; }

    KeyPair keys_;
    FirstLineReader line_;
    FrameReader reader_;
    std::optional<HandshakeState> handshake_;
    std::optional<DeviceHello> hello_;
    std::optional<CipherPair> ciphers_;
    std::optional<Key> none_;
    bool broken_ = false;
};

}  // namespace machine_link::testing
