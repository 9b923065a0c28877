/*
 * Pins the JSON lines of `Hello` and `AttachReply` in both directions. Reading goes through
 * `decode_ok` and `expect_decode`, which compare decoded values or the full error text;
 * `expect_round_trip` also fixes the exact bytes written. Both types are tagged unions, `Hello` by
 * `role` and `AttachReply` by `type`, and each can be read as an object or as an array with the
 * tag first. The refusal tables are exact down to wording and column, so a change in the decoder's
 * messages shows up here.
 */
#include "server/protocol/hello.h"

#include <gtest/gtest.h>

#include "decode_test_support.h"

using namespace protocol;

TEST(Hello, ReadsTheTagAnywhereAndIgnoresUnknownMembers) {
    auto control = decode_ok<Hello>(R"({"protocol":1,"role":"control"})");
    ASSERT_TRUE(std::holds_alternative<Hello::Control>(control.value));
    EXPECT_EQ(std::get<Hello::Control>(control.value).protocol, 1u);
    expect_decode<Hello>(R"({"role":"control","protocol":1,"extra":true})", "");
    // Whitespace around the object is accepted, including a trailing CR LF, so a line needn't be
    // trimmed before decoding.
    expect_decode<Hello>(" {\"role\":\"control\",\"protocol\":1}\r\n", "");
}

TEST(Hello, AttachDefaults) {
    // Only the members without a default are given. `width`, `height`, `create`, `watch` and
    // `drive` may be left out of the object form.
    auto hello = decode_ok<Hello>(R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24})");
    const auto& attach = std::get<Hello::Attach>(hello.value);
    EXPECT_EQ(attach.session, "s");
    EXPECT_EQ(attach.cols, 80);
    EXPECT_EQ(attach.rows, 24);
    EXPECT_EQ(attach.width, 0);
    EXPECT_EQ(attach.height, 0);
    EXPECT_FALSE(attach.create);
    EXPECT_FALSE(attach.watch);
    EXPECT_FALSE(attach.drive);
}

TEST(Hello, Refusals) {
    // In this table, syntax and tag errors carry a position, while errors in the chosen variant's
    // members do not. The column counts from 1 up to the last character read: in
    // `{"role":"Control"` the closing quote is character 17. Null is fine for the optional
    // `create` but refused for `width` and `watch`, which have defaults yet aren't optional.
    const DecodeCase cases[] = {
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":70000})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"role":"Control","protocol":1})",
         "unknown variant `Control`, expected one of `control`, `attach`, `workspace` at line 1 column 17"},
        {R"({"role":"control","protocol":1} x)", "trailing characters at line 1 column 33"},
        {R"({"role":"control"})", "missing field `protocol`"},
        {R"({"protocol":1})", "missing field `role` at line 1 column 14"},
        {R"({"role":"control","role":"control","protocol":1})", "duplicate field `role` at line 1 column 24"},
        {R"({"role":7,"protocol":1})",
         "invalid value: integer `7`, expected variant index 0 <= i < 3 at line 1 column 9"},
        {R"({"role":true})", "invalid type: boolean `true`, expected variant identifier at line 1 column 12"},
        {R"("control")", "invalid type: string \"control\", expected internally tagged enum Hello at line 1 column 9"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"role":"control","protocol":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"role":"control","protocol":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"role":"control","protocol":1.0})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"role":"attach","protocol":1,"session":"s","rows":24})", "missing field `cols`"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"width":null})",
         "invalid type: null, expected u16"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"watch":null})",
         "invalid type: null, expected a boolean"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":65536,"rows":24})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":null})", ""},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":1})",
         "invalid type: integer `1`, expected struct CreateSession"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":{"cwd":"/"}})",
         "missing field `env`"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":{"env":{}}})",
         "missing field `cwd`"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":{"cwd":"/","env":{"A":5}}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":{"cwd":"/","env":[]}})",
         "invalid type: sequence, expected a map"},
        {R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":null,"create":null})",
         "duplicate field `create`"},
        {R"({"role":"workspace"})", "missing field `protocol`"},
        {R"({"role":"workspace","protocol":1,"request":{"path":"a"}})", "missing field `op`"},
        // The array form: the tag first, then the members in declaration order.
        {R"(["control",1])", ""},
        {R"(["control"])", "invalid length 0, expected struct variant Hello::Control with 1 element"},
        {R"(["control",1,2])", "invalid length 2, expected 1 element in sequence"},
        {R"(["attach",1,"s",80,24])", "invalid length 6, expected struct variant Hello::Attach with 9 elements"},
        {R"(["attach",1,"s",80,24,0,0])", "invalid length 6, expected struct variant Hello::Attach with 9 elements"},
        {R"(["attach",1,"s"])", "invalid length 2, expected struct variant Hello::Attach with 9 elements"},
        {R"(["attach",1,"s",80,24,0,0,null])", ""},
        {R"(["attach",1,"s",80,24,0,0,["/",{}]])", "invalid length 2, expected struct CreateSession with 4 elements"},
        {R"(["attach",1,"s",80,24,0,0,["/",{},null]])", ""},
        {R"(["workspace",1,["list","src"]])", ""},
        {"[]", "missing field `role` at line 1 column 2"},
    };
    // In the array rows, too many elements are reported by their count after the tag, too few by
    // the index of the first member that can't be left out. `["attach",1,"s",80,24]` gives 6:
    // `width` and `height` (4 and 5) fall back to defaults, but `create` (6) must be present, if
    // only as null. `["/",{}]` gives 2 in the same way, for `startup`.
    for (const auto& c : cases) expect_decode<Hello>(c.line, c.error);
}

