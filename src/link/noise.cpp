/*
 * Implements the two Noise handshakes of the link and the ciphers that follow them, on top of
 * libsodium. Both sides keep a running hash of everything exchanged and a chaining key fed by each
 * Diffie-Hellman result; they can decrypt each other only while these match. The initiator writes
 * message one and reads message two, the responder does the reverse, and `step_` enforces that
 * order. Afterwards split turns the chaining key into one cipher per direction. Each cipher counts
 * its own nonces, so messages must be opened in the order they were sealed.
 */
#include "link/noise.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace machine_link {
namespace {

constexpr std::string_view kIkName = "Noise_IK_25519_ChaChaPoly_SHA256";
constexpr std::string_view kIkPsk2Name = "Noise_IKpsk2_25519_ChaChaPoly_SHA256";
// The highest nonce is never used for a message; reaching it ends the cipher's use.
constexpr std::uint64_t kReservedNonce = ~std::uint64_t{0};

void ensure_sodium() {
    // The static makes initialisation run once, even with several threads. If it failed, each
    // later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// Four zero bytes, then the counter in little-endian order: 258 puts 02 in byte 4 and 01 in byte
// 5.
std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t n) {
    std::array<std::uint8_t, 12> out{};
    for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return out;
}

// Authenticates the parts as if they were joined, without building a joined buffer.
Key hmac(const Key& key, std::initializer_list<ByteView> parts) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    for (auto part : parts) crypto_auth_hmacsha256_update(&state, part.data(), part.size());
    Key out;
    crypto_auth_hmacsha256_final(&state, out.data());
    return out;
}

// The framework's HKDF; the hash length equals the key length, so nothing is truncated.
std::array<Key, 3> noise_hkdf(const Key& chaining_key, ByteView input_key_material, int count) {
    const Key temp = hmac(chaining_key, {input_key_material});
    const std::uint8_t one = 1, two = 2, three = 3;
    std::array<Key, 3> out{};
    out[0] = hmac(temp, {ByteView(&one, 1)});
    out[1] = hmac(temp, {out[0], ByteView(&two, 1)});
    // With a count of 2 the third key stays all zero, and callers must not use it.
    if (count == 3) out[2] = hmac(temp, {out[1], ByteView(&three, 1)});
    return out;
}

// In place: `buffer` is the plaintext and room for the tag.
void aead_seal(const Key& key, std::uint64_t n, ByteView ad, std::span<std::uint8_t> buffer) {
    const auto nonce = nonce_bytes(n);
    // The buffer must hold at least the tag's length, or this subtraction would wrap.
    const std::size_t length = buffer.size() - kTagSize;
    crypto_aead_chacha20poly1305_ietf_encrypt(buffer.data(), nullptr, buffer.data(), length, ad.data(), ad.size(),
                                              nullptr, nonce.data(), key.data());
}

bool aead_open(const Key& key, std::uint64_t n, ByteView ad, std::span<std::uint8_t> sealed) {
    const auto nonce = nonce_bytes(n);
    return crypto_aead_chacha20poly1305_ietf_decrypt(sealed.data(), nullptr, nullptr, sealed.data(), sealed.size(),
                                                     ad.data(), ad.size(), nonce.data(), key.data()) == 0;
}

// Reads a full key's length without checking, so callers verify the size of `bytes` beforehand.
Key key_from(ByteView bytes) {
    Key key;
    std::memcpy(key.data(), bytes.data(), key.size());
    return key;
}

void append(Bytes& out, ByteView data) { out.insert(out.end(), data.begin(), data.end()); }

}  // namespace

std::string_view protocol_name(NoisePattern pattern) { return pattern == NoisePattern::ik ? kIkName : kIkPsk2Name; }

std::string_view error_text(NoiseError error) {
    switch (error) {
    case NoiseError::bad_message: return "bad handshake message";
    case NoiseError::decrypt_failed: return "decryption failed";
    case NoiseError::invalid_key: return "invalid public key";
    case NoiseError::nonce_exhausted: return "nonce exhausted";
    }
    return "unknown noise error";
}

KeyPair KeyPair::generate() {
    ensure_sodium();
    Key private_key;
    randombytes_buf(private_key.data(), private_key.size());
    return from_private(private_key);
}

