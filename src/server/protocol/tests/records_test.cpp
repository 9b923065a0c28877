/*
 * Checks the JSON forms of the session, layout and network records in both directions.
 * expect_document encodes a value, compares the exact text, then decodes that text and compares
 * the values, so writer and reader cannot drift apart unnoticed. error_of turns a decode into a
 * string, either the error or the word decoded, and message_of cuts the position off it, which
 * lets one table mix accepted and refused texts.
 */
#include "server/protocol/layout_records.h"
#include "server/protocol/network_records.h"
#include "server/protocol/records.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {

template <class T>
void expect_document(const T& value, std::string_view text) {
    // Passing false gives the compact form, without spaces or line breaks. The comparison is byte
    // for byte, so a new or reordered member in a record shows up here.
    EXPECT_EQ(encode_document(value, false), text);
    auto decoded = decode_document<T>(text);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_TRUE(*decoded == value) << text;
}

template <class T>
std::string error_of(std::string_view text) {
    auto decoded = decode_document<T>(text);
    return decoded ? std::string("decoded") : decoded.error().message;
}

// The error without its position.
template <class T>
std::string message_of(std::string_view text) {
    const std::string error = error_of<T>(text);
    return error.substr(0, error.find(" at line"));
}

}  // namespace

TEST(SessionRecords, WrittenForms) {
    // An unset foreground is written as null, while an unset process, directory, title, project or
    // driver and a false driver_kept are left out.
    expect_document(SessionInfo{.id = "s1"}, R"({"id":"s1","foreground":null})");
    SessionInfo full{"s2", 77, ProcessInfo{.name = "zsh"}, "/w", "t", "p", "phone", true};
    expect_document(full, R"({"id":"s2","foreground":77,"process":{"name":"zsh","arguments":[]},"directory":"/w",)"
                          R"("title":"t","project":"p","driver":"phone","driver_kept":true})");
    expect_document(Size{80, 24, 0, 0}, R"({"cols":80,"rows":24,"width":0,"height":0})");
    expect_document(CreateSession{"/", {}, std::nullopt, false},
                    R"({"cwd":"/","env":{},"startup":null,"remote":false})");
    expect_document(SessionEdit{"e", "s", "rename", "new"},
                    R"({"id":"e","session":"s","change":"rename","name":"new"})");
    expect_document(Item{"ls", std::nullopt}, R"({"text":"ls"})");
    expect_document(TranscriptRow{5, nlohmann::json("x")}, R"({"at":5,"row":"x"})");
    // A row holding JSON null is still a row, so the member is written and must read back as null.
    expect_document(TranscriptRow{5, nlohmann::json(nullptr)}, R"({"at":5,"row":null})");
}

TEST(SessionRecords, ReadingRules) {
    auto info = decode_document<SessionInfo>(R"({"id":"a"})");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->driver_kept);
    auto process = decode_document<ProcessInfo>(R"({"name":"sh"})");
    ASSERT_TRUE(process);
    EXPECT_TRUE(process->arguments.empty());
    // A record can also be read from an array, its elements taken in member order; the arguments
    // missing here do not make it fail.
    EXPECT_EQ(decode_document<ProcessInfo>(R"(["sh"])")->name, "sh");
    auto size = decode_document<Size>(R"({"rows": 24, "cols": 80, "width": 0, "height": 0})");
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (Size{80, 24, 0, 0}));
    auto create = decode_document<CreateSession>(R"({"cwd":"/","env":{}})");
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->remote);
    EXPECT_FALSE(create->startup);
    // Documents (the state files) give every error a position.
    EXPECT_EQ(error_of<ProcessInfo>(R"({"executable":"/x"})"), "missing field `name` at line 1 column 19");
    EXPECT_EQ(error_of<Size>(R"({"rows":24,"cols":80,"width":0})"), "missing field `height` at line 1 column 31");
    EXPECT_EQ(error_of<CreateSession>(R"({"cwd":"/"})"), "missing field `env` at line 1 column 11");
    EXPECT_EQ(error_of<CreateSession>("5"),
              "invalid type: integer `5`, expected struct CreateSession at line 1 column 1");
    // An object without startup and remote decodes, but an array that ends early does not: the
    // third element, startup, is missing, so the length given is 2.
    EXPECT_EQ(error_of<CreateSession>(R"(["/",{}])"),
              "invalid length 2, expected struct CreateSession with 4 elements at line 1 column 8");
}

