#include "link/frames.h"
#include "link/payloads.h"

#include <gtest/gtest.h>

#include <string>

using namespace machine_link;

namespace {

ByteView bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

std::string text(ByteView data) { return {data.begin(), data.end()}; }

}  // namespace

TEST(FirstLine, ModesAndRefusals) {
    using S = FirstLineReader::Status;
    struct Case {
        std::string input;
        S status;
        std::size_t used;
    };
    const std::string sixty_four(64, 'a');
    const std::vector<Case> cases{
        {"tolva/1 connect\nMSG1", S::done, 16},
        {"tolva/1 pair\n", S::done, 13},
        {"tolva/1 connect\r\n", S::unknown, 17},
        {"tolva/1 connect", S::more, 15},
        {sixty_four + "\n", S::unknown, 65},
        {sixty_four + "b\n", S::too_long, 65},
        {"tolva/1 \xff\n", S::not_text, 10},
        {"\xc0\xaf\n", S::not_text, 3},  // an overlong form is not text either
        {"\n", S::unknown, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        FirstLineReader reader;
        EXPECT_EQ(reader.feed(bytes(c.input)), c.used);
        EXPECT_EQ(reader.status(), c.status);
    }
    FirstLineReader crlf;
    crlf.feed(bytes("tolva/1 connect\r\n"));
    EXPECT_EQ(crlf.line(), "tolva/1 connect\r");
}

TEST(FirstLine, ByteByByteGivesTheModeAndItsPrologue) {
    FirstLineReader reader;
    for (char c : std::string("tolva/1 pair\n")) {
        EXPECT_EQ(reader.status(), FirstLineReader::Status::more);
        reader.feed(bytes(std::string(1, c)));
    }
    ASSERT_EQ(reader.status(), FirstLineReader::Status::done);
    EXPECT_EQ(reader.mode(), Mode::pair);
    EXPECT_EQ(pattern_for(reader.mode()), NoisePattern::ikpsk2);
    EXPECT_EQ(text(prologue_for(Mode::pair)), "tolva/1 pair\n");
    EXPECT_EQ(text(prologue_for(Mode::connect)), "tolva/1 connect\n");
}

TEST(FrameReader, FramesSurviveAnyCuttingOfTheStream) {
    Bytes stream;
    append_length_frame(stream, bytes("one"));
    append_length_frame(stream, {});
    append_length_frame(stream, Bytes(kMaxFrame, 'x'));
    append_length_frame(stream, bytes("four"));
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}, stream.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<std::string> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(ByteView(stream).subspan(at, std::min(piece, stream.size() - at)));
            while (auto frame = reader.next()) frames.push_back(text(*frame));
        }
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0], "one");
        EXPECT_EQ(frames[1], "");
        EXPECT_EQ(frames[2].size(), kMaxFrame);
        EXPECT_EQ(frames[3], "four");
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(FrameReader, KeepsAPartialFrameForLater) {
    FrameReader reader;
    reader.feed(Bytes{0x00, 0x05, 'a', 'b'});
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.buffered(), 4u);
    reader.feed(bytes("cde"));
    const auto frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(text(*frame), "abcde");
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(StreamFrames, SealedFramesOpenToTheirFields) {
    const Key key{9};
    NoiseCipher sender(key), receiver(key);
    Bytes wire;
    ASSERT_TRUE(append_sealed_frame(wire, sender, 0x01020304, FrameKind::data, bytes("hello")));
    ASSERT_TRUE(append_sealed_frame(wire, sender, 0, FrameKind::ping, {}));
    EXPECT_EQ(wire.size(), 2 + 5 + 5 + 16 + 2 + 5 + 16u);

    FrameReader reader;
    reader.feed(wire);
    auto first = receiver.open(*reader.next());
    ASSERT_TRUE(first);
    auto data = parse_stream_frame(*first);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->stream, 0x01020304u);
    EXPECT_TRUE(data->is(FrameKind::data));
    EXPECT_EQ(text(data->payload), "hello");

    auto second = receiver.open(*reader.next());
    ASSERT_TRUE(second);
    auto ping = parse_stream_frame(*second);
    ASSERT_TRUE(ping);
    EXPECT_TRUE(ping->is(FrameKind::ping));
    EXPECT_TRUE(ping->payload.empty());
}

TEST(StreamFrames, ShortPlaintextsAreNoFrames) {
    EXPECT_FALSE(parse_stream_frame(Bytes{0, 0, 0, 1}));
    auto unknown = parse_stream_frame(Bytes{0, 0, 0, 1, 9});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, 9);
    EXPECT_TRUE(unknown->payload.empty());
}

TEST(DeviceHelloPayload, StrictReading) {
    struct Case {
        std::string json;
        bool ok;
        std::string name;
        std::optional<std::string> offer;
    };
    const std::vector<Case> cases{
        {R"({"name":"Pixel","offer":"A1"})", true, "Pixel", "A1"},
        {R"({"offer":"A1","extra":[1,{"x":2}]})", true, "", "A1"},
        {R"({})", true, "", std::nullopt},
        {R"({"name":"a","name":"b"})", false, "", std::nullopt},
        {R"({"name":"a","x":{"k":1,"k":2}})", false, "", std::nullopt},
        {R"({"name":5})", false, "", std::nullopt},
        {R"({"offer":null})", false, "", std::nullopt},
        {R"(["name"])", false, "", std::nullopt},
        {R"({"name":"a"} x)", false, "", std::nullopt},
        {"", false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto hello = decode_device_hello(bytes(c.json));
        ASSERT_EQ(hello.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(hello->name, c.name);
        EXPECT_EQ(hello->offer, c.offer);
    }
    auto round = decode_device_hello(encode_device_hello({"Mac 的名字", std::string("B2")}));
    ASSERT_TRUE(round);
    EXPECT_EQ(round->name, "Mac 的名字");
    EXPECT_EQ(round->offer, "B2");
}

TEST(WelcomePayload, WireOrderAndReading) {
    EXPECT_EQ(text(encode_welcome({"D1", "host", "My Mac", false})),
              R"({"device":"D1","hostname":"host","name":"My Mac","protocol":1})");
    EXPECT_EQ(text(encode_welcome({"D1", "host", "host", true})),
              R"({"device":"D1","hostname":"host","name":"host","protocol":1,"pending":true})");

    auto full = decode_welcome(bytes(R"({"pending":true,"device":"D","hostname":"h","name":"n","more":1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->device, "D");
    EXPECT_EQ(full->hostname, "h");
    EXPECT_EQ(full->name, "n");
    EXPECT_TRUE(full->pending);

    auto sparse = decode_welcome(bytes(R"({"device":"D","hostname":3,"pending":"yes"})"));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->hostname, "");
    EXPECT_EQ(sparse->name, "");
    EXPECT_FALSE(sparse->pending);

    for (const char* bad : {R"({"device":1})", R"({})", "[]", "not json"}) {
        EXPECT_FALSE(decode_welcome(bytes(bad))) << bad;
    }
}