KeyPair KeyPair::from_private(const Key& private_key) {
    ensure_sodium();
    KeyPair pair{private_key, {}};
    crypto_scalarmult_base(pair.public_key.data(), private_key.data());
    return pair;
}

// The nonce advances after each sealed message, so no two messages under this key share one.
// Unlike the handshake, it passes no additional data.
NoiseResult<> NoiseCipher::seal(std::span<std::uint8_t> buffer) {
    if (nonce_ == kReservedNonce) return std::unexpected(NoiseError::nonce_exhausted);
    aead_seal(key_, nonce_, {}, buffer);
    ++nonce_;
    return {};
}

// A failure leaves the nonce where it was, so a lost or reordered message makes the ones after it
// fail as well. On success the result is a view into `sealed`, now overwritten with the plaintext.
NoiseResult<std::span<std::uint8_t>> NoiseCipher::open(std::span<std::uint8_t> sealed) {
    if (sealed.size() < kTagSize || nonce_ == kReservedNonce) return std::unexpected(NoiseError::decrypt_failed);
    if (!aead_open(key_, nonce_, {}, sealed)) return std::unexpected(NoiseError::decrypt_failed);
    ++nonce_;
    return sealed.first(sealed.size() - kTagSize);
}

NoiseResult<Bytes> NoiseCipher::encrypt(ByteView plaintext) {
    Bytes out(plaintext.begin(), plaintext.end());
    out.resize(plaintext.size() + kTagSize);
    if (auto sealed = seal(out); !sealed) return std::unexpected(sealed.error());
    return out;
}

NoiseResult<Bytes> NoiseCipher::decrypt(ByteView ciphertext) {
    Bytes buffer(ciphertext.begin(), ciphertext.end());
    auto plain = open(buffer);
    if (!plain) return std::unexpected(plain.error());
    buffer.resize(plain->size());
    return buffer;
}

HandshakeState::HandshakeState(Role role, NoisePattern pattern, ByteView prologue, const Key& local_static)
    : role_(role), pattern_(pattern), local_static_(KeyPair::from_private(local_static)) {
    const auto name = protocol_name(pattern);
    // The IK name is exactly 32 bytes and is copied as it stands; the IKpsk2 name has 36 and is
    // hashed to fit.
    if (name.size() <= kKeySize) {
        std::memcpy(hash_.data(), name.data(), name.size());
    } else {
        crypto_hash_sha256(hash_.data(), reinterpret_cast<const unsigned char*>(name.data()), name.size());
    }
    // The chaining key takes the starting hash before the prologue is mixed in, so the prologue
    // affects only the hash.
    chaining_key_ = hash_;
    mix_hash(prologue);
}

NoiseResult<HandshakeState> HandshakeState::initiator(NoisePattern pattern, ByteView prologue, const Key& local_static,
                                                      ByteView remote_static, std::optional<Bytes> preshared_key) {
    // Must come before key_from, which copies 32 bytes whatever the view's length. The preshared
    // key's size is checked only later, in mix_psk.
    if (remote_static.size() != kKeySize) return std::unexpected(NoiseError::invalid_key);
    HandshakeState state(Role::initiator, pattern, prologue, local_static);
    state.remote_static_ = key_from(remote_static);
    state.preshared_key_ = std::move(preshared_key);
    state.mix_hash(remote_static);  // pre-message "<- s"
    return state;
}

HandshakeState HandshakeState::responder(NoisePattern pattern, ByteView prologue, const Key& local_static) {
    HandshakeState state(Role::responder, pattern, prologue, local_static);
    // The initiator hashes the responder key it was given, and this side hashes its own. If they
    // differ, the first decryption fails.
    state.mix_hash(state.local_static_.public_key);  // pre-message "<- s"
    return state;
}

// The new hash covers the old one followed by `data`, so the order of calls matters as much as
// their content.
void HandshakeState::mix_hash(ByteView data) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, hash_.data(), hash_.size());
    crypto_hash_sha256_update(&state, data.data(), data.size());
    crypto_hash_sha256_final(&state, hash_.data());
}

