/*
 * Holds control events to their exact JSON lines, in both directions. An event is a wrapper whose
 * `value` is one of several variants; `type` in the line selects the variant, and the remaining
 * members fill it. Lines come as objects or as arrays, where the tag is first and the members
 * follow by position. Round trips fix the written form, member order included, and a table of
 * lines with their expected messages fixes what decoding accepts and refuses.
 */
#include "server/protocol/control_event.h"

#include <gtest/gtest.h>

#include "decode_test_support.h"

using namespace protocol;

TEST(ControlEvent, ExampleLines) {
    expect_round_trip(ControlEvent{ControlEvent::Replayed{}}, R"({"type":"replayed"})");
    // A missing status is written as null and not left out, and the same goes for the title below.
    // Other empty optionals vanish from the line, so the treatment belongs to the member and not
    // to its type.
    expect_round_trip(ControlEvent{ControlEvent::Exited{"s1", std::nullopt}},
                      R"({"type":"exited","session":"s1","status":null})");
    // `ok` is written although it is false; compare `kept` on a Driver event.
    expect_round_trip(ControlEvent{ControlEvent::Keyed{"k1", false, "ended"}},
                      R"({"type":"keyed","id":"k1","ok":false,"error":"ended"})");
    expect_round_trip(ControlEvent{ControlEvent::Title{"s1", std::nullopt}},
                      R"({"type":"title","session":"s1","title":null})");
    // `kept` appears in the line only when it is true, so a reader has to take its absence for
    // false.
    expect_round_trip(ControlEvent{ControlEvent::Driver{"s1", "phone", false}},
                      R"({"type":"driver","session":"s1","device":"phone"})");
    expect_round_trip(ControlEvent{ControlEvent::Driver{"s1", "phone", true}},
                      R"({"type":"driver","session":"s1","device":"phone","kept":true})");
    // The trailing false is a flag that, like `kept`, leaves no trace in the line.
    expect_round_trip(
        ControlEvent{
            ControlEvent::AccountDeviceAdded{DeviceInfo{.id = "d", .name = "Phone", .paired_at = 5}, "ios", false}},
        R"({"type":"account_device_added","device":{"id":"d","name":"Phone","paired_at":5},"platform":"ios"})");
    // An empty `rows` and a false `more` are both written. The reading side needs them: the table
    // below refuses an array that stops before `more`.
    expect_round_trip(ControlEvent{ControlEvent::Transcript{"t1", TranscriptKind::append, 2, {}, 7, false}},
                      R"({"type":"transcript","id":"t1","kind":"append","epoch":2,"rows":[],"start":7,"more":false})");
    // Here the empty optional at the end is dropped from the line rather than written as null.
    expect_round_trip(ControlEvent{ControlEvent::SessionEdit{"e1", "s1", "close", std::nullopt}},
                      R"({"type":"session_edit","id":"e1","session":"s1","change":"close"})");
    // The process is a nested record with its own required `name`; a bare string in its place is
    // refused in the table below.
    expect_round_trip(
        ControlEvent{ControlEvent::Foreground{"s1", 4242, ProcessInfo{"vim", "/usr/bin/vim", {"vim", "a"}}}},
        R"({"type":"foreground","session":"s1","pid":4242,"process":{"name":"vim",)"
        R"("executable":"/usr/bin/vim","arguments":["vim","a"]}})");
    // The time needs more than 32 bits and is read as u64, so a negative one is refused.
    expect_round_trip(ControlEvent{ControlEvent::Hook{"s1", "eyJ2ZXJzaW9uIjoxfQo=", 1700000000000}},
                      R"({"type":"hook","session":"s1","data":"eyJ2ZXJzaW9uIjoxfQo=","at":1700000000000})");
    // The port is an unsigned 16-bit number, so 65536 is refused further down.
    expect_round_trip(ControlEvent{ControlEvent::Addresses{{"10.0.0.2", "fd7a::1"}, 47390}},
                      R"({"type":"addresses","addresses":["10.0.0.2","fd7a::1"],"port":47390})");
}

