/*
 * Checks how one line of JSON from the daemon becomes a typed event. Reading has two stages:
 * decode turns the bytes into a wire record or nothing, and translate turns that record into a
 * DaemonEvent or nothing. A line can fail at either stage, and the tests keep the two apart: a
 * table sets this decoder beside the workspace client's, and later tests assert that a line
 * decodes and yet gives no event. The last test covers equality, on which the comparisons of whole
 * events rest. The helpers hold no state, so the tests can run in any order.
 */
#include "Terminal/Daemon/LinkWireEvent.h"
#include "TolvaCore/Daemon/WireEvent.h"

#include <gtest/gtest.h>

using namespace DaemonEvents;

namespace {

// The lines below spell this id in upper and in lower case. Both parse to the same QUuid, so they
// name one session.
const QUuid first = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid second = QUuid::fromString(QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
const QUuid project = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));

// Runs both stages and folds their failures into one nullopt, so a caller that must know which
// stage refused the line also asks decodes(). The view borrows the bytes of line, which the caller
// keeps alive for the whole call.
std::optional<DaemonEvent> translated(const std::string& line) {
    const auto decoded = LinkWireEvent::decode(QByteArrayView(line.data(), qsizetype(line.size())));
    if (!decoded) return std::nullopt;
    return LinkWireEvent::translate(*decoded);
}

// Answers for the first stage alone, and throws the decoded record away.
bool decodes(const std::string& line) {
    return LinkWireEvent::decode(QByteArrayView(line.data(), qsizetype(line.size()))).has_value();
}

// Both daemon clients read a line alike, but for the members only one of them reads.
TEST(WireEventLines, DecodeAlikeInBothClientsButForTheirOwnMembers) {
    // Each decoder has its own expected answer, so one row can record agreement or a difference. A
    // port of 70000, above the 16-bit maximum of 65535, is refused by WireEvent and accepted by
    // LinkWireEvent, so its row reads false, true.
    struct Case {
        const char* line;
        bool workspace;  // WireEvent
        bool link;       // LinkWireEvent
    };
    // The numeric rows sit at the edges of the types. A pid of 3000000000 is above the signed
    // 32-bit maximum 2147483647, an epoch of 4294967296 is one above the unsigned 32-bit maximum,
    // and an "at" of 18446744073709551615 is the largest unsigned 64-bit value, which both accept.
    // An unknown type decodes, while a missing type or one that is not a string does not. One bad
    // list element fails the whole line, as with the session that has no id. A transcript row may
    // be null but must be present.
    const Case cases[] = {
        {"", false, false},
        {"not json", false, false},
        {"[1,2]", false, false},
        {R"({"type":"a"} trailing)", false, false},
        {R"({"session":"x"})", false, false},
        {R"({"type":123})", false, false},
        {R"({"type":null})", false, false},
        {R"({"type":"something_new","whatever":{"deep":[1,2]},"pid":null})", true, true},
        {R"({"type":"title","session":"S","title":null})", true, true},
        {R"({"type":"foreground","session":"S","pid":-1})", true, true},
        {R"({"type":"foreground","pid":3000000000})", false, false},
        {R"({"type":"foreground","pid":1.5})", false, false},
        {R"({"type":"transcript","id":"t","kind":"append","rows":[{"at":1,"row":null}]})", true, true},
        {R"({"type":"transcript","id":"a","kind":"append","start":-1})", false, false},
        {R"({"type":"transcript","id":"a","kind":"append","epoch":4294967296})", false, false},
        {R"({"type":"transcript","id":"a","kind":"append","rows":[{"row":1}]})", false, false},
        {R"({"type":"transcript","id":"a","kind":"append","rows":[{"at":1}]})", false, false},
        {R"({"type":"sessions","sessions":[{"foreground":1}]})", false, false},
        {R"({"type":"sessions","sessions":[{"id":"A"},{"title":"no id"}]})", false, false},
        {R"({"type":"sessions","sessions":[{"id":"x","process":{"executable":"/bin/sh"}}]})", false, false},
        {R"({"type":"sessions","sessions":[{"id":"A","driver_kept":"yes"}]})", false, false},
        {R"({"type":"completions","id":"a","items":[{"detail":"d"}]})", false, false},
        {R"({"type":"prompted","id":"a","ok":"yes"})", false, false},
        {R"({"type":"welcome","features":"upgrade"})", false, false},
        {R"({"type":"welcome","protocol":1,"version":"1.0","build":"b","login_session":7,"features":["create"]})", true,
         true},
        {R"({"type":"hook","data":"AA==","at":18446744073709551615})", true, true},
        {R"({"type":"driver","session":"6F9619FF-8B86-D011-B42D-00C04FC964FF","device":7})", false, false},
        {R"({"type":"account_device_added","device":[]})", false, false},
        // The workspace client's own members.
        {R"({"type":"addresses","addresses":["a"],"port":70000})", false, true},
        {R"({"type":"hook","data":"AA==","at":-1})", false, true},
        {R"({"type":"layout","projects":[{"id":"P","name":"n"}]})", false, true},
        {R"({"type":"devices_pending","devices":[{"id":"d","name":"n"}]})", false, true},
        // The link's own, and "device", which only the link takes as a paired device.
        {R"({"type":"welcome","protocol":"1"})", true, false},
        {R"({"type":"created","startup":"yes"})", true, false},
        {R"({"type":"device_paired","device":{"id":"d1","name":"Pixel","paired_at":1}})", false, true},
        {R"({"type":"device_paired","device":{"name":"no id","paired_at":1}})", false, false},
    };
    for (const auto& c : cases) {
        // EXPECT keeps the loop going after a mismatch, so one run names each row that differs, by
        // its line.
        const QByteArrayView line(c.line);
        EXPECT_EQ(WireEvent::decode(line).has_value(), c.workspace) << c.line;
        EXPECT_EQ(LinkWireEvent::decode(line).has_value(), c.link) << c.line;
    }
}