void HandshakeState::mix_key(ByteView input_key_material) {
    const auto out = noise_hkdf(chaining_key_, input_key_material, 2);
    chaining_key_ = out[0];
    key_ = out[1];
    // A fresh key starts its nonces at zero again, as no message has been sealed under it.
    counter_ = 0;
}

// The middle output goes into the hash, which ties later additional data to the preshared key as
// well.
void HandshakeState::mix_key_and_hash(ByteView input_key_material) {
    const auto out = noise_hkdf(chaining_key_, input_key_material, 3);
    chaining_key_ = out[0];
    mix_hash(out[1]);
    key_ = out[2];
    counter_ = 0;
}

NoiseResult<> HandshakeState::encrypt_and_hash(ByteView plaintext, Bytes& out) {
    const std::size_t start = out.size();
    append(out, plaintext);
    // Without a key the plaintext is appended as it is, but is still hashed below.
    if (key_) {
        if (counter_ == kReservedNonce) return std::unexpected(NoiseError::nonce_exhausted);
        out.resize(out.size() + kTagSize);
        // Seals only what was appended from `start` on, leaving earlier parts of the message
        // alone. The additional data is the hash before this ciphertext is mixed in.
        aead_seal(*key_, counter_, hash_, std::span(out).subspan(start));
        ++counter_;
    }
    mix_hash(ByteView(out).subspan(start));
    return {};
}

NoiseResult<Bytes> HandshakeState::decrypt_and_hash(ByteView data) {
    // Decrypts a copy, because the hash must take in the ciphertext, as it did on the sealing
    // side.
    Bytes plain(data.begin(), data.end());
    if (key_) {
        if (data.size() < kTagSize || counter_ == kReservedNonce) return std::unexpected(NoiseError::decrypt_failed);
        if (!aead_open(*key_, counter_, hash_, plain)) return std::unexpected(NoiseError::decrypt_failed);
        ++counter_;
        plain.resize(data.size() - kTagSize);
    }
    mix_hash(data);
    return plain;
}

NoiseResult<> HandshakeState::mix_dh(const Key& private_key, const Key& public_key) {
    Key shared;
    // libsodium reports failure when the result is all zero, as certain malformed public keys
    // produce, so such a key is refused here.
    if (crypto_scalarmult(shared.data(), private_key.data(), public_key.data()) != 0) {
        return std::unexpected(NoiseError::invalid_key);
    }
    mix_key(shared);
    sodium_memzero(shared.data(), shared.size());
    return {};
}

NoiseResult<> HandshakeState::mix_psk() {
    // For the responder too, the key must be in place before the second message is written.
    if (!preshared_key_ || preshared_key_->size() != kKeySize) return std::unexpected(NoiseError::bad_message);
    mix_key_and_hash(*preshared_key_);
    return {};
}

void HandshakeState::mix_ephemeral(const Key& public_key) {
    mix_hash(public_key);
    // With a preshared key, the ephemeral key also enters the chaining key, so that keys differ
    // between sessions even where they depend on the preshared key.
    if (pattern_ == NoisePattern::ikpsk2) mix_key(public_key);
}

// -> e, es, s, ss
NoiseResult<Bytes> HandshakeState::write_first_message(ByteView payload) {
    if (role_ != Role::initiator || step_ != Step::first_message) return std::unexpected(NoiseError::bad_message);
    // An ephemeral key set beforehand is kept, which makes the message reproducible for
    // known-answer tests.
    if (!ephemeral_) ephemeral_ = KeyPair::generate();
    Bytes message(ephemeral_->public_key.begin(), ephemeral_->public_key.end());
    mix_ephemeral(ephemeral_->public_key);
    if (auto ok = mix_dh(ephemeral_->private_key, *remote_static_); !ok) return std::unexpected(ok.error());
    // The static key travels encrypted under the key from the first exchange. The finished message
    // is 32 bytes of ephemeral key, 48 of sealed static key, then the payload and its 16-byte tag.
    if (auto ok = encrypt_and_hash(local_static_.public_key, message); !ok) return std::unexpected(ok.error());
    if (auto ok = mix_dh(local_static_.private_key, *remote_static_); !ok) return std::unexpected(ok.error());
    if (auto ok = encrypt_and_hash(payload, message); !ok) return std::unexpected(ok.error());
    step_ = Step::second_message;
    return message;
}