TEST(ControlEvent, WelcomeListsTheFeatureWords) {
    // The features are copied from kWelcomeFeatures while the expected line spells them out, so
    // adding, removing or reordering a word there has to be matched here. The last member is empty
    // and leaves no `login_session` in the line.
    ControlEvent::Welcome welcome{1,      "0.1.0",     321, {kWelcomeFeatures.begin(), kWelcomeFeatures.end()},
                                  "ab12", std::nullopt};
    const std::string line = ControlEvent{welcome}.serialize();
    EXPECT_EQ(line, R"({"type":"welcome","protocol":1,"version":"0.1.0","pid":321,"features":["prompt","upgrade",)"
                    R"("transcript","keys","network","titles","drop","complete","transcript_image","signals",)"
                    R"("terminal_titles","watch_size","layout","create","network_select","phone_settings",)"
                    R"("network_interface","workspace","pairing_cancel","account_device_added","project_icons",)"
                    R"("resume","session_edits","device_approval","layout_tasks","create_directory"],"build":"ab12"})");
    // Reading the line back must give the same event, with the absent member empty again.
    EXPECT_EQ(decode_ok<ControlEvent>(line), ControlEvent{welcome});
}

TEST(ControlEvent, TranscriptRowsKeepTheirValues) {
    // Row contents are free-form JSON: null, text, a number and an object are carried side by side
    // in one list.
    const std::string line =
        R"({"type":"transcript","id":"t","kind":"backlog","epoch":0,"rows":[{"at":12,"row":null},)"
        R"({"at":13,"row":"text"},{"at":14,"row":-2.5},{"at":15,"row":{"type":"a","message":[1,-1,true]}}],)"
        R"("start":12,"more":true})";
    auto event = decode_ok<ControlEvent>(line);
    const auto& rows = std::get<ControlEvent::Transcript>(event.value).rows;
    ASSERT_EQ(rows.size(), 4u);
    // A null row is a value in its own right and must not be taken for a missing one.
    EXPECT_TRUE(rows[0].row.is_null());
    // -2.5 has an exact binary form, so comparing the doubles for equality is sound here.
    EXPECT_EQ(rows[2].row.get<double>(), -2.5);
    // Objects inside a row are held ordered by name.
    EXPECT_EQ(event.serialize(),
              R"({"type":"transcript","id":"t","kind":"backlog","epoch":0,"rows":[{"at":12,"row":null},)"
              R"({"at":13,"row":"text"},{"at":14,"row":-2.5},{"at":15,"row":{"message":[1,-1,true],"type":"a"}}],)"
              R"("start":12,"more":true})");
    // The array form applies at both levels: after the tag come id, kind, epoch, rows, start and
    // more, and the row itself is [at, row]. Inside a row a repeated name is tolerated and the
    // last value wins, so {"a":1,"a":2} becomes {"a":2}; a repeated member of the event itself is
    // refused as a duplicate.
    auto repeated = decode_ok<ControlEvent>(R"(["transcript","t","older",1,[[3,{"a":1,"a":2}]],0,false])");
    const auto& row = std::get<ControlEvent::Transcript>(repeated.value).rows.at(0);
    EXPECT_EQ(row.at, 3u);
    EXPECT_EQ(row.row.dump(), R"({"a":2})");
}

