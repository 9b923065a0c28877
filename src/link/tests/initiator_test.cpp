#include "link/initiator.h"
#include "link/tests/responder_peer.h"

#include <gtest/gtest.h>

#include <map>

using namespace machine_link;
using namespace std::chrono_literals;
using machine_link::testing::ResponderPeer;

namespace {

using Clock = Initiator::Clock;

ByteView bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// One initiator and one answering peer, with the bytes moved by hand and time set by the test.
struct Wire {
    explicit Wire(std::optional<Pairing> pairing = std::nullopt) {
        Initiator::Options options{identity.private_key,
                                   Bytes(peer.keys().public_key.begin(), peer.keys().public_key.end()), "Test Mac",
                                   std::move(pairing), 4s};
        auto started = Initiator::start(std::move(options), now);
        EXPECT_TRUE(started);
        link.emplace(std::move(*started));
        link->on_data = [this](std::uint32_t stream, ByteView data) {
            received[stream].append(data.begin(), data.end());
        };
        link->on_stream_end = [this](std::uint32_t stream) { ended.push_back(stream); };
    }

    // Moves the initiator's output to the peer and reports it written.
    void flush() {
        Bytes out = link->take_output();
        link->written(now);
        peer.receive(out);
    }

    void deliver() { link->receive(peer.take_output(), now); }

    void open(Welcome welcome = {"D1", "host", "Mac", false}) {
        flush();
        now += 100ms;  // the welcome comes back a little later
        peer.welcome(welcome);
        deliver();
    }

    void advance(Clock::duration by) {
        now += by;
        link->tick(now);
    }

    std::size_t pings() const {
        std::size_t count = 0;
        for (const auto& frame : peer.frames) count += frame.kind == static_cast<std::uint8_t>(FrameKind::ping);
        return count;
    }

    Clock::time_point now{};
    KeyPair identity = KeyPair::generate();
    ResponderPeer peer;
    std::optional<Initiator> link;
    std::map<std::uint32_t, std::string> received;
    std::vector<std::uint32_t> ended;
};

}  // namespace

TEST(InitiatorHandshake, ConnectSendsTheLineAndMessageOneInOneWrite) {
    Wire wire;
    const Bytes out = wire.link->take_output();
    ASSERT_GT(out.size(), 16u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 16), "tolva/1 connect\n");
    const std::size_t length = (std::size_t{out[16]} << 8) | out[17];
    EXPECT_EQ(out.size(), 18 + length);

    wire.peer.receive(out);
    ASSERT_TRUE(wire.peer.hello());
    EXPECT_EQ(wire.peer.hello()->name, "Test Mac");
    EXPECT_FALSE(wire.peer.hello()->offer);
    EXPECT_EQ(*wire.peer.initiator_key(), wire.identity.public_key);

    wire.peer.welcome({"D1", "host", "Mac", false});
    wire.deliver();
    ASSERT_EQ(wire.link->state(), Initiator::State::open);
    EXPECT_EQ(wire.link->welcome()->device, "D1");
    EXPECT_EQ(wire.link->welcome()->hostname, "host");
    EXPECT_EQ(wire.link->welcome()->name, "Mac");
    // The first ping goes out at once.
    wire.flush();
    EXPECT_EQ(wire.pings(), 1u);
    EXPECT_FALSE(wire.peer.broken());
}

TEST(InitiatorHandshake, PairingCarriesTheOfferAndUsesThePsk) {
    const Bytes secret(32, 0x42);
    Wire wire(Pairing{"OFFER-1", secret});
    const Bytes out = wire.link->take_output();
    EXPECT_EQ(std::string(out.begin(), out.begin() + 13), "tolva/1 pair\n");
    wire.peer.receive(out);
    ASSERT_TRUE(wire.peer.hello());
    EXPECT_EQ(wire.peer.hello()->offer, "OFFER-1");
    wire.peer.welcome({"NEW", "h", "n", false}, secret);
    wire.deliver();
    EXPECT_EQ(wire.link->state(), Initiator::State::open);
}

