/*
 * Fixes which request lines decode, what the refusals say and what clients write. A line can fail
 * in three ways: in its JSON text or `type` tag, where the error carries a position; in a member's
 * kind, range or presence, where it does not; or by going past a size bound, which sets past_bound
 * on the error. name_of() reads kind and id from a line separately from full decoding, so a
 * refused request can still be identified. Hello, whose environment is bounded in the same manner,
 * is tested at the end.
 */
#include "server/protocol/control_request.h"
#include "server/protocol/hello.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "decode_test_support.h"

using namespace protocol;

// The shared member rules, shown on "close" and a few neighbours.
TEST(MemberRules, ObjectAndArrayForms) {
    const DecodeCase cases[] = {
        {R"({"type":"close","session":"s1","extra":{"a":[[1],[2,{"b":null}]]}})", ""},
        {R"({"type":"close","session":"s1","session":"s2"})", "duplicate field `session`"},
        {R"({"type":"rename","session":"s1","name":null,"name":"n"})", "duplicate field `name`"},
        {R"({"type":"close"})", "missing field `session`"},
        {R"({"type":"close","session":null})", "invalid type: null, expected a string"},
        {R"({"type":"close","Session":"s1"})", "missing field `session`"},
        {R"({"type":"close","\u0073ession":"s1"})", ""},
        {R"(["close"])", "invalid length 0, expected struct variant ControlRequest::Close with 1 element"},
        {R"(["close","s1"])", ""},
        {R"(["close","s1","s2"])", "invalid length 2, expected 1 element in sequence"},
        // The first failure in arrival order wins; missing members come after, in table order.
        {R"({"type":"prompt","session":5,"id":"p"})", "invalid type: integer `5`, expected a string"},
        {R"({"type":"prompt","submit":1,"session":5})", "invalid type: integer `1`, expected a boolean"},
        {R"({"type":"prompt","text":"t"})", "missing field `id`"},
        {R"({"type":"keys","id":"k","keys":[]})", "missing field `session`"},
        {R"({"type":"create","cols":70000})", "invalid value: integer `70000`, expected u16"},
        // Kinds and ranges.
        {R"({"type":"create","id":"c","project":"p","cols":65535})", ""},
        {R"({"type":"create","id":"c","project":"p","cols":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"type":"create","id":"c","project":"p","cols":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"type":"create","id":"c","project":"p","cols":1.0})", "invalid type: floating point `1.0`, expected u16"},
        {R"({"type":"create","id":"c","project":"p","cols":-0})", "invalid type: floating point `-0.0`, expected u16"},
        {R"({"type":"create","id":"c","project":"p","cols":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u16"},
        {R"({"type":"create","id":"c","project":"p","cols":"a\"b"})", R"(invalid type: string "a\"b", expected u16)"},
        {R"({"type":"close","session":7})", "invalid type: integer `7`, expected a string"},
        {R"({"type":"close","session":true})", "invalid type: boolean `true`, expected a string"},
        {R"({"type":"close","session":[]})", "invalid type: sequence, expected a string"},
        {R"({"type":"close","session":{}})", "invalid type: map, expected a string"},
        {R"({"type":"prompt","id":"p","session":"s","text":"t","submit":null})",
         "invalid type: null, expected a boolean"},
        {R"({"type":"keys","id":"k","session":"s","keys":{}})", "invalid type: map, expected a sequence"},
        {R"({"type":"keys","id":"k","session":"s","keys":["a",2]})", "invalid type: integer `2`, expected a string"},
        {R"({"type":"layout","projects":[5]})", "invalid type: integer `5`, expected struct LayoutProject"},
        {R"({"type":"layout","projects":[[]]})", "invalid length 0, expected struct LayoutProject with 8 elements"},
    };
    // For `cols`, an integer outside 0 to 65535 is an invalid value, while a number read as a
    // double is an invalid type. That puts -1 in the first group and 1.0 in the second, together
    // with -0 and 18446744073709551616, which the JSON reader itself turns into doubles.
    for (const auto& c : cases) expect_decode<ControlRequest>(c.line, c.error);
}