TEST(LayoutRecords, WrittenForms) {
    LayoutProject bare{.id = "p1", .name = "Web", .path = "/src/web"};
    // An empty sessions list is written as [], but a false closed, unset icons and an empty tasks
    // list are left out.
    expect_document(bare, R"({"id":"p1","name":"Web","path":"/src/web","sessions":[]})");
    LayoutProject full{
        "p2",
        "App",
        "/a",
        {LayoutSession{.id = "s1"},
         LayoutSession{"s2", "n", LayoutResume{"claude", std::nullopt, "claude --resume x", "/a"}, "t1"}},
        true,
        "h1",
        "h2",
        {LayoutTask{"t1", "fix", "main", "/w/fix", "ready"}}};
    expect_document(full, R"({"id":"p2","name":"App","path":"/a","sessions":[{"id":"s1"},)"
                          R"({"id":"s2","name":"n","resume":{"agent":"claude","command":"claude --resume x",)"
                          R"("directory":"/a"},"task":"t1"}],"closed":true,"icon":"h1","icon_dark":"h2",)"
                          R"("tasks":[{"id":"t1","name":"fix","branch":"main","path":"/w/fix","state":"ready"}]})");
    EXPECT_NE((std::vector<LayoutProject>{bare, full}), (std::vector<LayoutProject>{full, bare}));
}

TEST(LayoutRecords, ReadingRules) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The length in these errors is the index of the first element that may not be missing, not
    // the size of the array. For the resume ["claude"] the second member may be absent, so reading
    // goes on to command at index 2 and reports length 2, though the array has one element. Null
    // is accepted for icon and for a session's name but refused for closed, a plain boolean.
    const Case cases[] = {
        {R"(["p1","Web","/src/web"])", "decoded"},
        {R"(["p1","Web"])", "invalid length 2, expected struct LayoutProject with 8 elements"},
        {R"({"id":"p","name":"n"})", "missing field `path`"},
        {R"({"id":"p","name":"n","path":"/","closed":null})", "invalid type: null, expected a boolean"},
        {R"({"id":"p","name":"n","path":"/","icon":null})", "decoded"},
        // Earlier builds wrote a session without a name with "name": null.
        {R"({"id":"p","name":"n","path":"/","sessions":[{"id":"s","name":null}]})", "decoded"},
        {R"({"id":"p","name":"n","path":"/","sessions":[{"id":"s","resume":{"agent":"a"}}]})",
         "missing field `command`"},
        {R"({"id":"p","name":"n","path":"/","sessions":[{"id":"s","resume":["claude"]}]})",
         "invalid length 2, expected struct LayoutResume with 4 elements"},
        {R"({"id":"p","name":"n","path":"/","sessions":[{"id":"s","resume":["claude",null,"c"]}]})", "decoded"},
        {R"({"id":"p","name":"n","path":"/","tasks":[{"id":"t","name":"n","path":"/w"}]})", "missing field `branch`"},
        {R"({"id":"p","id":"p","name":"n","path":"/"})", "duplicate field `id`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<LayoutProject>(c.text), c.error) << c.text;
    }
    // Four elements are enough, as state may be missing from the end.
    auto task = decode_document<LayoutTask>(R"(["t1","fix","main","/w/fix"])");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->branch, "main");
    EXPECT_EQ(task->path, "/w/fix");
}