// Four entries give two sessions. "nope" is not a uuid and is skipped without failing the list.
// The next two spell one uuid in different cases, so they share a key and the later title "new"
// stands. The fourth has a project that is not a uuid, which costs it the project but not its
// place in the table.
TEST(LinkWireEvent, SessionListsSkipBadIdsAndLetTheLastEntryWin) {
    const auto event = translated(
        R"({"type":"sessions","sessions":[{"id":"nope","title":"skipped"},)"
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"old"},)"
        R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","foreground":42,"process":{"name":"vim","arguments":["vim","a"]},)"
        R"("directory":"/src","title":"new","project":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","driver":"Phone","driver_kept":true},)"
        R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","project":"not a uuid","process":{"name":"sh"}}]})");
    ASSERT_TRUE(event);
    // std::get throws if the event is of another kind, so a wrong kind fails the test here. The
    // reference points into event, which must outlive it.
    const auto& table = std::get<Sessions>(event->value).sessions;
    ASSERT_EQ(table.size(), 2);
    // The values stand in the order foreground, process, directory, title, project, driver. The
    // line's "driver" and "driver_kept" are two members that become one PhoneDriver.
    const LiveSession expected{
        42, ProcessCommandLine{"vim", std::nullopt, {"vim", "a"}}, "/src", "new", project, PhoneDriver{"Phone", true}};
    EXPECT_EQ(table.value(first), expected);
    // A process given by name alone has no executable and no arguments. Without "driver" there is
    // no PhoneDriver, rather than one with an empty name.
    EXPECT_EQ(table.value(second), (LiveSession{std::nullopt, ProcessCommandLine{"sh", std::nullopt, {}}, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt}));
    // A missing list reads as an empty one, so the event still comes.
    EXPECT_TRUE(std::get<Sessions>(translated(R"({"type":"sessions"})")->value).sessions.isEmpty());
}