// Column 14 is the closing quote of `"nope"`, so an unknown tag is reported where it ends and the
// `session` behind it plays no part. A missing tag is known only at the closing brace, column 15.
TEST(ControlRequest, TagErrorsCarryAPositionMemberErrorsDoNot) {
    // The message lists the variants by name and in order, so a new or moved request kind changes
    // the expected text.
    const DecodeCase cases[] = {
        {R"({"type":"nope","session":7})",
         "unknown variant `nope`, expected one of `close`, `rename`, `session_edit_done`, `device_approve`, "
         "`device_deny`, `shutdown`, `prompt`, `upgrade`, `transcript_open`, `transcript_older`, "
         "`transcript_close`, `keys`, `read_screen`, `transcript_image`, `drop`, `complete`, `network_status`, "
         "`network_enable`, `pairing_offer`, `pairing_cancel`, `device_revoke`, `relay_configure`, "
         "`relay_disable`, `phone_settings`, `restore_size`, `layout`, `project_icon_put`, `project_icon`, "
         "`create` at line 1 column 14"},
        {R"({"session":"s"})", "missing field `type` at line 1 column 15"},
        {R"({"type":"close","session":"s"}{})", "trailing characters at line 1 column 31"},
        {"[[[[", "EOF while parsing a list at line 1 column 4"},
    };
    for (const auto& c : cases) expect_decode<ControlRequest>(c.line, c.error);
}

TEST(ControlRequest, MemberlessVariants) {
    // Shutdown has no `id` member, so it is skipped as unknown and both lines give equal requests.
    EXPECT_EQ(decode_ok<ControlRequest>(R"({"type":"shutdown"})"),
              decode_ok<ControlRequest>(R"({"type":"shutdown","id":"x"})"));
    expect_decode<ControlRequest>(R"(["shutdown"])", "");
    // Extra array elements are not skipped like extra object members: for a variant without
    // members the array has to end after the tag.
    expect_decode<ControlRequest>(R"(["relay_disable",1,2])", "invalid length 2, expected 0 elements in sequence");
    expect_round_trip(ControlRequest{ControlRequest::NetworkStatus{}}, R"({"type":"network_status"})");
}

TEST(ControlRequest, AbsentOptionalMembers) {
    // A missing `submit` reads as false and a missing `expect` as an empty optional. Absent is not
    // the same as null for `submit`: an explicit null is refused as not a boolean.
    auto prompt = std::get<ControlRequest::Prompt>(
        decode_ok<ControlRequest>(R"({"type":"prompt","id":"p1","session":"s1","text":"hi"})").value);
    EXPECT_FALSE(prompt.submit);
    EXPECT_FALSE(prompt.expect);
    // An array may stop early when the members left over can be absent, and it gives the same
    // request as the object form.
    EXPECT_EQ(decode_ok<ControlRequest>(R"(["prompt","p1","s1","hi"])").value, ControlRequest::Value(prompt));

    auto keys = std::get<ControlRequest::Keys>(
        decode_ok<ControlRequest>(R"({"type":"keys","id":"k1","session":"s1","keys":["enter"]})").value);
    EXPECT_EQ(keys.keys, std::vector<std::string>{"enter"});
    // An absent `screen` is an empty list, and clients write that list out as `[]`; null is not
    // accepted for it.
    EXPECT_TRUE(keys.screen.empty());
    EXPECT_FALSE(keys.expect);

    auto create = std::get<ControlRequest::Create>(
        decode_ok<ControlRequest>(R"({"type":"create","id":"c1","project":"p"})").value);
    // Comparing with a Create that sets two members checks that the other six are at their
    // defaults.
    EXPECT_EQ(create, (ControlRequest::Create{.id = "c1", .project = "p"}));

    auto enable = std::get<ControlRequest::NetworkEnable>(
        decode_ok<ControlRequest>(R"({"type":"network_enable","enabled":true,"port":null})").value);
    EXPECT_FALSE(enable.port);
    EXPECT_FALSE(enable.networks);
    auto empty_networks = std::get<ControlRequest::NetworkEnable>(
        decode_ok<ControlRequest>(R"({"type":"network_enable","enabled":false,"networks":[]})").value);
    // An empty list is not the same as no list: `networks` holds a value here, unlike in the
    // request above.
    EXPECT_EQ(empty_networks.networks, std::vector<std::string>{});

    EXPECT_EQ(decode_ok<ControlRequest>(R"({"type":"phone_settings"})").value,
              ControlRequest::Value(ControlRequest::PhoneSettings{}));
    // Null holds the place of the first member, since an array has no other way to skip one.
    EXPECT_EQ(decode_ok<ControlRequest>(R"(["phone_settings",null,true])").value,
              ControlRequest::Value(ControlRequest::PhoneSettings{std::nullopt, true}));
    // The members of Upgrade may all be absent, so the bare tag is enough.
    EXPECT_EQ(decode_ok<ControlRequest>(R"(["upgrade"])").value, ControlRequest::Value(ControlRequest::Upgrade{}));
}

