#pragma once

// Noise handshakes IK and IKpsk2 over X25519, ChaCha20-Poly1305 (IETF) and SHA-256, in both
// roles, and the transport ciphers that follow them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace machine_link {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kTagSize = 16;
using Key = std::array<std::uint8_t, kKeySize>;

enum class NoisePattern { ik, ikpsk2 };

std::string_view protocol_name(NoisePattern pattern);

enum class NoiseError {
    bad_message,      // a handshake message that can't be read at this point, or no usable psk
    decrypt_failed,   // too short or not authentic
    invalid_key,      // a public key that gives no usable key agreement
    nonce_exhausted,  // the cipher reached the nonce the framework reserves
};

std::string_view error_text(NoiseError error);

template <typename T = void>
using NoiseResult = std::expected<T, NoiseError>;

struct KeyPair {
    Key private_key;
    Key public_key;

    static KeyPair generate();
    static KeyPair from_private(const Key& private_key);
};

// One direction of the transport phase.
class NoiseCipher {
public:
    explicit NoiseCipher(const Key& key) : key_(key) {}

    std::uint64_t nonce() const { return nonce_; }

    // Seals in place: `buffer` holds the plaintext followed by room for the tag.
    NoiseResult<> seal(std::span<std::uint8_t> buffer);
    // Opens in place; the plaintext is the front of `sealed`. A failure keeps the nonce.
    NoiseResult<std::span<std::uint8_t>> open(std::span<std::uint8_t> sealed);

    NoiseResult<Bytes> encrypt(ByteView plaintext);
    NoiseResult<Bytes> decrypt(ByteView ciphertext);

private:
    Key key_;
    std::uint64_t nonce_ = 0;
};

struct CipherPair {
    NoiseCipher send;
    NoiseCipher receive;
};

// The two-message handshake of IK and IKpsk2. The initiator writes message 1 and reads
// message 2; the responder reads message 1, may then set the psk, and writes message 2.
class HandshakeState {
public:
    enum class Role { initiator, responder };

    // `remote_static` is the responder's public key, known in advance.
    static NoiseResult<HandshakeState> initiator(NoisePattern pattern, ByteView prologue, const Key& local_static,
                                                 ByteView remote_static, std::optional<Bytes> preshared_key);
    static HandshakeState responder(NoisePattern pattern, ByteView prologue, const Key& local_static);

    // Fixes the ephemeral key instead of drawing a fresh one (known-answer tests).
    void use_ephemeral(const Key& private_key) { ephemeral_ = KeyPair::from_private(private_key); }
    // The responder learns which psk applies from message 1, so it sets it in between.
    void set_preshared_key(Bytes key) { preshared_key_ = std::move(key); }

    NoiseResult<Bytes> write_first_message(ByteView payload);
    NoiseResult<Bytes> read_first_message(ByteView message);
    NoiseResult<Bytes> write_second_message(ByteView payload);
    NoiseResult<Bytes> read_second_message(ByteView message);

    // The initiator's static key, known to the responder once message 1 is read.
    const std::optional<Key>& remote_static() const { return remote_static_; }
    const Key& handshake_hash() const { return hash_; }
    NoisePattern pattern() const { return pattern_; }

    // The transport ciphers for this side, once message 2 is done.
    CipherPair split() const;

private:
    enum class Step { first_message, second_message, done };

    HandshakeState(Role role, NoisePattern pattern, ByteView prologue, const Key& local_static);

    void mix_hash(ByteView data);
    void mix_key(ByteView input_key_material);
    void mix_key_and_hash(ByteView input_key_material);
    NoiseResult<> encrypt_and_hash(ByteView plaintext, Bytes& out);
    NoiseResult<Bytes> decrypt_and_hash(ByteView data);
    NoiseResult<> mix_dh(const Key& private_key, const Key& public_key);
    NoiseResult<> mix_psk();
    void mix_ephemeral(const Key& public_key);

    Role role_;
    NoisePattern pattern_;
    Step step_ = Step::first_message;
    Key chaining_key_{};
    Key hash_{};
    std::optional<Key> key_;
    std::uint64_t counter_ = 0;
    KeyPair local_static_;
    std::optional<Key> remote_static_;
    std::optional<KeyPair> ephemeral_;
    std::optional<Key> remote_ephemeral_;
    std::optional<Bytes> preshared_key_;
};

}  // namespace machine_link