// An array's length is counted without the tag, and the message shows on which side it missed.
// `["created","s1"]` is too short, so the error names the variant and its 3 elements; the Welcome
// array ending in 7 is too long, so the error says 7 where 6 `elements in sequence` were expected.
// The short message gives the full member count even where fewer would do: Foreground names 3, yet
// an array may stop after `pid`.
TEST(ControlEvent, MemberRefusals) {
    // Members are checked as they arrive, and absent ones are looked for once the record ends. A
    // second `id` is therefore reported before the missing `session`, and
    // `"device":{},"device":{}` fails on the first record's missing `id` before the repeat is
    // reached. Ranges belong to the member, not to its name: `pid` is u32 in Welcome, where
    // 4294967295 fits, but i32 in Foreground, where 2147483648 does not. The double 12.0 is not
    // taken for an integer. Null does not select a default: `startup`, `kept` and `features`
    // refuse it.
    const DecodeCase cases[] = {
        // Session list events.
        {R"({"type":"welcome","protocol":1,"version":"v","pid":1,"features":null})",
         "invalid type: null, expected a sequence"},
        {R"({"type":"welcome","protocol":1,"version":"v","pid":1,"build":null,"login_session":null})", ""},
        {R"({"type":"welcome","protocol":1,"version":"v","pid":4294967295,"login_session":-1})", ""},
        {R"({"type":"welcome","protocol":1,"version":"v","pid":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"welcome","protocol":1,"version":"v","pid":1,"login_session":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"type":"welcome"})", "missing field `protocol`"},
        {R"({"type":"welcome","protocol":1,"version":"v"})", "missing field `pid`"},
        {R"(["welcome",1,"v",2])", ""},
        {R"(["welcome",1,"v",2,[],null,null,7])", "invalid length 7, expected 6 elements in sequence"},
        {R"(["created","s1",true])", ""},
        {R"(["created","s1"])", "invalid length 1, expected struct variant ControlEvent::Created with 3 elements"},
        {R"({"type":"created","session":"s1","startup":null})", "invalid type: null, expected a boolean"},
        {R"({"type":"created","session":"s1"})", "missing field `startup`"},
        {R"(["exited","s1"])", "invalid length 1, expected struct variant ControlEvent::Exited with 2 elements"},
        {R"(["exited","s1",null])", ""},
        {R"({"type":"create_result","id":"c"})", ""},
        {R"({"type":"sessions","sessions":null})", "invalid type: null, expected a sequence"},
        {R"({"type":"sessions","sessions":[{"id":"a","driver_kept":null}]})", "invalid type: null, expected a boolean"},
        {R"({"type":"sessions","sessions":[{"id":"a","process":{"executable":"/x"}}]})", "missing field `name`"},
        {R"({"type":"sessions","sessions":[["a",null]]})", ""},
        {R"({"type":"sessions","sessions":[["a"]]})", "invalid length 1, expected struct SessionInfo with 8 elements"},
        // Session activity events.
        {R"(["title","s1"])", "invalid length 1, expected struct variant ControlEvent::Title with 2 elements"},
        {R"(["title","s1",null])", ""},
        {R"({"type":"foreground","session":"s1","pid":-1})", ""},
        {R"({"type":"foreground","session":"s1","pid":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"type":"foreground","session":"s1","pid":12.0})", "invalid type: floating point `12.0`, expected i32"},
        {R"(["foreground","s1",4242])", ""},
        {R"(["foreground","s1"])",
         "invalid length 1, expected struct variant ControlEvent::Foreground with 3 elements"},
        {R"({"type":"foreground","session":"s1","pid":1,"process":"vim"})",
         "invalid type: string \"vim\", expected struct ProcessInfo"},
        {R"({"type":"directory"})", "missing field `session`"},
        {R"({"type":"directory","session":"s"})", "missing field `path`"},
        {R"({"type":"agent_title","session":"s","title":"t"})", "missing field `conversation`"},
        {R"({"type":"hook","session":"s","data":"!!","at":0})", ""},
        {R"({"type":"hook","session":"s","data":"x","at":-1})", "invalid value: integer `-1`, expected u64"},
        {R"(["signal","s1",true,"k"])", ""},
        {R"({"type":"signal","session":"s1","progress":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"type":"driver","session":"s1","kept":null})", "invalid type: null, expected a boolean"},
        {R"({"type":"driver","session":"s1","device":null})", ""},
        {R"(["session_edit","e1","s1"])", "invalid length 2, expected struct SessionEdit with 4 elements"},
        {R"({"type":"session_edit","id":"e1","id":"e2"})", "duplicate field `id`"},
        {R"({"type":"title","session":"s1","pid":5})", ""},
        // Chat events.
        {R"(["transcript","t","backlog",0,[],0])",
         "invalid length 5, expected struct variant ControlEvent::Transcript with 6 elements"},
        {R"({"type":"transcript","id":"t","kind":"Older","epoch":0,"rows":[],"start":0,"more":false})",
         "unknown variant `Older`, expected one of `backlog`, `older`, `append`"},
        {R"({"type":"transcript","id":"t","kind":{"older":null},"epoch":0,"rows":[],"start":0,"more":false})", ""},
        {R"({"type":"transcript","id":"t","kind":{"older":{}},"epoch":0,"rows":[],"start":0,"more":false})", ""},
        {R"({"type":"transcript","id":"t","kind":{},"epoch":0,"rows":[],"start":0,"more":false})",
         "invalid value: map, expected map with a single key"},
        {R"({"type":"transcript","id":"t","kind":{"older":1},"epoch":0,"rows":[],"start":0,"more":false})",
         "invalid type: integer `1`, expected unit"},
        {R"({"type":"transcript","id":"t","kind":1,"epoch":0,"rows":[],"start":0,"more":false})",
         "invalid type: integer `1`, expected string or map"},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":[],"start":18446744073709551615,"more":false})",
         ""},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":[],"start":0,"more":null})",
         "invalid type: null, expected a boolean"},
        {R"({"type":"transcript","id":"t","kind":"older","rows":[],"more":true})", "missing field `epoch`"},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":[{"row":1}],"start":0,"more":true})",
         "missing field `at`"},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":[[12]],"start":0,"more":true})",
         "invalid length 1, expected struct TranscriptRow with 2 elements"},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":[[12,1,2]],"start":0,"more":true})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":0,"rows":["r"],"start":0,"more":true})",
         "invalid type: string \"r\", expected struct TranscriptRow"},
        {R"({"type":"transcript_error","id":"t","error":null})", "invalid type: null, expected a string"},
        {R"(["transcript_image","i",null,null,"too-large"])", ""},
        {R"(["transcript_image","i",null,null,null,1])", "invalid length 5, expected 4 elements in sequence"},
        {R"(["transcript_image"])",
         "invalid length 0, expected struct variant ControlEvent::TranscriptImage with 4 elements"},
        {R"(["prompted","p"])", "invalid length 1, expected struct variant ControlEvent::Prompted with 3 elements"},
        {R"({"type":"keyed","id":"k","ok":null})", "invalid type: null, expected a boolean"},
        {R"({"type":"completions","id":"c","items":[["ls"]]})", ""},
        {R"({"type":"completions","id":"c","items":[{"detail":"d"}]})", "missing field `text`"},
        {R"({"type":"completions","id":"c"})", "missing field `items`"},
        {R"(["dropped","d",null,"bad-name"])", ""},
        {R"({"type":"project_icon","hash":"h","data":null})", ""},
        {R"(["project_icon","h"])", ""},
        // Network events.
        {R"({"type":"network"})", "missing field `status`"},
        {R"({"type":"network","status":null})", "invalid type: null, expected struct NetworkStatus"},
        {R"({"type":"network","status":{"enabled":true,"port":1,"listening":false,"public_key":"k","hostname":"h"}})",
         "missing field `devices`"},
        {R"({"type":"account_device_added","device":{"id":"d","name":"n","paired_at":1},"pending":null})",
         "invalid type: null, expected a boolean"},
        {R"({"type":"devices_pending","devices":[{"id":"d","name":"n"}]})", "missing field `public_key`"},
        {R"({"type":"addresses","port":65536,"addresses":[]})", "invalid value: integer `65536`, expected u16"},
        {R"({"type":"addresses","addresses":[]})", "missing field `port`"},
        {R"({"type":"device_paired","device":{},"device":{}})", "missing field `id`"},
    };
    // `kind` may be a string or a map with a single key whose value is unit: `{"older":1}` is
    // refused for its value and `{}` for having no key. Names are case-sensitive, so `Older` is
    // unknown. The messages in this table carry no line or column, unlike those for a bad tag or
    // malformed text.
    for (const auto& c : cases) expect_decode<ControlEvent>(c.line, c.error);
}