TEST(InitiatorHandshake, Failures) {
    struct Case {
        const char* what;
        std::optional<Pairing> pairing;
        std::function<void(Wire&)> answer;
        LinkFailure expected;
    };
    auto answer = [](std::string_view payload, std::optional<Bytes> psk = std::nullopt) {
        return [=](Wire& w) {
            w.peer.answer(bytes(payload), psk);
            w.deliver();
        };
    };
    const std::vector<Case> cases{
        {"transport ends first", std::nullopt, [](Wire& w) { w.link->transport_ended(); }, LinkFailure::refused},
        {"pending approval", std::nullopt, answer(R"({"device":"D1","pending":true})"), LinkFailure::pending_approval},
        {"wrong psk", Pairing{"O", Bytes(32, 2)}, answer(R"({"device":"D1"})", Bytes(32, 1)), LinkFailure::rejected},
        {"garbage", std::nullopt,
         [](Wire& w) {
             Bytes frame;
             append_length_frame(frame, Bytes(60, 7));
             w.link->receive(frame, w.now);
         },
         LinkFailure::rejected},
        {"welcome without device", std::nullopt, answer(R"({"hostname":"h"})"), LinkFailure::bad_welcome},
        {"welcome not an object", std::nullopt, answer("[1]"), LinkFailure::bad_welcome},
        {"too slow", std::nullopt, [](Wire& w) { w.advance(4s); }, LinkFailure::timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Wire wire(c.pairing);
        wire.flush();
        wire.advance(3s);
        EXPECT_EQ(wire.link->state(), Initiator::State::handshaking);
        c.answer(wire);
        EXPECT_EQ(wire.link->state(), Initiator::State::closed);
        EXPECT_EQ(wire.link->failure(), c.expected);
        EXPECT_FALSE(wire.link->open_stream());
    }
}

TEST(InitiatorStreams, IdsAndDataFramesFollowTheWireRules) {
    Wire wire;
    wire.open();
    EXPECT_EQ(wire.link->open_stream(), 1u);
    EXPECT_EQ(wire.link->open_stream(), 3u);

    wire.link->send(1, Bytes(100000, 'a'));
    wire.link->send(3, Bytes(65515, 'b'));
    wire.link->send(3, {});
    wire.flush();

    std::vector<std::pair<std::uint32_t, std::size_t>> data;
    for (const auto& frame : wire.peer.frames) {
        if (frame.kind == static_cast<std::uint8_t>(FrameKind::data))
            data.emplace_back(frame.stream, frame.payload.size());
    }
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected{
        {1, 65514}, {1, 34486}, {3, 65514}, {3, 1}, {3, 0}};
    EXPECT_EQ(data, expected);
}

TEST(InitiatorStreams, PeerFramesReachOnlyOpenStreams) {
    Wire wire;
    wire.open();
    const auto one = *wire.link->open_stream();
    const auto three = *wire.link->open_stream();
    wire.flush();

    wire.peer.send(one, FrameKind::data, bytes("hello "));
    wire.peer.send(9, FrameKind::data, bytes("lost"));
    wire.peer.send(7, FrameKind::close);
    wire.peer.send(0, FrameKind::pong);
    wire.peer.send(one, FrameKind::data, {});
    wire.peer.send(one, FrameKind::data, bytes("world"));
    wire.peer.send(three, FrameKind::close);
    wire.deliver();

    EXPECT_EQ(wire.link->state(), Initiator::State::open);
    EXPECT_EQ(wire.received[one], "hello world");
    EXPECT_FALSE(wire.received.contains(9));
    EXPECT_EQ(wire.ended, std::vector<std::uint32_t>{three});

    // Closing a stream the peer already closed sends nothing; closing an open one does.
    const auto before = wire.peer.frames.size();
    wire.link->close_stream(three);
    wire.link->close_stream(one);
    wire.flush();
    ASSERT_EQ(wire.peer.frames.size(), before + 1);
    EXPECT_EQ(wire.peer.frames.back().stream, one);
    EXPECT_EQ(wire.peer.frames.back().kind, static_cast<std::uint8_t>(FrameKind::close));
}

TEST(InitiatorStreams, FramesBehindTheWelcomeAreDelivered) {
    Wire wire;
    wire.flush();
    wire.peer.welcome({"D1", "h", "n", false});
    wire.peer.send(1, FrameKind::close);  // arrives in the same chunk as the welcome
    wire.deliver();
    EXPECT_EQ(wire.link->state(), Initiator::State::open);
    EXPECT_TRUE(wire.ended.empty());  // stream 1 was never opened, so its close is ignored
}

TEST(InitiatorStreams, BadFramesCloseTheLinkAndEndEveryStream) {
    struct Case {
        const char* what;
        std::function<void(Wire&)> spoil;
    };
    const std::vector<Case> cases{
        {"four-byte plaintext",
         [](Wire& w) {
             w.peer.send_plaintext(Bytes{0, 0, 0, 1});
             w.deliver();
         }},
        {"empty frame", [](Wire& w) { w.link->receive(Bytes{0, 0}, w.now); }},
        {"altered frame",
         [](Wire& w) {
             w.peer.send(1, FrameKind::data, bytes("x"));
             Bytes out = w.peer.take_output();
             out.back() ^= 1;
             w.link->receive(out, w.now);
         }},
        {"transport ends", [](Wire& w) { w.link->transport_ended(); }},
        {"closed here", [](Wire& w) { w.link->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Wire wire;
        wire.open();
        wire.link->open_stream();
        c.spoil(wire);
        EXPECT_EQ(wire.link->state(), Initiator::State::closed);
        EXPECT_EQ(wire.link->failure(), LinkFailure::closed);
        EXPECT_EQ(wire.ended, std::vector<std::uint32_t>{1});
        EXPECT_FALSE(wire.link->open_stream());
        EXPECT_TRUE(wire.link->take_output().empty());
    }
}

TEST(InitiatorKeepAlive, PingsEveryFifteenSecondsWhileAnswered) {
    Wire wire;
    wire.open();
    wire.flush();
    EXPECT_EQ(wire.pings(), 1u);
    for (int round = 0; round < 4; ++round) {
        wire.peer.send(0, FrameKind::pong);
        wire.advance(1s);
        wire.deliver();
        EXPECT_EQ(wire.link->next_tick(), wire.now + 14s);
        wire.advance(14s);
        wire.flush();
        EXPECT_EQ(wire.pings(), 2u + round);
    }
    EXPECT_EQ(wire.link->state(), Initiator::State::open);
}

TEST(InitiatorKeepAlive, SilenceAfterAWrittenPingClosesTheLink) {
    Wire wire;
    wire.open();
    wire.flush();
    wire.advance(9s);
    EXPECT_EQ(wire.link->state(), Initiator::State::open);
    wire.advance(1s);
    EXPECT_EQ(wire.link->state(), Initiator::State::closed);
    EXPECT_EQ(wire.link->failure(), LinkFailure::closed);
}

TEST(InitiatorKeepAlive, APingThatCannotBeWrittenClosesTheLinkUnlessOtherFramesGetOut) {
    Wire stuck;
    stuck.open();  // the first ping is queued but never taken
    stuck.advance(9s);
    EXPECT_EQ(stuck.link->state(), Initiator::State::open);
    stuck.advance(1s);
    EXPECT_EQ(stuck.link->state(), Initiator::State::closed);

    Wire slow;
    slow.open();
    slow.flush();
    slow.peer.send(0, FrameKind::pong);
    slow.deliver();
    const auto stream = *slow.link->open_stream();
    slow.advance(13s);
    slow.link->send(stream, Bytes(1000, 'x'));
    (void)slow.link->take_output();  // a large write is under way
    slow.advance(2s);                // the second ping queues behind it
    (void)slow.link->take_output();
    slow.advance(5s);
    slow.link->written(slow.now);  // the large write finishes; the ping is still in flight
    slow.advance(5s);
    EXPECT_EQ(slow.link->state(), Initiator::State::open);
    slow.advance(15s);  // a third ping queues, and nothing gets out after it
    slow.advance(10s);
    EXPECT_EQ(slow.link->state(), Initiator::State::closed);
}
