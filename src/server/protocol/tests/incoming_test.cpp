/*
 * Checks how `Incoming` decodes lines tagged by `type`, in object and array form, with no encoding
 * involved. Accepted lines are compared as whole values, refused ones by their exact error text.
 * Unlike an unknown `role` in `Hello`, an unknown `type` is accepted and becomes `Other`.
 */
#include "server/protocol/incoming.h"

#include <gtest/gtest.h>

#include "decode_test_support.h"

using namespace protocol;

TEST(Incoming, Kinds) {
    EXPECT_EQ(decode_ok<Incoming>(R"({"type":"open","url":"wss://relay/x"})"),
              (Incoming{Incoming::Open{"wss://relay/x"}}));
    EXPECT_EQ(decode_ok<Incoming>(R"(["open","wss://r"])"), (Incoming{Incoming::Open{"wss://r"}}));
    // `Pong` has no members, so `at` is skipped as unknown. In array form the same extra value is
    // an error, because elements are matched by position.
    EXPECT_EQ(decode_ok<Incoming>(R"({"type":"pong","at":1})"), (Incoming{Incoming::Pong{}}));
    EXPECT_EQ(decode_ok<Incoming>(R"({"type":"welcome","anything":[1]})"), (Incoming{Incoming::Other{}}));
    // One list mixes both forms of a device. The fourth member is absent from the object and null
    // in the array; both give `nullopt`.
    auto devices = decode_ok<Incoming>(
        R"({"type":"devices","devices":[{"id":"a","name":"Phone","public_key":"k","extra":1},["b","Mac","k2",null]]})");
    EXPECT_EQ(devices, (Incoming{Incoming::Devices{{IncomingDevice{"a", "Phone", "k", std::nullopt},
                                                    IncomingDevice{"b", "Mac", "k2", std::nullopt}}}}));
    // An empty list is valid, whereas null or a missing `devices` is refused.
    EXPECT_EQ(decode_ok<Incoming>(R"({"type":"devices","devices":[]})"), (Incoming{Incoming::Devices{}}));
}

TEST(Incoming, Refusals) {
    // One bad device fails the whole line, so no shortened list comes out. A numeric tag is
    // refused for its type here, while `Hello` checks the number against its variant range. In
    // `{"url":"x"}` the missing tag is known only at the closing brace, hence column 11.
    const DecodeCase cases[] = {
        {R"({"type":"open"})", "missing field `url`"},
        {R"({"type":"open","url":5})", "invalid type: integer `5`, expected a string"},
        {R"({"type":"open","url":null})", "invalid type: null, expected a string"},
        {R"(["open","a","b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["open"])", "invalid length 0, expected struct variant Incoming::Open with 1 element"},
        {R"(["devices"])", "invalid length 0, expected struct variant Incoming::Devices with 1 element"},
        {R"({"type":"devices","devices":null})", "invalid type: null, expected a sequence"},
        {R"({"type":"devices","devices":[{"id":"a","name":"n"}]})", "missing field `public_key`"},
        {R"({"type":"devices","devices":[7]})", "invalid type: integer `7`, expected struct IncomingDevice"},
        {R"({"url":"x"})", "missing field `type` at line 1 column 11"},
        {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
        {R"({"type":"open","type":"pong"})", "duplicate field `type` at line 1 column 21"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Incoming at line 1 column 1"},
        {R"({"type":"pong"} .)", "trailing characters at line 1 column 17"},
        {R"(["pong",1])", "invalid length 1, expected 0 elements in sequence"},
    };
    for (const auto& c : cases) expect_decode<Incoming>(c.line, c.error);
}
