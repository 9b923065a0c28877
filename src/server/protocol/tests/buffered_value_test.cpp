/*
 * Pins down how JSON text is read into buffered values and how it is written. read_json() takes
 * text and optional limits and gives either a value or an error; the tests look at the value
 * through describe(), string() and object(), and at the error through its bare message or with a
 * position added. JsonWriter works the other way: begin, key, value and end calls are made in
 * document order until take() hands over the text.
 */
#include "server/protocol/buffered_value.h"

#include <gtest/gtest.h>

#include <string>

#include "server/protocol/json_writer.h"

using namespace protocol;

// Integers stay exact from -9223372036854775808 up to 18446744073709551615; one step outside
// either end turns into a double. `-0` is a double as well, since no integer holds a negative
// zero. Doubles are described without an exponent for 1e-5 and 1e15 but with one for 1.5e-7 and
// 1e16, and 1e-400 underflows to 0.0 instead of failing.
TEST(JsonReader, ClassifiesNumbers) {
    const struct {
        const char* text;
        const char* description;
    } cases[] = {
        {"0", "integer `0`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-1", "integer `-1`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"-9223372036854775809", "floating point `-9.223372036854776e18`"},
        {"-0", "floating point `-0.0`"},
        {"18446744073709551616", "floating point `1.8446744073709552e19`"},
        {"1.0", "floating point `1.0`"},
        {"2e0", "floating point `2.0`"},
        {"0.001", "floating point `0.001`"},
        {"1234.5", "floating point `1234.5`"},
        {"1e20", "floating point `1e20`"},
        {"1.5e-7", "floating point `1.5e-7`"},
        {"1e-5", "floating point `0.00001`"},
        {"1e15", "floating point `1000000000000000.0`"},
        {"1e16", "floating point `1e16`"},
        {"1e-400", "floating point `0.0`"},
        {"true", "boolean `true`"},
        {"null", "null"},
        {"[]", "sequence"},
        {"{}", "map"},
        {R"("a\"b\\c\td\u0000\u0001é")", R"(string "a\"b\\c\td\0\u{1}é")"},
    };
    for (const auto& c : cases) {
        auto value = read_json(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error().message;
        EXPECT_EQ(value->describe(), c.description) << c.text;
    }
}

TEST(JsonReader, RefusesMalformedText) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{\"a\":1}\n\n}", "trailing characters at line 3 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"1e999", "number out of range at line 1 column 5"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:1}", "key must be a string at line 1 column 2"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto value = read_json(c.text);
        ASSERT_FALSE(value) << c.text;
        // The position is worked out with the help of the text, so this has to be the same text
        // that was read.
        EXPECT_EQ(value.error().with_position(c.text), c.error) << c.text;
    }
}

TEST(JsonReader, BoundsNestingAndSize) {
    const std::string deepest = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(read_json(deepest));
    const std::string deeper = std::string(129, '[') + std::string(129, ']');
    auto refused = read_json(deeper);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "recursion limit exceeded");
    // Nesting is still allowed to 128 here, so it is the second limit that refuses four numbers in
    // one array.
    auto many = read_json("[1,2,3,4]", ReadLimits{128, 4});
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message, "too many values");
}

// What other programs write: each ill-formed sequence reads as one U+FFFD, the rest as it is.
TEST(JsonReader, ReplacesIllFormedTextWhenAsked) {
    // A sequence that starts well but is cut short gives one U+FFFD, as e4 b8 does. In c0 af
    // neither byte can start a valid sequence, so there are two. The first literal is split after
    // \xff because the hex escape would otherwise swallow the `b`.
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"\"a\xff"
         "b\"",
         "a\uFFFDb"},
        {"\"\xe4\xb8\"", "\uFFFD"},                  // cut three-byte sequence
        {"\"\xf0\x9f\x98 x\"", "\uFFFD x"},          // cut four-byte sequence
        {"\"\xc0\xaf\"", "\uFFFD\uFFFD"},            // overlong slash
        {"\"\xe0\x80\xaf\"", "\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\"\x80\x80\"", "\uFFFD\uFFFD"},            // lone continuations
        {"\"x\\ud800y\"", "x\uFFFDy"},               // lone high surrogate escape
        {"\"\\udc00\"", "\uFFFD"},                   // lone low surrogate escape
        {"\"\\ud800\\u0041\"", "\uFFFDA"},           // high surrogate before another escape
    };
    ReadLimits replacing;
    replacing.replace_invalid = true;
    for (const auto& c : cases) {
        EXPECT_FALSE(read_json(c.text)) << c.text << ": only when asked";
        auto value = read_json(c.text, replacing);
        ASSERT_TRUE(value) << c.text << ": " << value.error().message;
        ASSERT_TRUE(value->string()) << c.text;
        EXPECT_EQ(*value->string(), c.read) << c.text;
    }
    // Replacement leaves a proper surrogate pair and well-formed UTF-8 untouched.
    auto kept = read_json("\"\\ud83d\\ude00\xe4\xb8\xad\"", replacing);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept->string(), "\U0001F600\u4E2D");
    auto name = read_json("{\"\xff\":1}", replacing);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->object()->front().name, "\uFFFD");
}

TEST(JsonReader, KeepsMembersInArrivalOrderWithRepeats) {
    auto value = read_json(R"({"b":1,"a":2,"b":3,"\u0069d":"x","😀\ud83d\ude00":4})");
    ASSERT_TRUE(value);
    const auto& members = *value->object();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[0].name, "b");
    EXPECT_EQ(members[2].name, "b");
    EXPECT_EQ(members[3].name, "id");
    EXPECT_EQ(members[4].name, "😀😀");
}

TEST(JsonWriter, EscapesAsTheProtocolWrites) {
    JsonWriter out;
    out.begin_object();
    out.key("s");
    out.string(std::string("q\"\\\b\f\n\r\t\x01\x1f\x7f é/", 16));
    out.key("bad");
    out.string("a\xff"
               "b");
    out.key("n");
    out.begin_array();
    out.signed_integer(-3);
    out.floating(0.5);
    out.floating(1e100);
    out.end_array();
    out.end_object();
    EXPECT_EQ(out.take(), "{\"s\":\"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é/\\u0000\",\"bad\":\"a\xEF\xBF\xBD"
                          "b\","
                          "\"n\":[-3,0.5,1e100]}");
}

// Empty arrays stay on one line, and no newline follows the last brace.
TEST(JsonWriter, PrettyForm) {
    JsonWriter out(true);
    out.begin_object();
    out.key("version");
    out.unsigned_integer(1);
    out.key("empty");
    out.begin_array();
    out.end_array();
    out.key("list");
    out.begin_array();
    out.string("a");
    out.begin_object();
    out.key("k");
    out.null();
    out.end_object();
    out.end_array();
    out.end_object();
    EXPECT_EQ(
        out.take(),
        "{\n  \"version\": 1,\n  \"empty\": [],\n  \"list\": [\n    \"a\",\n    {\n      \"k\": null\n    }\n  ]\n}");
}
