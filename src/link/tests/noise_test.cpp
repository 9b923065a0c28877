#include "link/noise.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace machine_link;

namespace {

// The test vectors name their pattern by its protocol name.
std::optional<NoisePattern> pattern_named(std::string_view name) {
    for (auto pattern : {NoisePattern::ik, NoisePattern::ikpsk2})
        if (protocol_name(pattern) == name) return pattern;
    return std::nullopt;
}

Bytes from_hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Key key_from_hex(const std::string& hex) {
    const Bytes bytes = from_hex(hex);
    Key key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::vector<nlohmann::json> load_vectors() {
    std::ifstream file(TOLVA_TEST_DATA "/noise-vectors.json");
    return nlohmann::json::parse(file).at("vectors").get<std::vector<nlohmann::json>>();
}

std::optional<Bytes> first_psk(const nlohmann::json& vector, const char* member) {
    if (!vector.contains(member)) return std::nullopt;
    return from_hex(vector.at(member).at(0).get<std::string>());
}

// Both ends of a handshake over fixed test keys.
struct Pair {
    HandshakeState initiator;
    HandshakeState responder;
};

Pair handshake_pair(NoisePattern pattern, std::optional<Bytes> initiator_psk) {
    const Bytes prologue{'p'};
    const auto responder_keys = KeyPair::generate();
    auto initiator = HandshakeState::initiator(pattern, prologue, KeyPair::generate().private_key,
                                               responder_keys.public_key, std::move(initiator_psk));
    EXPECT_TRUE(initiator.has_value());
    return {std::move(*initiator), HandshakeState::responder(pattern, prologue, responder_keys.private_key)};
}

}  // namespace

TEST(NoiseVectors, BothRolesReproduceEveryMessageAndTheHandshakeHash) {
    const auto vectors = load_vectors();
    ASSERT_EQ(vectors.size(), 2u);
    for (const auto& vector : vectors) {
        const auto name = vector.at("protocol_name").get<std::string>();
        SCOPED_TRACE(name);
        const auto pattern = pattern_named(name);
        ASSERT_TRUE(pattern);

        auto initiator = HandshakeState::initiator(
            *pattern, from_hex(vector.at("init_prologue")), key_from_hex(vector.at("init_static")),
            from_hex(vector.at("init_remote_static")), first_psk(vector, "init_psks"));
        ASSERT_TRUE(initiator);
        initiator->use_ephemeral(key_from_hex(vector.at("init_ephemeral")));
        auto responder = HandshakeState::responder(*pattern, from_hex(vector.at("resp_prologue")),
                                                   key_from_hex(vector.at("resp_static")));
        responder.use_ephemeral(key_from_hex(vector.at("resp_ephemeral")));

        const auto& messages = vector.at("messages");
        const Bytes payload1 = from_hex(messages[0].at("payload")), payload2 = from_hex(messages[1].at("payload"));

        auto message1 = initiator->write_first_message(payload1);
        ASSERT_TRUE(message1);
        EXPECT_EQ(*message1, from_hex(messages[0].at("ciphertext")));
        auto read1 = responder.read_first_message(*message1);
        ASSERT_TRUE(read1);
        EXPECT_EQ(*read1, payload1);
        ASSERT_TRUE(responder.remote_static());
        EXPECT_EQ(*responder.remote_static(), KeyPair::from_private(key_from_hex(vector.at("init_static"))).public_key);

        if (auto psk = first_psk(vector, "resp_psks")) responder.set_preshared_key(*psk);
        auto message2 = responder.write_second_message(payload2);
        ASSERT_TRUE(message2);
        EXPECT_EQ(*message2, from_hex(messages[1].at("ciphertext")));
        auto read2 = initiator->read_second_message(*message2);
        ASSERT_TRUE(read2);
        EXPECT_EQ(*read2, payload2);

        const Key expected_hash = key_from_hex(vector.at("handshake_hash"));
        EXPECT_EQ(initiator->handshake_hash(), expected_hash);
        EXPECT_EQ(responder.handshake_hash(), expected_hash);

        // Transport messages alternate, the initiator first.
        auto initiator_ciphers = initiator->split();
        auto responder_ciphers = responder.split();
        for (std::size_t i = 2; i < messages.size(); ++i) {
            const bool from_initiator = i % 2 == 0;
            auto& sender = from_initiator ? initiator_ciphers.send : responder_ciphers.send;
            auto& receiver = from_initiator ? responder_ciphers.receive : initiator_ciphers.receive;
            const Bytes payload = from_hex(messages[i].at("payload"));
            auto sealed = sender.encrypt(payload);
            ASSERT_TRUE(sealed);
            EXPECT_EQ(*sealed, from_hex(messages[i].at("ciphertext"))) << "message " << i;
            auto opened = receiver.decrypt(*sealed);
            ASSERT_TRUE(opened);
            EXPECT_EQ(*opened, payload);
        }
    }
}

TEST(NoisePattern, NamesTheirProtocols) {
    EXPECT_EQ(protocol_name(NoisePattern::ik).size(), 32u);
    EXPECT_EQ(protocol_name(NoisePattern::ikpsk2).size(), 36u);
}

TEST(NoiseHandshake, MessageSizesFollowThePattern) {
    auto [initiator, responder] = handshake_pair(NoisePattern::ik, std::nullopt);
    auto message1 = initiator.write_first_message({});
    ASSERT_TRUE(message1);
    EXPECT_EQ(message1->size(), 96u);
    ASSERT_TRUE(responder.read_first_message(*message1));
    auto message2 = responder.write_second_message({});
    ASSERT_TRUE(message2);
    ASSERT_EQ(message2->size(), 48u);
    auto payload = initiator.read_second_message(*message2);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(payload->empty());
}

TEST(NoiseHandshake, UnreadableSecondMessages) {
    struct Case {
        const char* what;
        NoisePattern pattern;
        std::optional<Bytes> initiator_psk;
        std::function<void(Bytes&)> spoil;
        NoiseError expected;
    };
    const Bytes psk(32, 7);
    const std::vector<Case> cases{
        {"47 bytes", NoisePattern::ik, std::nullopt, [](Bytes& m) { m.pop_back(); }, NoiseError::bad_message},
        {"altered tag", NoisePattern::ik, std::nullopt, [](Bytes& m) { m.back() ^= 1; }, NoiseError::decrypt_failed},
        {"no psk", NoisePattern::ikpsk2, std::nullopt, [](Bytes&) {}, NoiseError::bad_message},
        {"31-byte psk", NoisePattern::ikpsk2, Bytes(31, 7), [](Bytes&) {}, NoiseError::bad_message},
        {"other psk", NoisePattern::ikpsk2, Bytes(32, 8), [](Bytes&) {}, NoiseError::decrypt_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [initiator, responder] = handshake_pair(c.pattern, c.initiator_psk);
        auto message1 = initiator.write_first_message({});
        ASSERT_TRUE(message1);
        ASSERT_TRUE(responder.read_first_message(*message1));
        responder.set_preshared_key(psk);
        auto message2 = responder.write_second_message({});
        ASSERT_TRUE(message2);
        c.spoil(*message2);
        auto read = initiator.read_second_message(*message2);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.expected);
    }
}

TEST(NoiseHandshake, OutOfOrderAndInvalidKeysAreRefused) {
    auto [initiator, responder] = handshake_pair(NoisePattern::ik, std::nullopt);
    EXPECT_EQ(initiator.read_second_message(Bytes(48)).error(), NoiseError::bad_message);
    EXPECT_EQ(responder.write_second_message({}).error(), NoiseError::bad_message);
    EXPECT_EQ(responder.read_first_message(Bytes(95)).error(), NoiseError::bad_message);

    EXPECT_EQ(HandshakeState::initiator(NoisePattern::ik, {}, Key{}, Bytes(31), std::nullopt).error(),
              NoiseError::invalid_key);
    // The zero point gives no usable key agreement.
    auto zero_peer =
        HandshakeState::initiator(NoisePattern::ik, {}, KeyPair::generate().private_key, Bytes(32), std::nullopt);
    ASSERT_TRUE(zero_peer);
    EXPECT_EQ(zero_peer->write_first_message({}).error(), NoiseError::invalid_key);
}

TEST(NoiseHandshake, ResponderRefusesAMessageForAnotherKey) {
    auto [initiator, responder] = handshake_pair(NoisePattern::ik, std::nullopt);
    auto message1 = initiator.write_first_message(Bytes{'x'});
    ASSERT_TRUE(message1);
    auto stranger = HandshakeState::responder(NoisePattern::ik, Bytes{'p'}, KeyPair::generate().private_key);
    EXPECT_EQ(stranger.read_first_message(*message1).error(), NoiseError::decrypt_failed);
}

TEST(NoiseCipher, DirectionsCountApartAndFailuresKeepTheNonce) {
    const Key key{1};
    NoiseCipher sender(key), receiver(key);
    auto empty = sender.encrypt({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), kTagSize);
    EXPECT_EQ(sender.nonce(), 1u);

    EXPECT_EQ(receiver.decrypt(Bytes(15)).error(), NoiseError::decrypt_failed);
    Bytes altered = *empty;
    altered[0] ^= 1;
    EXPECT_EQ(receiver.decrypt(altered).error(), NoiseError::decrypt_failed);
    EXPECT_EQ(receiver.nonce(), 0u);
    ASSERT_TRUE(receiver.decrypt(*empty));
    EXPECT_EQ(receiver.nonce(), 1u);
    // A replay no longer opens.
    EXPECT_EQ(receiver.decrypt(*empty).error(), NoiseError::decrypt_failed);
}

TEST(NoiseCipher, SplitKeysPairSendWithReceive) {
    auto [initiator, responder] = handshake_pair(NoisePattern::ik, std::nullopt);
    auto message1 = initiator.write_first_message({});
    ASSERT_TRUE(responder.read_first_message(*message1));
    auto message2 = responder.write_second_message({});
    ASSERT_TRUE(initiator.read_second_message(*message2));
    auto mine = initiator.split();
    auto theirs = responder.split();
    // The first frame in each direction uses nonce 0.
    auto up = mine.send.encrypt(Bytes{'u'});
    auto down = theirs.send.encrypt(Bytes{'d'});
    EXPECT_EQ(theirs.receive.decrypt(*up).value(), Bytes{'u'});
    EXPECT_EQ(mine.receive.decrypt(*down).value(), Bytes{'d'});
    EXPECT_FALSE(mine.receive.decrypt(*mine.send.encrypt(Bytes{'x'})));
}