// Each line is paired with the whole event it must give, so a member filled from the wrong key or
// a lost default shows. Absent members fall back: the version to "?", the protocol to 0, flags
// such as "startup", "ok" and "more" to false, and the error of a transcript_error to "unknown".
TEST(LinkWireEvent, EachTypeWordGivesItsEventWithDefaults) {
    // Joined on as the last member, so each piece in front of it must end with a comma.
    const std::string session = R"("session":"6F9619FF-8B86-D011-B42D-00C04FC964FF")";
    // Some wrong values cost only their own member: a login_session of "seven" is left out, a bad
    // project leaves the session created without one, and a driver whose device is an object means
    // no driver. A pid of -1 is passed on as it is. The start 18446744073709551615 must arrive
    // exactly, which it would not by way of a double, since that rounds it up to 2 to the power of
    // 64. A rename without a name is still a rename.
    const std::vector<std::pair<std::string, DaemonEvent>> cases = {
        {R"({"type":"welcome"})", {Welcome{"?", 0, {}, std::nullopt}}},
        {R"({"type":"welcome","version":"1.2","protocol":1,"features":["a","b"],"login_session":7,"pid":9})",
         {Welcome{"1.2", 1, {"a", "b"}, 7}}},
        {R"({"type":"welcome","protocol":1,"login_session":"seven"})", {Welcome{"?", 1, {}, std::nullopt}}},
        {"{\"type\":\"created\"," + session + "}", {Created{first, false, std::nullopt}}},
        {"{\"type\":\"created\",\"startup\":true,\"project\":\"bad\"," + session + "}",
         {Created{first, true, std::nullopt}}},
        {"{\"type\":\"created\",\"project\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"," + session + "}",
         {Created{first, false, project}}},
        {"{\"type\":\"driver\",\"device\":\"Pixel\",\"kept\":true," + session + "}",
         {Driver{first, PhoneDriver{"Pixel", true}}}},
        {"{\"type\":\"driver\"," + session + "}", {Driver{first, std::nullopt}}},
        {"{\"type\":\"driver\",\"device\":{\"id\":\"d\",\"name\":\"n\",\"paired_at\":1}," + session + "}",
         {Driver{first, std::nullopt}}},
        {"{\"type\":\"foreground\",\"pid\":-1," + session + "}", {Foreground{first, -1, std::nullopt}}},
        {"{\"type\":\"foreground\",\"process\":{\"name\":\"top\",\"executable\":\"/usr/bin/top\"}," + session + "}",
         {Foreground{first, std::nullopt, ProcessCommandLine{"top", "/usr/bin/top", {}}}}},
        {"{\"type\":\"directory\",\"path\":\"/tmp\"," + session + "}", {Directory{first, "/tmp"}}},
        {"{\"type\":\"title\"," + session + "}", {TerminalTitle{first, std::nullopt}}},
        {"{\"type\":\"title\",\"title\":\"vim\"," + session + "}", {TerminalTitle{first, "vim"}}},
        {"{\"type\":\"agent_title\",\"conversation\":\"c\",\"title\":\"t\"," + session + "}",
         {AgentTitle{first, "c", "t"}}},
        {"{\"type\":\"signal\",\"progress\":false,\"key\":\"\\r\"," + session + "}", {Signal{first, false, "\r"}}},
        {"{\"type\":\"signal\"," + session + "}", {Signal{first, std::nullopt, std::nullopt}}},
        {"{\"type\":\"exited\",\"status\":0," + session + "}", {Exited{first}}},
        {R"({"type":"replayed"})", {Replayed{}}},
        {R"({"type":"prompted","id":"p"})", {Prompted{"p", false, std::nullopt}}},
        {R"({"type":"prompted","id":"p","ok":true,"error":"x"})", {Prompted{"p", true, "x"}}},
        {R"({"type":"transcript","id":"t","kind":"append"})",
         {Transcript{"t", TranscriptBatch{TranscriptBatch::Kind::append, 0, {}, 0, false}}}},
        {R"({"type":"transcript","id":"t","kind":"older","epoch":3,"start":18446744073709551615,"more":true,)"
         R"("rows":[{"at":5,"row":{"a":[1]}},{"at":9,"row":null}]})",
         {Transcript{
             "t", TranscriptBatch{TranscriptBatch::Kind::older,
                                  3,
                                  {TranscriptRow{5, JSON::object({{"a", JSON::array({1})}})}, TranscriptRow{9, JSON()}},
                                  18446744073709551615ull,
                                  true}}}},
        {R"({"type":"transcript_error","id":"t"})", {TranscriptError{"t", "unknown"}}},
        {R"({"type":"keyed","id":"k","error":"ended"})", {Keyed{"k", false, "ended"}}},
        {R"({"type":"screen","id":"s","text":"$ "})", {Screen{"s", "$ "}}},
        {R"({"type":"dropped","id":"d","path":"/tmp/a.png","error":"x"})", {Dropped{"d", "/tmp/a.png", "x"}}},
        {R"({"type":"completions","id":"c","items":[{"text":"a"},{"text":"b","detail":null},{"text":"c","detail":"d"}]})",
         {Completions{"c", {{"a", std::nullopt}, {"b", std::nullopt}, {"c", "d"}}}}},
        {R"({"type":"completions","id":"c"})", {Completions{"c", {}}}},
        {R"({"type":"transcript_image","id":"i","data":"AAE=","media_type":"image/png"})",
         {TranscriptImage{"i", "AAE="}}},
        {"{\"type\":\"session_edit\",\"id\":\"e\",\"change\":\"rename\"," + session + "}",
         {SessionEdited{"e", first, SessionEdit::rename(std::nullopt)}}},
        {"{\"type\":\"session_edit\",\"id\":\"e\",\"change\":\"rename\",\"name\":\"n\"," + session + "}",
         {SessionEdited{"e", first, SessionEdit::rename("n")}}},
        {"{\"type\":\"session_edit\",\"id\":\"e\",\"change\":\"close\"," + session + "}",
         {SessionEdited{"e", first, SessionEdit::close()}}},
    };
    for (const auto& [line, event] : cases) {
        const auto result = translated(line);
        // ASSERT ends the test before the next line reads an empty optional.
        ASSERT_TRUE(result) << line;
        EXPECT_EQ(*result, event) << line;
    }
}