TEST(NetworkRecords, WrittenForms) {
    NetworkStatus status{.port = 47390, .public_key = "K=", .hostname = "host"};
    // Empty lists and false flags are written here, so a reader finds those members in the text;
    // the unset error and relay are the two that stay out.
    expect_document(status, R"({"enabled":false,"port":47390,"listening":false,"public_key":"K=","hostname":"host",)"
                            R"("addresses":[],"interfaces":[],"networks":[],"devices":[],"connected":[],"links":[],)"
                            R"("account_devices":[],"pending_devices":[]})");
    status.relay = RelayInfo{"wss://r", true, std::nullopt};
    status.error = "busy";
    status.links = {DeviceLink{"d1", std::nullopt}};
    expect_document(status, R"({"enabled":false,"port":47390,"listening":false,"error":"busy","public_key":"K=",)"
                            R"("hostname":"host","addresses":[],"interfaces":[],"networks":[],"devices":[],)"
                            R"("connected":[],"links":[{"device":"d1"}],"account_devices":[],"pending_devices":[],)"
                            R"("relay":{"url":"wss://r","connected":true}})");
    expect_document(DeviceInfo{.id = "d", .name = "n", .paired_at = 3}, R"({"id":"d","name":"n","paired_at":3})");
    expect_document(PendingDevice{"d", "n", "k", "android"},
                    R"({"id":"d","name":"n","public_key":"k","platform":"android"})");
    expect_document(NetworkAddress{"10.0.0.1", "eth0", "lan"},
                    R"({"address":"10.0.0.1","interface":"eth0","kind":"lan"})");
}

TEST(NetworkRecords, ReadingRules) {
    struct Case {
        const char* text;
        const char* error;
    };
    const char* minimal = R"({"enabled":true,"port":1,"listening":true,"public_key":"k","hostname":"h","devices":[]})";
    // Of the eight lists devices alone is required; the other seven may be missing.
    EXPECT_EQ(error_of<NetworkStatus>(minimal), "decoded");
    // An array that is too short reports the index of the first required element it lacks.
    // [true,1,false] may do without error at index 3 but not public_key at index 4, so it reports
    // 4. With six elements the lists at 6, 7 and 8 may be absent and devices at 9 may not, hence
    // 9; ten elements reach devices and decode. An array that is too long reports its real size,
    // 16 against 15 members.
    const Case cases[] = {
        {"{}", "missing field `enabled`"},
        {R"({"enabled":true,"port":1,"listening":true,"public_key":"k","hostname":"h"})", "missing field `devices`"},
        {R"({"enabled":null})", "invalid type: null, expected a boolean"},
        {R"({"enabled":true,"port":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"enabled":true,"port":80.5})", "invalid type: floating point `80.5`, expected u16"},
        {R"({"enabled":true,"port":1,"listening":true,"addresses":null})", "invalid type: null, expected a sequence"},
        {R"({"enabled":true,"port":1,"listening":true,"public_key":"k","hostname":"h","devices":[],"relay":{"connected":true}})",
         "missing field `url`"},
        {"[]", "invalid length 0, expected struct NetworkStatus with 15 elements"},
        {R"([true,1,false])", "invalid length 4, expected struct NetworkStatus with 15 elements"},
        {R"([true,1,false,null,"k"])", "invalid length 5, expected struct NetworkStatus with 15 elements"},
        {R"([true,1,false,null,"k","h"])", "invalid length 9, expected struct NetworkStatus with 15 elements"},
        {R"([true,1,false,null,"k","h",[],[],[],[]])", "decoded"},
        {R"([true,1,false,null,"k","h",[],[],[],[],[],[],[],[],null,1])",
         "invalid length 16, expected 15 elements in sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<NetworkStatus>(c.text), c.error) << c.text;
    }
    // paired_at is unsigned, so -1 is refused instead of wrapping to a huge value.
    EXPECT_EQ(message_of<DeviceInfo>(R"({"id":"d","name":"n","paired_at":-1})"),
              "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(error_of<DeviceLink>(R"(["d"])"), "decoded");
    EXPECT_EQ(error_of<RelayInfo>(R"(["u",true])"), "decoded");
}

TEST(NetworkRecords, DeviceHello) {
    auto empty = DeviceHello::deserialize("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, DeviceHello{});
    auto offer = DeviceHello::deserialize(R"({"name":"Phone","offer":"o1"})");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->offer, "o1");
    // No member of this hello is required, yet null does not stand for an absent name: it is
    // refused, with the column at the end of the null.
    auto bad = DeviceHello::deserialize(R"({"name": null})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "invalid type: null, expected a string at line 1 column 13");
}