// Values are not converted between kinds: the text `true` is no boolean and 8080.0 is no port.
TEST(ControlRequest, VariantRefusals) {
    // A message for a short array counts the variant's members, not the required ones:
    // `["create","c1"]` is told 8, though an array ending after `project` is complete.
    // TranscriptImage needs its full 5, so 4 are refused. Integer widths show at their edges:
    // `epoch` 4294967296 is one past u32, `expect` 2147483648 one past i32, and -1 for `limit`
    // fails because that is unsigned. When several members are missing, the first in the variant's
    // own order is reported, so `id` comes before `project`.
    const DecodeCase cases[] = {
        {R"({"type":"create","id":"c1","project":"p","cols":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"type":"create","id":"c1"})", "missing field `project`"},
        {R"({"type":"create"})", "missing field `id`"},
        {R"(["create","c1"])", "invalid length 1, expected struct variant ControlRequest::Create with 8 elements"},
        {R"(["create","c1","p"])", ""},
        {R"(["create","c","p",null,null,null,null,null,null,1])", "invalid length 9, expected 8 elements in sequence"},
        {R"({"type":"transcript_older","id":"t1","epoch":3})", "missing field `before`"},
        {R"({"type":"transcript_older","id":"t1","epoch":4294967296,"before":1})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"transcript_older","id":"t1","epoch":1,"before":1.0})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"type":"transcript_older","id":"t1","epoch":1,"before":1,"limit":-1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"type":"transcript_open","id":"t","session":"s","agent":"claude","path":"/p","limit":null})", ""},
        {R"(["transcript_image","i","s","/p",1])",
         "invalid length 4, expected struct variant ControlRequest::TranscriptImage with 5 elements"},
        {R"(["transcript_close"])",
         "invalid length 0, expected struct variant ControlRequest::TranscriptClose with 1 element"},
        {R"({"type":"prompt","id":"p","session":"s","text":"t","expect":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"type":"prompt","id":"p","session":"s","text":"t","expect":-5})", ""},
        {R"(["prompt","p","s"])", "invalid length 2, expected struct variant ControlRequest::Prompt with 5 elements"},
        {R"({"type":"keys","id":"k","session":"s","keys":"enter"})",
         "invalid type: string \"enter\", expected a sequence"},
        {R"({"type":"keys","id":"k","session":"s","keys":[],"screen":null})",
         "invalid type: null, expected a sequence"},
        {R"({"type":"drop","id":"d","session":"s","name":"n","data":5})",
         "invalid type: integer `5`, expected a string"},
        {R"({"type":"rename","session":"s","name":false})", "invalid type: boolean `false`, expected a string"},
        {R"({"type":"session_edit_done","id":12})", "invalid type: integer `12`, expected a string"},
        {R"({"type":"network_enable","enabled":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"type":"network_enable","enabled":true,"port":8080.0})",
         "invalid type: floating point `8080.0`, expected u16"},
        {R"({"type":"network_enable","enabled":true,"networks":["lan",5]})",
         "invalid type: integer `5`, expected a string"},
        {R"(["network_enable"])",
         "invalid length 0, expected struct variant ControlRequest::NetworkEnable with 3 elements"},
        {R"({"type":"pairing_offer","id":"o","seconds":-5})", "invalid value: integer `-5`, expected u64"},
        {R"({"type":"pairing_offer","id":"o"})", "missing field `secret`"},
        {R"({"type":"relay_configure"})", "missing field `url`"},
        {R"(["relay_configure","u"])",
         "invalid length 1, expected struct variant ControlRequest::RelayConfigure with 2 elements"},
        {R"({"type":"phone_settings","keep_size":null})", "invalid type: null, expected a boolean"},
        {R"(["phone_settings",null,true,1])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"type":"project_icon_put","data":null})", "invalid type: null, expected a string"},
        {R"({"type":"project_icon_put"})", "missing field `hash`"},
        {R"(["project_icon_put","h"])",
         "invalid length 1, expected struct variant ControlRequest::ProjectIconPut with 2 elements"},
        {R"(["project_icon","h"])", ""},
        {R"({"type":"layout"})", "missing field `projects`"},
        {R"({"type":"layout","projects":null})", "invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) expect_decode<ControlRequest>(c.line, c.error);
}

TEST(ControlRequest, ClientsWriteWhatTheDaemonReads) {
    // Fields are given by position as id, session, text, submit, expect, which is also the order
    // in which they are written.
    expect_round_trip(ControlRequest{ControlRequest::Prompt{"p1", "s1", "hi", true, 42}},
                      R"({"type":"prompt","id":"p1","session":"s1","text":"hi","submit":true,"expect":42})");
    // An empty `screen` is written, while an empty `expect` is dropped.
    expect_round_trip(ControlRequest{ControlRequest::Keys{"k1", "s1", {"enter"}, {}, std::nullopt}},
                      R"({"type":"keys","id":"k1","session":"s1","keys":["enter"],"screen":[]})");
    expect_round_trip(
        ControlRequest{ControlRequest::Create{"c1", "p", std::nullopt, std::nullopt, "claude", std::nullopt, 80, 24}},
        R"({"type":"create","id":"c1","project":"p","agent":"claude","cols":80,"rows":24})");
    // `sessions` appears even when empty; the four members of LayoutProject that are left unset do
    // not.
    expect_round_trip(
        ControlRequest{ControlRequest::Layout{{LayoutProject{.id = "p1", .name = "Web", .path = "/src/web"}}}},
        R"({"type":"layout","projects":[{"id":"p1","name":"Web","path":"/src/web","sessions":[]}]})");
}

// Each member holds at most its bound: at the bound a request decodes, one past it fails as
// past its bound, for strings, a list's length and elements, nested records' members and a
// map's names and values; the kind and id of such a line can still be read.
TEST(ControlRequest, MembersPastTheirBoundsAreRefused) {
    struct Case {
        std::string line;
        bool decodes;
    };
    // Both strings sit exactly on their bounds, 256 and 4096 bytes, so that adding one character
    // below goes past.
    const std::string id(256, 'i');
    const std::string path(4096, 'p');
    // Count and length can be pushed separately: 4096 keys of 64 bytes fill both bounds, 4097 keys
    // of 1 byte break the count, and 1 key of 65 bytes breaks the length.
    auto keys = [](std::size_t count, std::size_t bytes) {
        return nlohmann::json(std::vector<std::string>(count, std::string(bytes, 'k')));
    };
    // `path` is the parameter here and hides the 4096-byte string outside, which lets 1025
    // projects use a short path and fail on their number alone.
    auto layout = [](std::size_t projects, const std::string& path) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < projects; ++i)
            list.push_back({{"id", "P"}, {"name", "p"}, {"path", path}, {"sessions", nlohmann::json::array()}});
        return nlohmann::json{{"type", "layout"}, {"projects", list}}.dump();
    };
    // The second and third rows are used again below by index, so new rows belong after them.
    // Prompt text of 1048576 bytes decodes and 1048577 does not. The last row repeats the 257-byte
    // `session` in array form, where the bound must hold as well.
    const Case cases[] = {
        {nlohmann::json{{"type", "read_screen"}, {"id", id}, {"session", id}}.dump(), true},
        {nlohmann::json{{"type", "read_screen"}, {"id", id + "i"}, {"session", "s"}}.dump(), false},
        {nlohmann::json{{"type", "read_screen"}, {"id", "r"}, {"session", id + "s"}}.dump(), false},
        {nlohmann::json{{"type", "transcript_open"}, {"id", "t"}, {"session", "s"}, {"agent", "claude"}, {"path", path}}
             .dump(),
         true},
        {nlohmann::json{
             {"type", "transcript_open"}, {"id", "t"}, {"session", "s"}, {"agent", "claude"}, {"path", path + "p"}}
             .dump(),
         false},
        {nlohmann::json{{"type", "prompt"}, {"id", "p"}, {"session", "s"}, {"text", std::string(1 << 20, 'x')}}.dump(),
         true},
        {nlohmann::json{{"type", "prompt"}, {"id", "p"}, {"session", "s"}, {"text", std::string((1 << 20) + 1, 'x')}}
             .dump(),
         false},
        {nlohmann::json{{"type", "keys"}, {"id", "k"}, {"session", "s"}, {"keys", keys(4096, 64)}}.dump(), true},
        {nlohmann::json{{"type", "keys"}, {"id", "k"}, {"session", "s"}, {"keys", keys(4097, 1)}}.dump(), false},
        {nlohmann::json{{"type", "keys"}, {"id", "k"}, {"session", "s"}, {"keys", keys(1, 65)}}.dump(), false},
        {nlohmann::json{{"type", "create"}, {"id", "c"}, {"project", "p"}, {"prompt", std::string((1 << 20) + 1, 'x')}}
             .dump(),
         false},
        {nlohmann::json{
             {"type", "drop"}, {"id", "d"}, {"session", "s"}, {"name", "n"}, {"data", std::string(27962028, 'A')}}
             .dump(),
         true},
        {nlohmann::json{
             {"type", "drop"}, {"id", "d"}, {"session", "s"}, {"name", "n"}, {"data", std::string(27962029, 'A')}}
             .dump(),
         false},
        {layout(1024, path), true},
        {layout(1025, "/p"), false},
        {layout(1, path + "p"), false},
        {R"(["read_screen","r",")" + id + R"(s"])", false},
    };
    for (const auto& [line, decodes] : cases) {
        // Some lines run to megabytes, so failure output shows just their first 80 characters.
        SCOPED_TRACE(line.substr(0, 80));
        const auto decoded = ControlRequest::deserialize(line);
        EXPECT_EQ(decoded.has_value(), decodes) << (decoded ? "" : decoded.error().message);
        if (!decoded) {
            // Being refused is not enough: the error has to be marked as past a bound, which a
            // missing or mistyped member would not be.
            EXPECT_TRUE(decoded.error().past_bound) << decoded.error().message;
        }
    }

    // This line was refused for its 257-byte `session`, but its kind and short `id` can still be
    // read.
    const auto named = ControlRequest::name_of(cases[2].line);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->type, "read_screen");
    EXPECT_EQ(named->id, "r");
    EXPECT_FALSE(ControlRequest::name_of(cases[1].line));  // its id is past the bound itself
    // Close has no `id` member, so there is nothing to name the request by.
    EXPECT_FALSE(ControlRequest::name_of(R"({"type":"close","session":"s"})"));
    // For an icon request the hash takes the place of the id.
    EXPECT_EQ(ControlRequest::name_of(R"({"type":"project_icon","hash":"h"})")->id, "h");
}