// The status and the devices are nested records that are read in translation, not in decoding. A
// broken one therefore loses its own event and leaves the line readable.
TEST(LinkWireEvent, NetworkAndDeviceEventsReadTheirOwnEnvelopes) {
    const std::string status =
        R"({"enabled":true,"port":7070,"listening":true,"public_key":"k","hostname":"mac","devices":[]})";
    const std::string device = R"({"id":"d1","name":"Pixel","paired_at":1700000000})";
    // paired_at counts seconds since the epoch and becomes a time in UTC. The two members the line
    // does not mention stay empty.
    const PairedDevice paired{"d1", "Pixel", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), std::nullopt,
                              std::nullopt};
    // Set member by member, so whatever is not named here keeps its default and the comparison
    // also checks that the line leaves it alone.
    MachineNetworkStatus expectedStatus;
    expectedStatus.enabled = true;
    expectedStatus.port = 7070;
    expectedStatus.listening = true;
    expectedStatus.publicKey = "k";
    expectedStatus.hostname = "mac";

    EXPECT_EQ(translated(R"({"type":"network","status":)" + status + "}"), DaemonEvent{Network{expectedStatus}});
    EXPECT_EQ(translated(R"({"type":"device_paired","device":)" + device + "}"), DaemonEvent{DevicePaired{paired}});
    EXPECT_EQ(translated(R"({"type":"account_device_added","platform":"ios","device":)" + device + "}"),
              (DaemonEvent{AccountDeviceAdded{paired, "ios", false}}));
    EXPECT_EQ(translated(R"({"type":"account_device_added","pending":true,"device":)" + device + "}"),
              (DaemonEvent{AccountDeviceAdded{paired, std::nullopt, true}}));
    EXPECT_EQ(translated(R"({"type":"devices_pending","devices":[{"id":"p","name":"Web","public_key":"AAAA"}]})"),
              (DaemonEvent{DevicesPending{{PendingDevice{"p", "Web", "AAAA", std::nullopt}}}}));
    // An empty list is news of its own and gives an event with no devices. A missing "devices",
    // tried below, gives no event.
    EXPECT_EQ(translated(R"({"type":"devices_pending","devices":[]})"), DaemonEvent{DevicesPending{}});

    // An envelope that does not read, or a device given by name, drops its event quietly.
    for (const std::string line :
         {R"({"type":"network"})", R"({"type":"network","status":{"enabled":true}})", R"({"type":"devices_pending"})",
          R"({"type":"devices_pending","devices":[{"id":"p"}]})", R"({"type":"device_paired","device":"Pixel"})",
          R"({"type":"device_paired"})"}) {
        // Both checks are needed: without this one, a line that the decoder refused would also
        // pass as a quiet drop.
        EXPECT_TRUE(decodes(line)) << line;
        EXPECT_FALSE(translated(line)) << line;
    }
}