NoiseResult<Bytes> HandshakeState::read_first_message(ByteView message) {
    // 96 bytes, the size of a message whose payload is empty. The fixed offsets below rely on this
    // check.
    constexpr std::size_t kMinimum = kKeySize + kKeySize + kTagSize + kTagSize;
    if (role_ != Role::responder || step_ != Step::first_message || message.size() < kMinimum) {
        return std::unexpected(NoiseError::bad_message);
    }
    const Key initiator_ephemeral = key_from(message.first(kKeySize));
    remote_ephemeral_ = initiator_ephemeral;
    mix_ephemeral(initiator_ephemeral);
    // Uses the opposite halves of the initiator's first exchange and so reaches the same shared
    // secret. Each mix must follow the writer's order exactly.
    if (auto ok = mix_dh(local_static_.private_key, initiator_ephemeral); !ok) return std::unexpected(ok.error());
    auto initiator_static = decrypt_and_hash(message.subspan(kKeySize, kKeySize + kTagSize));
    if (!initiator_static) return std::unexpected(initiator_static.error());
    const Key remote = key_from(*initiator_static);
    if (auto ok = mix_dh(local_static_.private_key, remote); !ok) return std::unexpected(ok.error());
    auto payload = decrypt_and_hash(message.subspan(kKeySize + kKeySize + kTagSize));
    if (!payload) return std::unexpected(payload.error());
    // The initiator's key is stored only after the payload has decrypted, which also proves that
    // the sender holds the matching private key.
    remote_static_ = remote;
    step_ = Step::second_message;
    return payload;
}

// <- e, ee, se (, psk)
NoiseResult<Bytes> HandshakeState::write_second_message(ByteView payload) {
    // The step check also guarantees that the remote keys dereferenced below were filled in by
    // read_first_message.
    if (role_ != Role::responder || step_ != Step::second_message) return std::unexpected(NoiseError::bad_message);
    if (!ephemeral_) ephemeral_ = KeyPair::generate();
    Bytes message(ephemeral_->public_key.begin(), ephemeral_->public_key.end());
    mix_ephemeral(ephemeral_->public_key);
    if (auto ok = mix_dh(ephemeral_->private_key, *remote_ephemeral_); !ok) return std::unexpected(ok.error());
    if (auto ok = mix_dh(ephemeral_->private_key, *remote_static_); !ok) return std::unexpected(ok.error());
    if (pattern_ == NoisePattern::ikpsk2) {
        // The preshared key is mixed in last, just before the payload is sealed, so this payload
        // is the first thing that depends on it.
        if (auto ok = mix_psk(); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = encrypt_and_hash(payload, message); !ok) return std::unexpected(ok.error());
    step_ = Step::done;
    return message;
}

NoiseResult<Bytes> HandshakeState::read_second_message(ByteView message) {
    if (role_ != Role::initiator || step_ != Step::second_message || message.size() < kKeySize + kTagSize) {
        return std::unexpected(NoiseError::bad_message);
    }
    const Key responder_ephemeral = key_from(message.first(kKeySize));
    mix_ephemeral(responder_ephemeral);
    if (auto ok = mix_dh(ephemeral_->private_key, responder_ephemeral); !ok) return std::unexpected(ok.error());
    if (auto ok = mix_dh(local_static_.private_key, responder_ephemeral); !ok) return std::unexpected(ok.error());
    if (pattern_ == NoisePattern::ikpsk2) {
        if (auto ok = mix_psk(); !ok) return std::unexpected(ok.error());
    }
    // A differing preshared key goes unnoticed until here, where the tag does not match. The
    // initiator reports that as rejected.
    auto payload = decrypt_and_hash(message.subspan(kKeySize));
    if (!payload) return std::unexpected(payload.error());
    step_ = Step::done;
    return payload;
}

// Call it only after the second message, when both ends hold the same chaining key. The first key
// serves the initiator's sending direction, so the responder takes the two in swapped order.
CipherPair HandshakeState::split() const {
    const auto keys = noise_hkdf(chaining_key_, {}, 2);
    if (role_ == Role::initiator) return {NoiseCipher(keys[0]), NoiseCipher(keys[1])};
    return {NoiseCipher(keys[1]), NoiseCipher(keys[0])};
}

}  // namespace machine_link