TEST(Hello, CreateSessionReadsDefaultsAndKeepsTheLastOfARepeatedName) {
    // A name repeated inside `env` is no error, since it is a map key: "1" is read first, then
    // replaced by "2". A repeated struct member such as `create` is refused instead.
    auto hello = decode_ok<Hello>(
        R"({"role":"attach","protocol":1,"session":"s","cols":80,"rows":24,"create":{"cwd":"/w","env":{"B":"x","A":"1","A":"2"}}})");
    const auto& create = *std::get<Hello::Attach>(hello.value).create;
    EXPECT_EQ(create.cwd, "/w");
    EXPECT_EQ(create.env, (std::map<std::string, std::string>{{"A", "2"}, {"B", "x"}}));
    EXPECT_FALSE(create.startup);
    EXPECT_FALSE(create.remote);
}

TEST(Hello, AttachClientLineHasAllNineMembersInOrder) {
    // Members that hold their default are still written, and an empty `create` becomes null.
    // Listing all nine also satisfies the array form's rule that `create` be present.
    Hello hello{Hello::Attach{1, "s1", 120, 40, 960, 640, std::nullopt, false, true}};
    expect_round_trip(hello, R"({"role":"attach","protocol":1,"session":"s1","cols":120,"rows":40,"width":960,)"
                             R"("height":640,"create":null,"watch":false,"drive":true})");
    // `env` is a `std::map`, so "A" is written before "Z" whatever order it was filled in. The
    // value holds a real newline, which must come out as the two characters `\n`, while `é` stays
    // as plain UTF-8.
    Hello creating{Hello::Attach{
        1, "s2", 80, 24, 0, 0, CreateSession{"/home/u", {{"Z", "1"}, {"A", "é\n"}}, std::nullopt, true}, true, false}};
    expect_round_trip(creating, R"({"role":"attach","protocol":1,"session":"s2","cols":80,"rows":24,"width":0,)"
                                R"("height":0,"create":{"cwd":"/home/u","env":{"A":"é\n","Z":"1"},"startup":null,)"
                                R"("remote":true},"watch":true,"drive":false})");
}

TEST(Hello, WorkspaceHelloCarriesItsTaggedRequest) {
    // Two tagged unions are nested here: `role` picks the workspace hello, and `op` inside
    // `request` picks the read. The inner tag stays within its own object.
    Hello hello{Hello::Workspace{1, WorkspaceRequest{WorkspaceRequest::Read{"README.md", 0, 65536}}}};
    expect_round_trip(
        hello,
        R"({"role":"workspace","protocol":1,"request":{"op":"read","path":"README.md","offset":0,"limit":65536}})");
}

TEST(AttachReply, Examples) {
    expect_round_trip(AttachReply{AttachReply::Attached{false, 120, 40}},
                      R"({"type":"attached","created":false,"cols":120,"rows":40})");
    // Unset sizes are left out of the reply, not written as null as `create` is in the attach
    // hello. Reading takes either form.
    expect_round_trip(AttachReply{AttachReply::Attached{true, std::nullopt, std::nullopt}},
                      R"({"type":"attached","created":true})");
    expect_round_trip(AttachReply{AttachReply::Error{"没有这个会话"}}, R"({"type":"error","message":"没有这个会话"})");
}

TEST(AttachReply, Refusals) {
    // `["attached",true]` decodes though `cols` and `rows` are absent, unlike the attach hello,
    // whose array must reach `create`. The row with 4 counts `true,80,24,1`, without the tag.
    const DecodeCase cases[] = {
        {R"({"type":"attached"})", "missing field `created`"},
        {R"({"type":"error"})", "missing field `message`"},
        {R"(["attached",true,80,24])", ""},
        {R"(["attached",true])", ""},
        {R"(["attached",true,80,24,1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"type":"attached","created":true,"cols":null})", ""},
        {R"({"type":"welcome"})", "unknown variant `welcome`, expected `attached` or `error` at line 1 column 17"},
    };
    for (const auto& c : cases) expect_decode<AttachReply>(c.line, c.error);
    // The table shows only that the array decodes; this shows that its elements land in the right
    // members.
    auto reply = decode_ok<AttachReply>(R"(["attached",true,80,24])");
    EXPECT_EQ(reply, (AttachReply{AttachReply::Attached{true, 80, 24}}));
}