// A created session's environment: how many variables, and each name's and value's length.
TEST(Hello, AnAttachsEnvironmentHoldsAtMostItsBound) {
    auto hello = [](std::size_t variables, std::size_t name_bytes, std::size_t value_bytes) {
        nlohmann::json env = nlohmann::json::object();
        // The index in front keeps the names distinct, as equal names would merge into one member.
        // It also counts towards the length: with name_bytes at 131072, the name is "0" plus
        // 131072 letters, 131073 bytes in all.
        for (std::size_t i = 0; i < variables; ++i)
            env[std::to_string(i) + std::string(name_bytes, 'N')] = std::string(value_bytes, 'v');
        return nlohmann::json{{"role", "attach"}, {"protocol", 1},
                              {"session", "S"},   {"cols", 80},
                              {"rows", 24},       {"create", {{"cwd", "/"}, {"env", env}, {"startup", nullptr}}}}
            .dump();
    };
    // Both accepted lines go up to a bound: 4096 variables here, then one value of exactly 128 *
    // 1024 = 131072 bytes.
    EXPECT_TRUE(Hello::deserialize(hello(4096, 1, 16)));
    EXPECT_TRUE(Hello::deserialize(hello(1, 1, 128u << 10)));
    // Each line goes past one bound and keeps the rest small: 4097 variables, a 131073-byte name,
    // a 131073-byte value.
    for (const auto& line : {hello(4097, 1, 1), hello(1, 128u << 10, 1), hello(1, 1, (128u << 10) + 1)}) {
        const auto decoded = Hello::deserialize(line);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(decoded.error().past_bound) << decoded.error().message;
    }
}