// The lines fail in four ways: a session that is absent or no uuid, a needed member that is absent
// (a path, a conversation, an id), a word without a counterpart (the kind "sideways", the change
// "move"), and a type that has no event here, such as hook or layout.
TEST(LinkWireEvent, EventsLackingWhatTheyNeedAreDroppedQuietly) {
    const std::string session = R"("session":"6F9619FF-8B86-D011-B42D-00C04FC964FF")";
    const std::string lines[] = {
        R"({"type":"title","session":"not-a-uuid","title":"x"})",
        R"({"type":"created"})",
        "{\"type\":\"directory\"," + session + "}",
        "{\"type\":\"agent_title\",\"title\":\"t\"," + session + "}",
        R"({"type":"prompted"})",
        R"({"type":"transcript","id":"t","kind":"sideways"})",
        R"({"type":"transcript","id":"t"})",
        "{\"type\":\"session_edit\",\"id\":\"e\",\"change\":\"move\"," + session + "}",
        R"({"type":"session_edit","id":"e","change":"close"})",
        "{\"type\":\"hook\",\"data\":\"AAE=\"," + session + "}",
        R"({"type":"upgrade_failed","error":"x"})",
        R"({"type":"addresses","addresses":[]})",
        R"({"type":"layout","projects":[]})",
        R"({"type":"project_icon","hash":"h"})",
        R"({"type":"create_result","id":"c"})",
        R"({"type":"no_such_word"})",
    };
    for (const auto& line : lines) {
        EXPECT_TRUE(decodes(line)) << line;
        EXPECT_FALSE(translated(line)) << line;
    }
}

TEST(LinkWireEvent, RecordsCompareMemberByMember) {
    // The two records differ only in one flag inside the optional driver, so the comparison has to
    // reach into it.
    LiveSession kept{1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, PhoneDriver{"p", true}};
    LiveSession released = kept;
    released.driver->isKept = false;
    EXPECT_NE(kept, released);
    // Neither edit carries a name, so only the kind of edit tells them apart.
    EXPECT_NE(SessionEdit::rename(std::nullopt), SessionEdit::close());

    const QByteArray png("png bytes");
    ProjectIconImage icon(png);
    // Other bytes are given the first image's hash by hand, and the projects still compare equal,
    // so the bytes take no part. Whoever fills an icon must keep hash and bytes in step, or a
    // changed picture would pass as the same one.
    ProjectIconImage sameHash(QByteArray("other bytes"));
    sameHash.hash = icon.hash;
    LayoutProject a{project, "p", "/p", {}, false, icon, std::nullopt, {}};
    LayoutProject b = a;
    b.icon = sameHash;
    EXPECT_EQ(a, b);
}

}  // namespace
